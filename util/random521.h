// The scrambler's own random generator: a generalized feedback shift register over 521 32-bit words
// with lag 32 (x^521 + x^32 + 1). Its outputs are part of the stored format of scrambled texts.
#pragma once

#include <cstdint>

inline constexpr int kRandom521Words = 521;
inline constexpr int kRandom521Lag = 32;

struct Random521 {
  std::int32_t index;
  std::uint32_t x[kRandom521Words];
};

// A new generator seeded with the value, or null without memory; release it with Random521Destroy.
Random521* Random521Create(std::uint32_t seed);
void Random521Destroy(Random521* generator);
// The next output.
std::uint32_t Random521Rand(Random521* generator);

// The generator's steps: fill the words from the seed and stir them three times; stir once
// (x[0] stays as it is); advance and answer the current word.
void Random521Seed(Random521* generator, std::uint32_t seed);
void Random521Refresh(Random521* generator);
std::uint32_t Random521Next(Random521* generator);
