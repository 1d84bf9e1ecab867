// The 521-word generator of the settings-text scrambler.
#include "util/random521.h"

#include <new>

#include "util/scrambler_constants.h"

Random521* Random521Create(std::uint32_t seed) {
  Random521* generator = new (std::nothrow) Random521;
  if (generator != nullptr) {
    Random521Seed(generator, seed);
  }
  return generator;
}

void Random521Destroy(Random521* generator) { delete generator; }

std::uint32_t Random521Rand(Random521* generator) { return Random521Next(generator); }

void Random521Seed(Random521* generator, std::uint32_t seed) {
  std::uint32_t* x = generator->x;
  std::uint32_t state = seed;
  for (int i = 0; i <= 16; ++i) {
    std::uint32_t word = 0;
    for (int bit = 0; bit < 32; ++bit) {
      state = state * kRandom521SeedMultiplier + kRandom521SeedIncrement;
      // Takes the top bit of each state; the first of the 32 ends up as bit 0.
      word = word >> 1 | (state & 0x80000000u);
    }
    x[i] = word;
  }
  // The last seeded word is replaced before the loop, whose first step already reads it as x[i -
  // 1].
  x[16] = x[16] << 23 ^ x[0] >> 9 ^ x[15];
  for (int i = 17; i < kRandom521Words; ++i) {
    x[i] = x[i - 17] << 23 ^ x[i - 16] >> 9 ^ x[i - 1];
  }
  for (int round = 0; round < 3; ++round) {
    Random521Refresh(generator);
  }
  // Points at the last word, so the first Random521Next stirs once more and answers x[0].
  generator->index = kRandom521Words - 1;
}

void Random521Refresh(Random521* generator) {
  std::uint32_t* x = generator->x;
  // Starting at 1 leaves x[0] untouched; stored texts depend on exactly this sequence.
  for (int i = 1; i < kRandom521Lag; ++i) {
    x[i] ^= x[i + kRandom521Words - kRandom521Lag];
  }
  for (int i = kRandom521Lag; i < kRandom521Words; ++i) {
    x[i] ^= x[i - kRandom521Lag];
  }
}

std::uint32_t Random521Next(Random521* generator) {
  if (++generator->index >= kRandom521Words) {
    Random521Refresh(generator);
    generator->index = 0;
  }
  return generator->x[generator->index];
}
