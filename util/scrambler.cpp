// The settings-text scrambler.
#include "util/scrambler.h"

#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include "util/random521.h"
#include "util/text64.h"

namespace {

// Width of the header in front of the masked text: one 32-bit value, written and read low byte
// first.
constexpr size_t kSeedBytes = 4;

// Lets unique_ptr free the generator through its own destroy function on each return path of Mask.
struct GeneratorDeleter {
  void operator()(Random521* generator) const { Random521Destroy(generator); }
};
using GeneratorPtr = std::unique_ptr<Random521, GeneratorDeleter>;

// XORs each byte with the low byte of the next output of a generator seeded with the seed.
bool Mask(BYTE* bytes, size_t count, std::uint32_t seed) {
  // The same seed gives the same byte sequence, so a second run over masked bytes restores them;
  // both directions use this one function.
  const GeneratorPtr generator(Random521Create(seed));
  if (!generator) {
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    bytes[i] ^= static_cast<BYTE>(Random521Rand(generator.get()));
  }
  return true;
}

}  // namespace

int ScrambleString(const char* text, DWORD key, char** out) {
  return ScrambleStringWithSeed(text, key, static_cast<std::uint32_t>(std::time(nullptr)), out);
}

int ScrambleStringWithSeed(const char* text, DWORD key, std::uint32_t timeSeed, char** out) {
  // This test comes before *out is cleared, so refused arguments leave *out alone, while a later
  // failure leaves it null.
  if (text == nullptr || out == nullptr || text[0] == '\0') {
    return 0;
  }
  *out = nullptr;
  // The NUL is counted and masked with the text: "abc" gives n = 4 and a block of 8 bytes.
  const size_t n = std::strlen(text) + 1;
  const std::unique_ptr<BYTE[]> block(new (std::nothrow) BYTE[n + kSeedBytes]);
  if (!block) {
    return 0;
  }
  // The reader XORs with the key again to get the time seed back.
  const std::uint32_t header = timeSeed ^ key;
  for (size_t i = 0; i < kSeedBytes; ++i) {
    block[i] = static_cast<BYTE>(header >> (8 * i));
  }
  std::memcpy(block.get() + kSeedBytes, text, n);
  // The header stays unmasked, because the reader needs it to seed the generator.
  if (!Mask(block.get() + kSeedBytes, n, timeSeed)) {
    return 0;
  }

  const size_t capacity = EncodedText64Length(n + kSeedBytes);
  std::unique_ptr<char[]> encoded(new (std::nothrow) char[capacity]);
  if (!encoded || EncodeText64(block.get(), n + kSeedBytes, encoded.get(), capacity) == 0) {
    return 0;
  }
  *out = encoded.release();
  return 1;
}

int UnscrambleString(const char* scrambled, DWORD key, char** out) {
  if (scrambled == nullptr || out == nullptr || scrambled[0] == '\0') {
    return 0;
  }
  *out = nullptr;
  const size_t n = std::strlen(scrambled) + 1;
  const size_t capacity = DecodedText64Length(n) + 1;
  std::unique_ptr<BYTE[]> decoded(new (std::nothrow) BYTE[capacity]);
  if (!decoded) {
    return 0;
  }
  const size_t count = DecodeText64(scrambled, decoded.get(), capacity);
  // Four header bytes and at least one masked byte are needed.
  if (count < kSeedBytes + 1) {
    return 0;
  }
  std::memset(decoded.get() + count, 0, capacity - count);

  // Starting from the key, the four header bytes cancel it: (timeSeed ^ key) ^ key is timeSeed.
  std::uint32_t seed = key;
  for (size_t i = 0; i < kSeedBytes; ++i) {
    seed ^= static_cast<std::uint32_t>(decoded[i]) << (8 * i);
  }
  if (!Mask(decoded.get() + kSeedBytes, count - kSeedBytes, seed)) {
    return 0;
  }
  // The text ends at its first NUL: its own terminator, or an earlier one under a wrong key.
  const size_t textBytes = count - kSeedBytes;
  // One byte more than was decoded, since a wrong key may leave no NUL in the bytes.
  char* text = new (std::nothrow) char[textBytes + 1];
  if (text == nullptr) {
    return 0;
  }
  std::memcpy(text, decoded.get() + kSeedBytes, textBytes);
  text[textBytes] = '\0';
  *out = text;
  return 1;
}

void FreeScrambledString(char* text) { delete[] text; }
