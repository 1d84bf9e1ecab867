// ParseFileList on fixtures written by the format writer.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "filelist_writer.h"
#include "worker_access.h"
#include "worker_support.h"

namespace {

using namespace std::string_literals;
using namespace filelist_fixture;
using Access = CCheckerCoreTestAccess;

std::string Text(const CString& text) { return std::string(text.GetString(), static_cast<size_t>(text.GetLength())); }

// The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
uint64_t TimeOf(const FILETIME& time) { return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

// Gives each test its own worker. app_ is declared before worker_, so the services the worker
// points to are destroyed after it.
class ParseFileListTest : public ::testing::Test {
 protected:
  ParseFileListTest() { worker_.SetAppServices(&app_); }

  int Parse(const std::string& data) { return Access::ParseFileList(worker_, data); }

  // Collects the list's own record pointers in list order. GetNext returns the current record and
  // moves pos on, to null after the last one. The pointers are valid only while worker_ keeps its
  // records.
  std::vector<const CCheckFile*> Files() {
    std::vector<const CCheckFile*> files;
    CCheckFileList& list = Access::AllFiles(worker_);
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) files.push_back(list.GetNext(pos));
    return files;
  }

  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const CCheckFile* file : Files()) names.push_back(Text(file->m_strName));
    return names;
  }

  worker_test::FakeApp app_;
  CCheckerCore worker_;
};

// Each header number is given bits above the low 32 where truncation is to be seen: 0x100000007
// becomes 7 and 0xABCDEF0012345678 becomes 0x12345678. File and download sizes, by contrast, must
// survive at 64 bits, which the part's download size of 2^40 shows.
TEST_F(ParseFileListTest, HeaderNumbersKeepTheirLow32BitsAndTheRecordIsFilled) {
  FileList list;
  list.listNumber = 0x100000007ull;
  list.version1 = 0xABCDEF0012345678ull;
  list.version2 = 65535;
  list.urlPath = "/files.example/kardena/";
  File file = SimpleFile("data\\map.bin", 70000, kFileTime2020 + 5 * kFileTimeTicksPerSecond);
  file.value = 0xCAFEF00D;
  file.creation = kFileTime2020 - 1;
  // value1 and size1 stay unset because the short form does not write them. The values expected in
  // the record below can therefore only come from the file's own fields.
  file.parts = {Part{.value2 = 0x11223344, .downloadSize = 1ull << 40, .name = "map.bin.xvd"}};
  list.files = {file};

  ASSERT_EQ(Parse(list.Build()), 0);
  EXPECT_EQ(worker_.GetListNumber(), 7u);
  DWORD first = 0, second = 0;
  worker_.GetVersionNumbers(first, second);
  EXPECT_EQ(first, 0x12345678u);
  EXPECT_EQ(second, 65535u);
  EXPECT_EQ(Text(worker_.GetUrlPath()), "/files.example/kardena/");

  const std::vector<const CCheckFile*> files = Files();
  ASSERT_EQ(files.size(), 1u);
  const CCheckFile& record = *files[0];
  EXPECT_EQ(record.m_dwFlags, 0u);
  EXPECT_EQ(Text(record.m_strName), "data\\map.bin");
  EXPECT_EQ(record.m_dwValue, 0xCAFEF00Du);
  EXPECT_EQ(record.m_qwSize, 70000u);
  EXPECT_EQ(TimeOf(record.m_ftCreation), kFileTime2020 - 1);
  EXPECT_EQ(TimeOf(record.m_ftLastWrite), kFileTime2020 + 5 * kFileTimeTicksPerSecond);
  ASSERT_EQ(record.m_parts.GetSize(), 1);
  const CDLFileInfo& part = record.m_parts[0];
  EXPECT_EQ(part.m_dwFlags, 0u);
  EXPECT_EQ(part.m_dwValue1, 0xCAFEF00Du) << "the short form's first pair is the file's";
  EXPECT_EQ(part.m_qwSize1, 70000u);
  EXPECT_EQ(Text(part.m_strPartName), "map.bin.xvd");
  EXPECT_EQ(part.m_dwValue2, 0x11223344u);
  EXPECT_EQ(part.m_qwDownloadSize, 1ull << 40);
  EXPECT_TRUE(part.m_strLocalName.IsEmpty());
  // Counts the file's size of 70000, not the part's download size of 2^40.
  EXPECT_EQ(worker_.GetBytesNeeded(), 70000u);
}

