// The version record: the packed numbers, the masks, the stored "PL" text in the registry and in a
// settings file, and what reads it back.
#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/process_globals.h"
#include "install/post_install_constants.h"
#include "install/version_info.h"
#include "install/version_numbers.h"
#include "platform/test/clock.h"
#include "platform/test/faults.h"
#include "platform/test/reset.h"
#include "support/temp_home.h"
#include "util/scrambler.h"
#include "util/text64.h"

namespace {

// The tests follow a version number from its packed form to the stored "PL" text and back. Numbers
// are put in network order and masked with the seed, written as hex fields that end in "|",
// scrambled with the same seed, XORed with a rolling byte and encoded in 64 symbols; reading
// undoes this in reverse. ListText and MakeStored do the two directions by hand, so the tests can
// look inside a stored value or plant one the record would not write. The fixture works on a
// registry key of its own, while the last test goes through theApp.
constexpr char kKey[] = "Software\\VersionRecordTest";

class VersionRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Deleting first gives an empty key even if an earlier run stopped before its TearDown.
    RegDeleteKeyA(HKEY_CURRENT_USER, kKey);
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_, nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    RegCloseKey(key_);
    RegDeleteKeyA(HKEY_CURRENT_USER, kKey);
    plat::test::Reset();
  }

  std::string StoredText() const {
    char text[1024] = {};
    // One byte is held back, so the zero-filled buffer always ends in a NUL. A longer value fails
    // the query and reads as "".
    DWORD size = sizeof text - 1;
    DWORD type = 0;
    if (RegQueryValueExA(key_, "PL", nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS) return "";
    return text;
  }

  // Puts any text under "PL" without going through the record. The size counts the NUL, as REG_SZ
  // data should.
  void Store(const std::string& text) const {
    RegSetValueExA(key_, "PL", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
  }

  // Undoes the stored form by hand: the 64-symbol text, the rolling byte, the scrambler.
  static std::string ListText(const std::string& stored, DWORD seed) {
    std::vector<BYTE> bytes(stored.size() + 1);
    const size_t count = DecodeText64(stored.c_str(), bytes.data(), bytes.size());
    // The shortest usable form is the rolling start byte and one scrambled byte.
    if (count < 2) return "<undecodable>";
    // Byte 0 is stored plain. Byte 1 is XORed with that value itself, byte 2 with it plus one
    // step, and so on modulo 256.
    for (size_t i = 1; i < count; ++i) bytes[i] ^= static_cast<BYTE>(bytes[0] + kVersionRollingStep * (i - 1));
    EXPECT_EQ(bytes[count - 1], 0) << "the scrambled text's NUL is part of the stored bytes";
    char* list = nullptr;
    if (!UnscrambleString(reinterpret_cast<const char*>(bytes.data() + 1), seed, &list)) return "<unscrambled>";
    // Copied before the scrambler's buffer is freed on the next line.
    std::string text = list;
    FreeScrambledString(list);
    return text;
  }

  // A stored text whose list is the given text, made the way the record makes it.
  static std::string MakeStored(const std::string& listText, DWORD seed, BYTE m0) {
    char* scrambled = nullptr;
    EXPECT_TRUE(ScrambleString(listText.c_str(), seed, &scrambled));
    std::vector<BYTE> block = {m0};
    // The bound includes the terminating NUL, because the reading side needs it to end the string.
    // With m0 = 0x77 the first character is XORed with 0x77 and the second with 0x77 plus one
    // step.
    for (size_t i = 0; i <= std::strlen(scrambled); ++i)
      block.push_back(static_cast<BYTE>(scrambled[i] ^ static_cast<BYTE>(m0 + kVersionRollingStep * i)));
    FreeScrambledString(scrambled);
    std::vector<char> text(EncodedText64Length(block.size()));
    EncodeText64(block.data(), block.size(), text.data(), text.size());
    return text.data();
  }

  HKEY key_ = nullptr;
  CMMORPGBaseVersionInfo record_;
};

// Numbers up to 65535 stay as they are. The larger rows fit n / 10 plus the last digit plus 5, so
// 100002 gives 10000 + 2 + 5 = 10007. Where the last digit is 5 or more, as in 65536 and 100005,
// the result is 0 and the number is lost.
TEST(PackVersionNumber, Table) {
  struct Case {
    DWORD n;
    DWORD packed;
  } const cases[] = {{0, 0},           {1234, 1234},       {65535, 65535},        {65536, 0},
                     {100002, 10007},  {100004, 10009},    {100005, 0},           {123456700, 12345675},
                     {4294967200u, 429496725u}};
  for (const Case& c : cases) EXPECT_EQ(PackVersionNumber(c.n), c.packed) << c.n;
  EXPECT_EQ(UnpackVersionNumber(10007), 100002u);
  EXPECT_EQ(UnpackVersionNumber(1234), 1234u);
  EXPECT_EQ(UnpackVersionNumber(PackVersionNumber(100003)), 100003u);
}

// The returned pointer stands just behind the separator, so feeding it back in walks the list:
// after "1a|" it points at "FF". Null means that no further field can be read. An empty field
// counts as 0 and still moves on past its bar.
TEST(ParseHexField, Fields) {
  DWORD n = 99;
  const char* text = "1a|FF|zz";
  const char* at = ParseHexField(text, n);
  EXPECT_EQ(n, 0x1Au);
  at = ParseHexField(at, n);
  EXPECT_EQ(n, 0xFFu);
  EXPECT_EQ(ParseHexField(at, n), nullptr);  // neither digit nor separator: the list ends
  const char* bar = "|";
  EXPECT_EQ(ParseHexField(bar, n), bar + 1);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(ParseHexField("", n), nullptr);
  // A character that is no digit also gives 0, so the value alone can't tell "g" from "0";
  // IsHexDigit has to be asked first.
  EXPECT_EQ(HexDigitValue('g'), 0);
  EXPECT_TRUE(IsHexDigit('C'));
}

// Index 0 is the seed alone. Other indexes OR in the constant shifted left by the index, and odd
// ones invert the result. The shift wraps at 32, so index 32 shifts by 0 and 33 by 1; 32 still
// differs from 0 because the constant is included.
TEST_F(VersionRecordTest, MasksByIndex) {
  const DWORD seed = 0x00F0000Fu;
  EXPECT_EQ(record_.MakeMask(seed, 0), seed);
  EXPECT_EQ(record_.MakeMask(seed, 2), seed | (kVersionMaskConstant << 2));
  EXPECT_EQ(record_.MakeMask(seed, 1), ~(seed | (kVersionMaskConstant << 1)));
  EXPECT_EQ(record_.MakeMask(seed, 32), seed | kVersionMaskConstant);
  EXPECT_EQ(record_.MakeMask(seed, 33), ~(seed | (kVersionMaskConstant << 1)));
  CString entry;
  record_.FormatExpEntry(entry, 7);
  EXPECT_EQ(entry, "Exp07");
  record_.FormatExpEntry(entry, 123);
  EXPECT_EQ(entry, "Exp123");
}

// With seed 0 the first number goes in unmasked: 0x0102 in network order is 0201, the low half.
// The second uses the inverted seed: 0x0304 becomes 0403, and XORed with ffff it is fbfc, the high
// half.
TEST_F(VersionRecordTest, ASixteenBitPairIsOneMaskedWord) {
  ASSERT_TRUE(record_.SetRegVersion16(key_, 0, 0x0102, 0x0304));
  EXPECT_EQ(ListText(StoredText(), 0), "fbfc0201|");
  WORD first = 0;
  WORD second = 0;
  ASSERT_TRUE(record_.GetRegVersion16(key_, 0, first, second));
  EXPECT_EQ(first, 0x0102);
  EXPECT_EQ(second, 0x0304);
}

TEST_F(VersionRecordTest, EveryWriteDiffersAndReadsBackTheSame) {
  // A frozen clock makes the later step of 1 the only passage of time between the two writes.
  plat::test::UseClock(plat::ClockMode::Frozen, 0x1234);
  const DWORD seed = 0xCAFE0001u;
  ASSERT_TRUE(record_.SetRegVersion16(key_, seed, 1005, 27));
  const std::string firstText = StoredText();
  plat::test::Advance(1);
  ASSERT_TRUE(record_.SetRegVersion16(key_, seed, 1005, 27));
  const std::string secondText = StoredText();
  EXPECT_NE(firstText, secondText);
  // The second write replaced the first text, so each is stored again before it is read.
  for (const std::string& text : {firstText, secondText}) {
    Store(text);
    WORD first = 0;
    WORD second = 0;
    ASSERT_TRUE(record_.GetRegVersion16(key_, seed, first, second));
    EXPECT_EQ(first, 1005);
    EXPECT_EQ(second, 27);
  }
}

TEST_F(VersionRecordTest, ThirtyTwoBitPairsInTheRegistryAndTheSettingsFile) {
  const DWORD seed = 0x13572468u;
  ASSERT_TRUE(record_.SetRegVersion(key_, seed, 0x89ABCDEFu, 7));
  // The first word is masked with the seed and the second with its complement. On a little-endian
  // machine this gives "fc9a8fe1|eba8db97|".
  EXPECT_EQ(ListText(StoredText(), seed), [&] {
    char text[32];
    std::snprintf(text, sizeof text, "%x|%x|", htonl(0x89ABCDEFu) ^ seed, htonl(7) ^ ~seed);
    return std::string(text);
  }());
  DWORD first = 0;
  DWORD second = 0;
  ASSERT_TRUE(record_.GetRegVersion(key_, seed, first, second));
  EXPECT_EQ(first, 0x89ABCDEFu);
  EXPECT_EQ(second, 7u);
  // A wrong seed may fail or yield other numbers, so only getting the original pair back is ruled
  // out.
  EXPECT_FALSE(record_.GetRegVersion(key_, seed + 1, first, second) && first == 0x89ABCDEFu && second == 7u);

  testsupport::TempDir dir("ini");
  const std::string ini = (dir / "installer.ini").string();
  ASSERT_TRUE(record_.SetIniVersion(ini.c_str(), seed, 3, 4));
  const std::string bytes = testsupport::ReadFile(ini);
  EXPECT_EQ(bytes.rfind("[Main]\r\nPL=", 0), 0u) << bytes;
  ASSERT_TRUE(record_.GetIniVersion(ini.c_str(), seed, first, second));
  EXPECT_EQ(first, 3u);
  EXPECT_EQ(second, 4u);
  WORD low = 0;
  WORD high = 0;
  // Writes the 16-bit form over the 32-bit pair in the same file, so the reading below has to find
  // the newer value.
  ASSERT_TRUE(record_.SetIniVersion16(ini.c_str(), seed, 11, 12));
  ASSERT_TRUE(record_.GetIniVersion16(ini.c_str(), seed, low, high));
  EXPECT_EQ(low, 11);
  EXPECT_EQ(high, 12);
}

// ReadRegList gives the fields back unmasked, which is why the planted 1 and 2 are expected as
// they stand. Surplus numbers are ignored, but too few make the whole read fail.
TEST_F(VersionRecordTest, MoreNumbersThanNeededReadFewerFail) {
  Store(MakeStored("1|2|3|", 5, 0x77));
  DWORD words[2] = {};
  EXPECT_TRUE(record_.ReadRegList(key_, 5, words, 2));
  EXPECT_EQ(words[0], 1u);
  EXPECT_EQ(words[1], 2u);
  Store(MakeStored("1|", 5, 0x77));
  EXPECT_FALSE(record_.ReadRegList(key_, 5, words, 2));
  // A field without digits is 0; the list ends at a byte that is neither digit nor "|".
  Store(MakeStored("|A|x|9|", 5, 0));
  DWORD three[3] = {7, 7, 7};
  // The "x" stops the list before the 9, so the third number is missing. The two fields read
  // before it are already in the array despite the failure.
  EXPECT_FALSE(record_.ReadRegList(key_, 5, three, 3));
  EXPECT_EQ(three[0], 0u);
  EXPECT_EQ(three[1], 0xAu);
}

// The 16-bit form is a single word and the 32-bit reading needs two, so it fails and sets both
// outputs to 0, overwriting the 1s they start with.
TEST_F(VersionRecordTest, TheInstallsRecordIsNotTheApplicationsPair) {
  ASSERT_TRUE(record_.SetRegVersion16(key_, 9, 1, 2));
  DWORD first = 1;
  DWORD second = 1;
  EXPECT_FALSE(record_.GetRegVersion32(key_, 9, first, second));
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(second, 0u);
}

// A reading that fails must zero its outputs, which is why they start at 1. A value of the wrong
// registry type, a null key and a null path are refused as well.
TEST_F(VersionRecordTest, BrokenStoredValuesFailCleanly) {
  const char* const texts[] = {"", "!!!!", "pk", "pkcepkcepkcepkce", "\x01\x02"};
  for (const char* text : texts) {
    Store(text);
    WORD first = 1;
    WORD second = 1;
    EXPECT_FALSE(record_.GetRegVersion16(key_, 3, first, second)) << text;
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
  }
  const BYTE binary[4] = {1, 2, 3, 4};
  RegSetValueExA(key_, "PL", 0, REG_BINARY, binary, 4);
  WORD first = 0;
  WORD second = 0;
  EXPECT_FALSE(record_.GetRegVersion16(key_, 3, first, second));
  EXPECT_FALSE(record_.GetRegVersion16(nullptr, 3, first, second));
  EXPECT_FALSE(record_.SetRegVersion16(nullptr, 3, 1, 2));
  EXPECT_FALSE(record_.SetIniVersion16(nullptr, 3, 1, 2));
}

TEST_F(VersionRecordTest, AMemoryFailureFailsTheWrite) {
  ASSERT_TRUE(record_.SetRegVersion16(key_, 1, 5, 6));
  const std::string before = StoredText();
  // Counting from the calls made so far puts the fault at the next allocation, inside the write
  // under test. The failed write must leave the earlier text in place.
  plat::test::Fail("new", plat::test::FaultCalls("new") + 1, 3);
  EXPECT_FALSE(record_.SetRegVersion16(key_, 1, 7, 8));
  EXPECT_EQ(StoredText(), before);
}

// Reading and writing a single value are not a round trip: ReadRegValue wants exactly four binary
// bytes, while WriteRegValue stores the scrambled one-word list.
TEST_F(VersionRecordTest, SingleValuesKeepTheirTwoForms) {
  const DWORD mask = 0x0F0F0F0Fu;
  const DWORD value = 0x11223344u;
  // Reading takes a 4-byte binary value in network order under the mask.
  const DWORD raw = htonl(value) ^ mask;
  BYTE bytes[4];
  std::memcpy(bytes, &raw, 4);
  RegSetValueExA(key_, "PL", 0, REG_BINARY, bytes, 4);
  DWORD read = 0;
  ASSERT_TRUE(record_.ReadRegValue(key_, mask, read));
  EXPECT_EQ(read, value);
  RegSetValueExA(key_, "PL", 0, REG_BINARY, bytes, 3);
  EXPECT_FALSE(record_.ReadRegValue(key_, mask, read));
  EXPECT_EQ(read, 0u);

  // Writing stores the one-word list, which the binary reading does not take.
  ASSERT_TRUE(record_.WriteRegValue(key_, mask, value));
  EXPECT_EQ(ListText(StoredText(), mask), [&] {
    char text[16];
    std::snprintf(text, sizeof text, "%x|", htonl(value) ^ mask);
    return std::string(text);
  }());
  EXPECT_FALSE(record_.ReadRegValue(key_, mask, read));

  testsupport::TempDir dir("ini");
  const std::string ini = (dir / "values.ini").string();
  // The settings file holds the masked word in decimal, 1262234910 for the value above.
  testsupport::WriteFile(ini, "[Main]\r\nPL=" + std::to_string(htonl(value) ^ mask) + "\r\n");
  ASSERT_TRUE(record_.ReadIniValue(ini.c_str(), mask, read));
  EXPECT_EQ(read, value);
  EXPECT_FALSE(record_.ReadIniValue(nullptr, mask, read));
}

// The application object's profile, as start-up sets it, for the operations that go through it.
class AppProfile {
 public:
  // SetRegistryKey comes first, and the profile name is then exchanged for the test's own. The
  // members own malloc memory, so the old name is freed and the new one made with strdup.
  AppProfile() {
    theApp.SetRegistryKey("BRELSTONE");
    std::free(const_cast<char*>(theApp.m_pszProfileName));
    theApp.m_pszProfileName = strdup("Kardena Online HD");
  }
  ~AppProfile() {
    std::free(const_cast<char*>(theApp.m_pszRegistryKey));
    std::free(const_cast<char*>(theApp.m_pszProfileName));
    // Cleared so that theApp keeps no pointer to freed memory once this object is gone.
    theApp.m_pszRegistryKey = nullptr;
    theApp.m_pszProfileName = nullptr;
  }
};

TEST_F(VersionRecordTest, TheApplicationsOwnRecordAndEntries) {
  AppProfile profile;
  HKEY appKey = theApp.GetAppRegistryKey();
  ASSERT_NE(appKey, nullptr);
  ASSERT_TRUE(record_.SetRegVersion(appKey, 77, 1500, 3));
  DWORD first = 0;
  DWORD second = 0;
  EXPECT_TRUE(record_.GetAppVersion(77, first, second, FALSE));
  EXPECT_EQ(first, 1500u);
  EXPECT_EQ(second, 3u);
  // The flag here reports failure, whereas the one ReadExpValue fills further down reports
  // success. Each starts at the opposite of the value first expected.
  BOOL failed = TRUE;
  EXPECT_EQ(record_.GetSecondValue(77, failed, FALSE), 3u);
  EXPECT_FALSE(failed);

  // The install writes the 16-bit form there, which the application's reading refuses.
  ASSERT_TRUE(record_.SetRegVersion16(appKey, 77, 15, 3));
  EXPECT_EQ(record_.GetFirstValue(77, failed, FALSE), 0u);
  EXPECT_TRUE(failed);

  // "Exp02": through the profile a binary section value, else the subkey's 4-byte value.
  const DWORD mask = record_.MakeMask(77, 2);
  const DWORD raw = htonl(4242) ^ mask;
  // Lays the masked word out low byte first, the way it lies in a little-endian machine's memory.
  BYTE bytes[4] = {static_cast<BYTE>(raw), static_cast<BYTE>(raw >> 8), static_cast<BYTE>(raw >> 16),
                   static_cast<BYTE>(raw >> 24)};
  ASSERT_TRUE(theApp.WriteProfileBinary("Exp02", "PL", bytes, 4));
  BOOL read = FALSE;
  EXPECT_EQ(record_.ReadExpValue(2, 77, read, TRUE), 4242u);
  EXPECT_TRUE(read);
  EXPECT_EQ(record_.ReadExpValue(2, 77, read, FALSE), 4242u);  // the profile's section is that subkey
  EXPECT_TRUE(read);
  // No "Exp03" was written, so the value is 0 and the flag, TRUE until now, must be turned back to
  // FALSE.
  EXPECT_EQ(record_.ReadExpValue(3, 77, read, TRUE), 0u);
  EXPECT_FALSE(read);
  // The key from GetAppRegistryKey belongs to the caller and is closed here, before the profile
  // object goes out of scope.
  RegCloseKey(appKey);
}

}  // namespace
