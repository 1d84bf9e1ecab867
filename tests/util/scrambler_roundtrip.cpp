// ScrambleString / UnscrambleString: round trips, the stored form, and the failures callers rely on.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "util/scrambler.h"
#include "util/scrambler_constants.h"
#include "util/text64.h"

namespace {

// Results of both directions are owned by the caller and go back through FreeScrambledString, not
// delete or free.
struct Free {
  void operator()(char* p) const { FreeScrambledString(p); }
};
using Text = std::unique_ptr<char, Free>;

// The given seed makes the result repeatable, which the tests of the stored form need. The text is
// copied out before owned releases the buffer.
std::string Scramble(const std::string& text, DWORD key, std::uint32_t seed) {
  char* out = nullptr;
  EXPECT_EQ(ScrambleStringWithSeed(text.c_str(), key, seed, &out), 1);
  Text owned(out);
  return out ? std::string(out) : std::string();
}

// Unscrambles; nullopt-like empty result plus the flag.
bool Unscramble(const std::string& scrambled, DWORD key, std::string* text) {
  // A non-null start value shows that a failed call sets the pointer to null. An empty scrambled
  // text must not be passed here: that failure leaves the pointer as it was, and the check below
  // would fail.
  char* out = reinterpret_cast<char*>(0x1);
  const int ok = UnscrambleString(scrambled.c_str(), key, &out);
  if (!ok) {
    EXPECT_EQ(out, nullptr);
    return false;
  }
  Text owned(out);
  *text = out;
  return true;
}

// Runs through 90 neighbouring printable characters from '!' on, quotes and backslash among them,
// until 4095 are reached.
std::string LongText() {
  std::string s;
  for (size_t i = 0; s.size() < 4095; ++i) s.push_back(static_cast<char>('!' + i % 90));
  return s;
}

}  // namespace

TEST(Scrambler, RoundTripsUnderSeveralKeys) {
  const std::string texts[] = {"p", "secret", "pa ss=wo;rd[%]\\\"", "パスワード表ソ", LongText()};
  const DWORD keys[] = {0, 1, 0xFFFFFFFFu, kDefaultProxyPasswordKey, 0x12345678u};
  for (const std::string& text : texts) {
    for (DWORD key : keys) {
      SCOPED_TRACE(text.substr(0, 20) + " / " + std::to_string(key));
      char* scrambled = nullptr;
      ASSERT_EQ(ScrambleString(text.c_str(), key, &scrambled), 1);
      Text owned(scrambled);
      const std::string stored(scrambled);
      // Four seed bytes, the text and its terminator are stored, and each 3 bytes take 4 symbols,
      // rounded up: "secret" makes 11 bytes and 15 symbols.
      EXPECT_EQ(stored.size(), (4 * (text.size() + 5) + 2) / 3);
      for (char c : stored) ASSERT_GE(DecodeText64Char(c), 0) << c;
      std::string back;
      ASSERT_TRUE(Unscramble(stored, key, &back));
      EXPECT_EQ(back, text);
    }
  }
}

TEST(Scrambler, OneCharacterGivesEightSymbols) { EXPECT_EQ(Scramble("x", 7, 1000).size(), 8u); }

// "abc" makes 8 bytes: the header of 4, three masked characters and the masked terminator. XORing
// the header with the key gives the seed back, which is how unscrambling can do with the key
// alone.
TEST(Scrambler, StoredFormIsSeedXorKeyThenMaskedText) {
  const std::string stored = Scramble("abc", 0x11223344u, 0xA0B0C0D0u);
  std::vector<BYTE> bytes(16);
  ASSERT_EQ(DecodeText64(stored.c_str(), bytes.data(), bytes.size()), 8u);
  // The header is stored low byte first. The top byte is cast before its shift because a BYTE is
  // promoted to int, where a shift by 24 can reach the sign bit.
  const std::uint32_t header = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  EXPECT_EQ(header, 0xA0B0C0D0u ^ 0x11223344u);
  EXPECT_NE(std::string(bytes.begin() + 4, bytes.begin() + 7), "abc");
}

TEST(Scrambler, StoredFormNeverChanges) {
  // Settings files hold texts made this way; alphabet, generator and layout must stay as they are.
  const std::string pinned = "MbpcRrYsSWYADHj";
  // Checked in both directions: a change made alike to scrambling and unscrambling would still
  // pass the round trips, but not this comparison.
  EXPECT_EQ(Scramble("secret", kDefaultProxyPasswordKey, 1700000000u), pinned);
  std::string back;
  ASSERT_TRUE(Unscramble(pinned, kDefaultProxyPasswordKey, &back));
  EXPECT_EQ(back, "secret");
}