// The data ends exactly where a third record would start, and that counts as the end of the list,
// not as an error.
TEST_F(ParseFileListTest, MoreRecordsAnnouncedThanPresentKeepsEveryPresentRecord) {
  FileList list;
  list.recordCount = 0x100000005ull;  // only the low 32 bits count: 5
  list.files = {SimpleFile("a", 1), SimpleFile("b", 2)};
  EXPECT_EQ(Parse(list.Build()), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b"}));
}

// The second record's bytes stay unread without causing an error, and its size is not counted: the
// sum is 1, not 3.
TEST_F(ParseFileListTest, FewerRecordsAnnouncedThanPresentReadsOnlyThose) {
  FileList list;
  list.recordCount = 1;
  list.files = {SimpleFile("a", 1), SimpleFile("b", 2)};
  EXPECT_EQ(Parse(list.Build()), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(worker_.GetBytesNeeded(), 1u);
}

TEST_F(ParseFileListTest, PartCountAtTheEndOfTheDataGivesEmptyParts) {
  FileList list;
  File file = SimpleFile("last", 10);
  file.shortForm = false;
  // SimpleFile adds one part. It is removed so that the data ends right after the name while
  // partCount still announces two.
  file.parts.clear();
  file.partCount = 2;
  list.files = {SimpleFile("first", 1), file};

  ASSERT_EQ(Parse(list.Build()), 0);
  const std::vector<const CCheckFile*> files = Files();
  ASSERT_EQ(files.size(), 2u);
  ASSERT_EQ(files[1]->m_parts.GetSize(), 2);
  for (int i = 0; i < 2; ++i) {
    const CDLFileInfo& part = files[1]->m_parts[i];
    EXPECT_EQ(part.m_dwFlags, 0u);
    EXPECT_EQ(part.m_qwDownloadSize, 0u);
    EXPECT_EQ(part.m_qwSize1, 0u);
    EXPECT_TRUE(part.m_strPartName.IsEmpty());
  }
  // 1 + 10: the file sizes count even though the last file's parts carry no data.
  EXPECT_EQ(worker_.GetBytesNeeded(), 11u);
}

// 0xBF is every bit except 0x40, so the second part proves that no other flag bit leads to
// CHECKFILE_UNCOMPRESSED.
TEST_F(ParseFileListTest, LongFormPartsKeepTheirFieldsAndOnlyFlag40MarksThemUncompressed) {
  FileList list;
  File file = SimpleFile("big", 3000000);
  file.shortForm = false;
  file.parts = {
      Part{.flags = 0x40, .value1 = 1, .size1 = 100, .value2 = 2, .downloadSize = 1000, .name = "big.1"},
      Part{.flags = 0xBF, .value1 = 3, .size1 = 300, .value2 = 4, .downloadSize = 3000, .name = "big.2"},
  };
  list.files = {file};

  ASSERT_EQ(Parse(list.Build()), 0);
  const std::vector<const CCheckFile*> files = Files();
  ASSERT_EQ(files.size(), 1u);
  ASSERT_EQ(files[0]->m_parts.GetSize(), 2);
  const CDLFileInfo& first = files[0]->m_parts[0];
  const CDLFileInfo& second = files[0]->m_parts[1];
  EXPECT_EQ(first.m_dwFlags, CHECKFILE_UNCOMPRESSED);
  EXPECT_EQ(second.m_dwFlags, 0u);
  EXPECT_EQ(first.m_dwValue1, 1u);
  EXPECT_EQ(first.m_qwSize1, 100u);
  EXPECT_EQ(first.m_dwValue2, 2u);
  EXPECT_EQ(first.m_qwDownloadSize, 1000u);
  EXPECT_EQ(Text(second.m_strPartName), "big.2");
  // 1000 + 3000, the sum of the parts' download sizes. Their size1 values of 100 and 300 play no
  // part in it.
  EXPECT_EQ(files[0]->GetDownloadSize(), 4000u);
}

// Bit 0x20 leaves a file out unless the app asks for all files, and bit 0x40 marks it
// uncompressed. 0x9F contains neither bit, so the masks in the second case change nothing and only
// spell that out.
TEST_F(ParseFileListTest, FileFlagsMapToRecordFlagsAndOtherBitsChangeNothing) {
  struct Case {
    uint8_t fileFlags;
    BOOL allFiles;
    bool kept;
    DWORD recordFlags;
  } cases[] = {
      {0x00, FALSE, true, 0},
      {0x9F & ~0x20 & ~0x40, FALSE, true, 0},
      {0x40, FALSE, true, CHECKFILE_UNCOMPRESSED},
      {0x20, FALSE, false, 0},
      {0x20, TRUE, true, 0},
      {0x60, TRUE, true, CHECKFILE_UNCOMPRESSED},
      {0xFF, FALSE, false, 0},
      {0xFF, TRUE, true, CHECKFILE_UNCOMPRESSED},
  };
  for (const Case& c : cases) {
    // A new app and worker for each case keep the record count and the byte sum of one case out of
    // the next.
    worker_test::FakeApp app;
    app.allFiles = c.allFiles;
    CCheckerCore worker;
    worker.SetAppServices(&app);
    FileList list;
    File file = SimpleFile("x.bin", 500);
    file.flags = c.fileFlags;
    list.files = {SimpleFile("early.bin", 20), file};

    ASSERT_EQ(Access::ParseFileList(worker, list.Build()), 0);
    CCheckFileList& kept = Access::AllFiles(worker);
    ASSERT_EQ(kept.GetCount(), c.kept ? 2 : 1) << int(c.fileFlags) << " all=" << c.allFiles;
    // 20 + 500, whether or not the second file is kept.
    EXPECT_EQ(worker.GetBytesNeeded(), 520u) << "a left-out file's size is counted too";
    if (c.kept) {
      // early.bin comes first in the list, so the tail is the record under test.
      const CCheckFile* record = kept.GetAt(kept.GetTailPosition());
      EXPECT_EQ(record->m_dwFlags, c.recordFlags) << int(c.fileFlags);
      EXPECT_EQ(record->m_parts[0].m_dwFlags, c.recordFlags) << "the short form copies the file's flags";
    }
  }
}

// The same limit holds in four places. For the long part and the extra record the tested name
// comes second, after a valid one, so the check must work beyond the first entry too.
TEST_F(ParseFileListTest, NameLimitsAre259BytesAccepted260Refused) {
  struct Case {
    const char* where;
    size_t length;
    int result;
  } cases[] = {
      {"file", 259, 0}, {"file", 260, -182},  {"short part", 259, 0}, {"short part", 260, -182},
      {"long part", 259, 0}, {"long part", 260, -182}, {"extra", 259, 0},     {"extra", 260, -182},
  };
  for (const Case& c : cases) {
    worker_test::FakeApp app;
    CCheckerCore worker;
    worker.SetAppServices(&app);
    const std::string name(c.length, 'n');
    FileList list;
    File file = SimpleFile("f", 1);
    const std::string where = c.where;
    if (where == "file") file.name = name;
    if (where == "short part") file.parts[0].name = name;
    if (where == "long part") {
      file.shortForm = false;
      file.parts = {Part{.name = "ok"}, Part{.name = name}};
    }
    if (where == "extra") list.extra = {ExtraRecord{.text = "first"}, ExtraRecord{.text = name}};
    list.files = {file};
    EXPECT_EQ(Access::ParseFileList(worker, list.Build()), c.result) << c.where << " " << c.length;
  }
}

// The file's record is added and its size counted before its parts are read, so the failure at the
// 300-byte part name leaves both in place. The file after it is not reached. A caller that gets an
// error may therefore find a partly filled list.
TEST_F(ParseFileListTest, ABadLongFormPartEndsTheParseAfterItsRecordIsKept) {
  FileList list;
  File file = SimpleFile("kept", 9);
  file.shortForm = false;
  file.parts = {Part{.name = "p1"}, Part{.name = std::string(300, 'q')}};
  list.files = {file, SimpleFile("never", 1)};
  EXPECT_EQ(Parse(list.Build()), -182);
  EXPECT_EQ(Names(), (std::vector<std::string>{"kept"}));
  EXPECT_EQ(worker_.GetBytesNeeded(), 9u);
}

TEST_F(ParseFileListTest, Cp932NamesArriveAsUtf8AndPartNamesStayAsSent) {
  FileList list;
  // 表 (95 5C) and ソ (83 5C): their second byte is a backslash, not a separator.
  File file = SimpleFile("\x95\x5C\\\x83\x5C.dat", 4);
  // Expected back byte for byte, unlike the file name, which is converted.
  file.parts[0].name = "\x95\x5C.xvd";
  list.files = {file};

  ASSERT_EQ(Parse(list.Build()), 0);
  const std::vector<const CCheckFile*> files = Files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(Text(files[0]->m_strName), "表\\ソ.dat");
  EXPECT_EQ(Text(files[0]->m_parts[0].m_strPartName), "\x95\x5C.xvd");
}

// 0x81 is a lead byte in code page 932 and nothing follows it, so the name cannot be converted.
// The record read before it stays in the list.
TEST_F(ParseFileListTest, ANameThatIsNotCodePage932IsBadData) {
  FileList list;
  list.files = {SimpleFile("ok", 1), SimpleFile("bad\x81", 1)};
  EXPECT_EQ(Parse(list.Build()), -183);
  EXPECT_EQ(Names(), (std::vector<std::string>{"ok"}));
}

// The packed length is 7, but the name stops at the NUL after 3 bytes.
TEST_F(ParseFileListTest, ANulInsideANameEndsTheName) {
  FileList list;
  list.files = {SimpleFile("abc\0def"s, 1)};
  ASSERT_EQ(Parse(list.Build()), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"abc"}));
}

