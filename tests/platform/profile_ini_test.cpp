// The settings file: the bytes written and the values read.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/base/lasterror.h"
#include "platform/profile/ini_calls.h"
#include "platform/test/reset.h"
#include "support/temp_home.h"

namespace {

// Drives the profile-string calls against a real file and checks both directions: the exact bytes
// a write leaves behind and the value a read finds. A test seeds raw bytes with Put, makes its
// call, then compares Bytes, the returned length or the last error. GoogleTest builds a new
// fixture, and so a new temporary folder, for each test. Within one test the tables share a single
// path, so each pass has to remove or overwrite the file before its call.
class IniFile : public ::testing::Test {
 protected:
  void TearDown() override { plat::test::Reset(); }
  std::string Path() const { return (dir_ / "installer.ini").string(); }
  void Put(const std::string& bytes) const { testsupport::WriteFile(Path(), bytes); }
  std::string Bytes() const { return testsupport::ReadFile(Path()); }

  testsupport::TempDir dir_{"ini"};
};

struct WriteCase {
  const char* name;
  const char* before;  // null: no file yet
  const char* section;
  // Null asks for the whole section to be removed, with its comment lines.
  const char* key;
  // Null removes the key's line, while an empty string keeps the line as the key and a bare equals
  // sign.
  const char* value;
  const char* after;
};

// Untouched lines must come back byte for byte, so expected texts keep odd blanks, comments and
// line ends. In OtherLineEndsKept the old LF and CR stay and just the added line ends in CRLF.
// Section and key match ignoring case: writing Main/UseProxy over "[main]" and "useproxy = 0 "
// keeps the header's spelling but rewrites the key line as "UseProxy=1".
const WriteCase kWrites[] = {
    {"NewFile", nullptr, "Main", "UseProxy", "1", "[Main]\r\nUseProxy=1\r\n"},
    {"ExistingKeyReplacedInPlaceWithCallersSpelling", "[main]\r\nuseproxy = 0 \r\nX=1\r\n", "Main", "UseProxy", "1",
     "[main]\r\nUseProxy=1\r\nX=1\r\n"},
    {"NewKeyAfterLastKeyLineBeforeTrailingBlankAndComment", "[Main]\r\nA=1\r\n\r\n; c\r\n[Other]\r\nB=2\r\n", "Main", "C",
     "3", "[Main]\r\nA=1\r\nC=3\r\n\r\n; c\r\n[Other]\r\nB=2\r\n"},
    {"NewKeyInSectionWithoutKeysGoesRightAfterHeader", "[M]\r\n;A=1\r\n", "M", "A", "2", "[M]\r\nA=2\r\n;A=1\r\n"},
    {"NewKeyAfterLastLineWithoutLineEnd", "[M]\r\nA=1", "M", "B", "2", "[M]\r\nA=1\r\nB=2\r\n"},
    {"NewSectionAppendedAfterMissingLineEnd", "[Main]\r\nA=1", "X", "K", "v", "[Main]\r\nA=1\r\n[X]\r\nK=v\r\n"},
    {"NewSectionAppendedWithoutBlankLine", "[Main]\r\nA=1\r\n", "X", "K", "v", "[Main]\r\nA=1\r\n[X]\r\nK=v\r\n"},
    {"EmptyValueWritesKeyEquals", "[Main]\r\n", "Main", "ProxyServer", "", "[Main]\r\nProxyServer=\r\n"},
    {"NullValueRemovesKeyLine", "[Main]\r\nA=1\r\nB=2\r\n", "Main", "A", nullptr, "[Main]\r\nB=2\r\n"},
    {"NullKeyRemovesSectionWithItsLines", "[A]\r\nx=1\r\n; c\r\n[B]\r\ny=2\r\n", "a", nullptr, nullptr, "[B]\r\ny=2\r\n"},
    {"OtherLineEndsKept", "[Main]\nA=1\rB=2\n", "Main", "C", "3", "[Main]\nA=1\rB=2\nC=3\r\n"},
    {"ByteOrderMarkKept", "\xEF\xBB\xBF[Main]\r\nA=1\r\n", "Main", "A", "2", "\xEF\xBB\xBF[Main]\r\nA=2\r\n"},
    {"FirstOfDuplicateSectionsChanges", "[M]\r\nA=1\r\n[M]\r\nA=2\r\n", "M", "A", "3", "[M]\r\nA=3\r\n[M]\r\nA=2\r\n"},
    {"BlanksAroundSectionLineIgnored", "  [Main]  \r\nA=1\r\n", "Main", "A", "9", "  [Main]  \r\nA=9\r\n"},
    {"UnknownBytesKept", "junk line\r\n[Main]\r\n\xE8\xA1\xA8=\xE3\x82\xBD\r\n", "Main", "A", "1",
     "junk line\r\n[Main]\r\n\xE8\xA1\xA8=\xE3\x82\xBD\r\nA=1\r\n"},
};

TEST_F(IniFile, WritesProduceTheseBytes) {
  for (const WriteCase& c : kWrites) {
    SCOPED_TRACE(c.name);
    // Clears the previous row's file, which a row with a null start needs. The result is ignored
    // because the first pass has nothing to remove.
    std::remove(Path().c_str());
    if (c.before != nullptr) Put(c.before);
    ASSERT_TRUE(WritePrivateProfileStringA(c.section, c.key, c.value, Path().c_str()));
    EXPECT_EQ(Bytes(), c.after);
  }
}

// The calls build on each other: the first makes file and section, and each later key goes after
// the last key line. "ProxyServer=" counts as a key line although its value is empty, so
// BootInstaller lands below it.
TEST_F(IniFile, OptionsPageWritesMakeExactlyTheFreshFile) {
  ASSERT_TRUE(WritePrivateProfileStringA("Main", "UseProxy", "1", Path().c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("Main", "ProxyServer", "", Path().c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("Main", "BootInstaller", "0", Path().c_str()));
  EXPECT_EQ(Bytes(), "[Main]\r\nUseProxy=1\r\nProxyServer=\r\nBootInstaller=0\r\n");
}

TEST_F(IniFile, FirstWriteCreatesFileWithMode0600AndLeavesNoTemporaryFile) {
  ASSERT_TRUE(WritePrivateProfileStringA("Main", "A", "1", Path().c_str()));
  struct stat info {};
  ASSERT_EQ(::stat(Path().c_str(), &info), 0);
  // The mask drops the file-type bits of st_mode and keeps the permission and special bits.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.path())) ++entries;
  // The folder starts empty, so one entry means that only installer.ini is left.
  EXPECT_EQ(entries, 1);
}

TEST_F(IniFile, LineBreaksOrKeysWithEqualsAreRefusedAndChangeNothing) {
  Put("[Main]\r\nA=1\r\n");
  // One argument is bad in each row: value, key, section, then a key holding an equals sign.
  // Written as it stands, the first value would add a second line "y=2" to the file, and the last
  // row would give "A=B=1", where the end of the key is unclear.
  const char* bad[][3] = {{"Main", "A", "x\r\ny=2"}, {"Main", "B\nC", "1"}, {"Ma\rin", "A", "1"}, {"Main", "A=B", "1"}};
  for (const auto& args : bad) {
    // Resets the error so that the previous row's code cannot satisfy the check below.
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringA(args[0], args[1], args[2], Path().c_str()));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  EXPECT_EQ(Bytes(), "[Main]\r\nA=1\r\n");
}

TEST_F(IniFile, WriteIntoMissingFolderFailsWithoutMakingIt) {
  std::string path = (dir_ / "missing" / "installer.ini").string();
  EXPECT_FALSE(WritePrivateProfileStringA("Main", "A", "1", path.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

// Removing a key that has no file is a success with nothing to do, not an error.
TEST_F(IniFile, RemovingFromMissingFileCreatesNothing) {
  EXPECT_TRUE(WritePrivateProfileStringA("Main", "A", nullptr, Path().c_str()));
  EXPECT_FALSE(std::filesystem::exists(Path()));
}

struct ReadCase {
  const char* section;
  const char* key;
  const char* def;
  // The buffer size told to the call, terminator included. It may be smaller than the real array.
  DWORD size;
  const char* text;
};

TEST_F(IniFile, ReadsFindTheseValues) {
  // One file gathers the parsing cases: a byte order mark, blanks around names and values,
  // matching and mismatched quotes, a commented key, a line without an equals sign, lone CR and LF
  // line ends, and a repeated key and section.
  Put("\xEF\xBB\xBF; top\r\n[Main]\r\n  UseProxy = 1 \r\nProxyServer=\"proxy:80\"\r\nQ='x'\r\nQ2=\"a'\r\n"
      "Empty=\r\nTab=\tv\t\r\n;Hidden=1\r\nNoEquals\r\nuseproxy=2\r\n [ Second ] \r\nK=v\rL=w\nM=x\r\n"
      "[main]\r\nOnlyInDup=1\r\n");
  // The first match wins: UseProxy gives 1 although a later line says 2, and OnlyInDup gives the
  // default because the second [main] is not searched. Quotes are stripped only as a matching
  // pair, so Q2 keeps both of its marks. Size 5 leaves room for four characters, which cuts
  // "proxy:80" to "prox"; a default is cut the same way.
  const ReadCase cases[] = {
      {"Main", "UseProxy", "d", 64, "1"},        {"main", "USEPROXY", "d", 64, "1"},
      {"Main", "ProxyServer", "d", 64, "proxy:80"}, {"Main", "Q", "d", 64, "x"},
      {"Main", "Q2", "d", 64, "\"a'"},           {"Main", "Empty", "d", 64, ""},
      {"Main", "Tab", "d", 64, "v"},             {"Main", "Hidden", "d", 64, "d"},
      {"Main", "NoEquals", "d", 64, "d"},        {"Second", "K", "d", 64, "v"},
      {"Second", "L", "d", 64, "w"},             {"Second", "M", "d", 64, "x"},
      {"Main", "OnlyInDup", "d", 64, "d"},       {"Nowhere", "K", "dflt", 64, "dflt"},
      {"Nowhere", "K", nullptr, 64, ""},         {"Main", "ProxyServer", "d", 5, "prox"},
      {"Nowhere", "K", "longdefault", 5, "long"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key + " size " + std::to_string(c.size));
    char out[64];
    // Filler keeps a buffer the call never wrote from passing as an empty result.
    std::memset(out, 'z', sizeof out);
    DWORD answer = GetPrivateProfileStringA(c.section, c.key, c.def, out, c.size, Path().c_str());
    EXPECT_STREQ(out, c.text);
    // The answer counts the characters copied without the terminator, so "prox" in a buffer of 5
    // answers 4.
    EXPECT_EQ(answer, std::strlen(c.text));
  }
}

TEST_F(IniFile, MissingFileGivesDefault) {
  char out[16];
  EXPECT_EQ(GetPrivateProfileStringA("Main", "A", "def", out, sizeof out, Path().c_str()), 3u);
  EXPECT_STREQ(out, "def");
  EXPECT_EQ(GetPrivateProfileIntA("Main", "A", 7, Path().c_str()), 7u);
}

// A null section or key would ask for a list of names. This layer refuses both forms and empties
// the buffer instead of copying the default.
TEST_F(IniFile, ListingFormsAnswerZeroWithError87) {
  Put("[Main]\r\nA=1\r\n");
  char out[16] = "zz";
  EXPECT_EQ(GetPrivateProfileStringA(nullptr, "A", "d", out, sizeof out, Path().c_str()), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(GetPrivateProfileStringA("Main", nullptr, "d", out, sizeof out, Path().c_str()), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(IniFile, IntegersReadAsTheTableSays) {
  // A missing key and an empty value give the default 42, but text without leading digits gives 0.
  // Reading stops at the first non-digit, so "12abc" is 12 and "0x1F" is 0. Results wrap at 32
  // bits: -5 becomes 4294967296 - 5 = 4294967291, and 4294967296 itself becomes 0.
  struct {
    const char* value;  // null: the key is missing
    UINT result;
  } const cases[] = {{nullptr, 42u}, {"", 42u},     {" 12 ", 12u}, {"12abc", 12u}, {"abc", 0u},
                     {"0x1F", 0u},   {"-5", 4294967291u}, {"+7", 7u},   {"4294967296", 0u}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "(missing)");
    Put(c.value != nullptr ? std::string("[Main]\r\nN=") + c.value + "\r\n" : std::string("[Main]\r\n"));
    EXPECT_EQ(GetPrivateProfileIntA("Main", "N", 42, Path().c_str()), c.result);
  }
}

// A plain file stands where the path needs a folder. The read falls back to the default, whose
// length is 1, and the write must fail without replacing that file.
TEST_F(IniFile, FileNamedLikeTheFolderMakesReadsDefaultAndWritesFail) {
  testsupport::WriteFile(dir_ / "BRELSTONE", "not a folder");
  std::string path = (dir_ / "BRELSTONE" / "installer.ini").string();
  char out[16];
  EXPECT_EQ(GetPrivateProfileStringA("Main", "A", "d", out, sizeof out, path.c_str()), 1u);
  EXPECT_FALSE(WritePrivateProfileStringA("Main", "A", "1", path.c_str()));
  EXPECT_EQ(testsupport::ReadFile(dir_ / "BRELSTONE"), "not a folder");
}

TEST_F(IniFile, ExistingFileKeepsItsPermissions) {
  Put("[Main]\r\nA=1\r\n");
  // 0640 differs from the 0600 a new file gets, so a write that replaced the file with default
  // permissions would show.
  ASSERT_EQ(::chmod(Path().c_str(), 0640), 0);
  ASSERT_TRUE(WritePrivateProfileStringA("Main", "A", "2", Path().c_str()));
  struct stat info {};
  ASSERT_EQ(::stat(Path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

}  // namespace