TEST(Scrambler, DifferentSecondsGiveDifferentTextsThatBothRoundTrip) {
  const std::string a = Scramble("hunter2", 42, 1700000000u);
  const std::string b = Scramble("hunter2", 42, 1700000001u);
  EXPECT_NE(a, b);
  std::string back;
  ASSERT_TRUE(Unscramble(a, 42, &back));
  EXPECT_EQ(back, "hunter2");
  ASSERT_TRUE(Unscramble(b, 42, &back));
  EXPECT_EQ(back, "hunter2");
}

// Empty and null input return 0 before the output is written, so a caller must set its pointer
// beforehand. A text that decodes to too few bytes fails differently: there the pointer becomes
// null.
TEST(Scrambler, EmptyTextFailsBothWaysAndLeavesTheOutputAlone) {
  char sentinel = 0;
  char* out = &sentinel;
  EXPECT_EQ(ScrambleString("", 1, &out), 0);
  EXPECT_EQ(out, &sentinel);
  EXPECT_EQ(UnscrambleString("", 1, &out), 0);
  EXPECT_EQ(out, &sentinel);
  EXPECT_EQ(ScrambleString(nullptr, 1, &out), 0);
  EXPECT_EQ(UnscrambleString(nullptr, 1, &out), 0);
  FreeScrambledString(nullptr);
}

// n symbols hold n * 6 / 8 whole bytes. Six give 4, the seed alone, and fail; seven give 5 and
// keep "a"; ten give 7 and keep "abc". The stored terminator is lost in these cuts, so the result
// has to be terminated anew.
TEST(Scrambler, StrangerCutsTheTextAndFailsBelowFiveBytes) {
  const std::string stored = Scramble("abcdefgh", 5, 99);
  // Symbols before the stranger -> decoded bytes -> text bytes kept (4 bytes are the seed).
  const struct {
    size_t at;
    bool ok;
    std::string text;
  } cases[] = {{0, false, ""}, {5, false, ""}, {6, false, ""}, {7, true, "a"}, {8, true, "ab"}, {10, true, "abc"},
               {12, true, "abcde"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    std::string broken = stored;
    broken[c.at] = ' ';
    std::string back;
    ASSERT_EQ(Unscramble(broken, 5, &back), c.ok);
    if (c.ok) {
      EXPECT_EQ(back, c.text);
    }
  }
  std::string back;
  // The end of the text counts like a stranger at the same place: 6 symbols are too few, 7 are
  // enough.
  EXPECT_FALSE(Unscramble(stored.substr(0, 6), 5, &back));
  EXPECT_TRUE(Unscramble(stored.substr(0, 7), 5, &back));
}

// The stored bytes are used up by seed, text and terminator, with nothing to check the key
// against. Success therefore says only that the text was long enough.
TEST(Scrambler, WrongKeyGivesGarbageNotFailure) {
  const std::string stored = Scramble("correct horse", 1, 5000);
  std::string back;
  ASSERT_TRUE(Unscramble(stored, 2, &back));
  EXPECT_NE(back, "correct horse");
  EXPECT_LE(back.size(), 14u);  // the text and its terminator, both masked wrongly
}

TEST(Scrambler, ThreadsScrambleAtTheSameTime) {
  std::vector<std::thread> threads;
  // int and not bool: vector<bool> packs neighbours into one word, and threads writing their own
  // entries would race. The size is fixed beforehand so that no entry moves.
  std::vector<int> ok(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &ok] {
      const std::string text = "thread " + std::to_string(t);
      bool all = true;
      for (int i = 0; i < 200; ++i) {
        char* scrambled = nullptr;
        char* plain = nullptr;
        // The && chain keeps UnscrambleString from running on a null pointer after a failed
        // ScrambleString.
        all = all && ScrambleString(text.c_str(), static_cast<DWORD>(t), &scrambled) == 1 &&
              UnscrambleString(scrambled, static_cast<DWORD>(t), &plain) == 1 && text == plain;
        FreeScrambledString(scrambled);
        FreeScrambledString(plain);
      }
      ok[t] = all;
    });
  }
  // All threads are joined before ok is read, since nothing else orders their writes before the
  // checks.
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_TRUE(ok[t]) << t;
}

// The key is shared state that outlives the test, so the default is set again at the end. The
// first check likewise needs every earlier user to have done so.
TEST(ProxyPasswordKey, DefaultsToTheConstantAndCanBeReplaced) {
  EXPECT_EQ(GetProxyPasswordKey(), kDefaultProxyPasswordKey);
  SetProxyPasswordKey(0x01020304u);
  EXPECT_EQ(GetProxyPasswordKey(), 0x01020304u);
  SetProxyPasswordKey(kDefaultProxyPasswordKey);
}