// A file name is joined to the game folder and must stay below it, as a name Windows could hold;
// a part name is only appended to the URL path and must only not name a scheme or host of its own.
TEST_F(ParseFileListTest, FileNamesMustStayBelowTheGameFolderAndPartNamesOnTheServer) {
  // In the case starting 83 5C, the 5C is the second byte of a character, so the first component
  // is that character followed by two dots and not a bare parent step. Dots inside a longer
  // component, as in a..b, are accepted as well.
  struct Case {
    std::string name;
    bool fileSafe;
    bool partSafe;
  } cases[] = {
      {"..", false, true},          {"..\\x", false, true},         {"a\\..\\b", false, true},
      {"a/../b", false, true},      {"a\\..", false, true},         {"\\abs", false, true},
      {"/abs", false, true},        {"../common/a.bin.xvd", false, true},
      {"\\\\srv\\share\\x", false, false}, {"//host/x", false, false},
      {"C:\\x", false, false},     {"C:x", false, false},           {"d:/x", false, false},
      {"http://elsewhere/x", false, false},                        {"a|b", false, true},
      {"a?v=2", false, true},       {"tab\there", false, true},      {"a:b", false, false},
      {"\x83\x5C..\\x", true, true}, {"a..b", true, true},           {"..a\\b", true, true},
      {"dir\\.\\x", true, true},    {"x..\\y", true, true},
  };
  for (const Case& c : cases) {
    for (const bool inPart : {false, true}) {
      worker_test::FakeApp app;
      CCheckerCore worker;
      worker.SetAppServices(&app);
      FileList list;
      File file = SimpleFile("plain", 1);
      (inPart ? file.parts[0].name : file.name) = c.name;
      list.files = {file};
      const bool safe = inPart ? c.partSafe : c.fileSafe;
      EXPECT_EQ(Access::ParseFileList(worker, list.Build()), safe ? 0 : -183) << (inPart ? "part " : "file ") << c.name;
      // A refused name must not leave its record behind in the list.
      EXPECT_EQ(Access::AllFiles(worker).GetCount(), safe ? 1 : 0) << c.name;
    }
  }
}

// Two records of one destination would share one working file and one result.
TEST_F(ParseFileListTest, AListNamingOneDestinationTwiceIsBadData) {
  struct Case {
    const char* first;
    const char* second;
    int result;
  } cases[] = {
      {"big.bin", "big.bin", -183},         {"d\\a.bin", "d/a.bin", -183}, {"d\\a.bin", "d\\.\\a.bin", -183},
      {"d\\a.bin", "d\\\\a.bin", -183},   {"big.bin", "big.bin.dlpart", 0}, {"Case.bin", "case.bin", 0},
  };
  for (const Case& c : cases) {
    for (const bool secondLeftOut : {false, true}) {
      worker_test::FakeApp app;
      CCheckerCore worker;
      worker.SetAppServices(&app);
      FileList list;
      File second = SimpleFile(c.second, 2);
      // The expected result stays the same with this flag set, so a record marked 0x20 still takes
      // part in the duplicate check.
      if (secondLeftOut) second.flags = 0x20;
      list.files = {SimpleFile(c.first, 1), second};
      EXPECT_EQ(Access::ParseFileList(worker, list.Build()), c.result) << c.first << " " << c.second;
    }
  }
}

// Sizes come from the server: a sum past 2^64 stays at the largest value, so no disk check passes.
TEST_F(ParseFileListTest, BytesNeededSaturateInsteadOfWrapping) {
  FileList list;
  list.files = {SimpleFile("a", 1ull << 63), SimpleFile("b", 1ull << 63), SimpleFile("c", 5)};
  ASSERT_EQ(Parse(list.Build()), 0);
  EXPECT_EQ(worker_.GetBytesNeeded(), ~0ull);
}

// The data stops after two numbers, so the parse fails, yet both are already stored in the worker.
// A failed parse does not restore the earlier values.
TEST_F(ParseFileListTest, NumbersAreSetAsSoonAsTheyAreRead) {
  const std::string data = PackedNumber(41) + PackedNumber(42);
  EXPECT_EQ(Parse(data), -183);
  EXPECT_EQ(worker_.GetListNumber(), 41u);
  DWORD first = 0, second = 0;
  worker_.GetVersionNumbers(first, second);
  EXPECT_EQ(first, 42u);
}

TEST_F(ParseFileListTest, AUrlPathOfAnyLengthIsAccepted) {
  FileList list;
  list.urlPath = "/host/" + std::string(70000, 'u');
  list.files = {SimpleFile("a", 1)};
  ASSERT_EQ(Parse(list.Build()), 0);
  // 6 bytes of /host/ plus 70000. The 259-byte limit on names does not apply to the URL path.
  EXPECT_EQ(worker_.GetUrlPath().GetLength(), 70006);
}

// Parses each possible prefix of one list. The sizes and numbers, such as 300, 70000 and
// 0x1FFFFFFFF, use packed forms of different widths, so cuts also fall inside the longer ones.
TEST_F(ParseFileListTest, DataCutAtARecordBoundaryEndsQuietlyAndAnywhereElseIsBadData) {
  FileList list;
  list.extra = {ExtraRecord{.value = 1, .number = 300, .text = "x1"}, ExtraRecord{.value = 2, .number = 70000, .text = "x2"}};
  File longForm = SimpleFile("\x95\x5C\\long.bin", 66000);
  longForm.shortForm = false;
  longForm.parts = {Part{.flags = 0x40, .value1 = 9, .size1 = 0x1FFFFFFFFull, .value2 = 8, .downloadSize = 70000, .name = "l.1"},
                    Part{.downloadSize = 5, .name = "l.2"}};
  list.files = {SimpleFile("short.bin", 300), longForm, SimpleFile("tail.bin", 0x100000000ull)};

  // Where the reader may stop quietly, and how many file records it keeps there.
  std::string full = list.Header();
  // Maps an offset to the number of files kept there, starting with the end of the header and no
  // files.
  std::map<size_t, int> boundaries{{full.size(), 0}};
  for (size_t i = 0; i < list.files.size(); ++i) {
    for (const std::string& piece : list.files[i].Pieces()) {
      full += piece;
      // The long form adds three boundaries with the same count: after its name and after each of
      // its two parts. Its record is already kept at the first of them.
      boundaries[full.size()] = static_cast<int>(i) + 1;
    }
  }

  // Includes cut 0, where even the header is absent and the data is bad, and the full size, where
  // all three files are kept.
  for (size_t cut = 0; cut <= full.size(); ++cut) {
    worker_test::FakeApp app;
    CCheckerCore worker;
    worker.SetAppServices(&app);
    // An exactly sized copy, so ASan sees any read beyond the cut.
    const auto data = std::make_unique<BYTE[]>(cut);
    std::memcpy(data.get(), full.data(), cut);
    const int result = Access::ParseFileList(worker, data.get(), cut);
    const auto boundary = boundaries.find(cut);
    if (boundary != boundaries.end()) {
      EXPECT_EQ(result, 0) << "cut at " << cut;
      EXPECT_EQ(Access::AllFiles(worker).GetCount(), boundary->second) << "cut at " << cut;
    } else {
      // Only the result is checked here, since records completed before the cut may already be in
      // the list.
      EXPECT_EQ(result, -183) << "cut at " << cut;
    }
  }
}

}  // namespace
