// What every fuzz target shares: a check that stops the run with a message (libFuzzer then keeps the
// input as a crash), the slicing of a received stream into pieces that the input chooses, and the
// loopback peer's socket helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

// A property of the code under test that the input broke: the run stops and keeps the input.
#define FUZZ_CHECK(condition, ...)                                                                 \
  do {                                                                                             \
    if (!(condition)) {                                                                            \
      std::fprintf(stderr, "fuzz check failed at %s:%d: %s\n  ", __FILE__, __LINE__, #condition); \
      std::fprintf(stderr, __VA_ARGS__);                                                           \
      std::fputc('\n', stderr);                                                                    \
      std::abort();                                                                                \
    }                                                                                              \
  } while (0)

namespace fuzzsupport {

// Piece lengths for a stream of `total` bytes, chosen by one byte of the input: its low three bits
// pick the largest piece (1 to 16384 bytes), the rest seeds the lengths. The pieces add up to total.
inline std::vector<size_t> Slices(uint8_t choice, size_t total) {
  static constexpr size_t kLargest[] = {1, 2, 7, 64, 511, 1500, 8192, 16384};
  const size_t largest = kLargest[choice & 7];
  uint32_t state = 0x9E3779B9u ^ choice;
  std::vector<size_t> pieces;
  for (size_t done = 0; done < total;) {
    state = state * 1664525u + 1013904223u;
    size_t piece = 1 + (state >> 8) % largest;
    if (piece > total - done) piece = total - done;
    pieces.push_back(piece);
    done += piece;
  }
  return pieces;
}

// Isolates HOME and the XDG folders as the tests do, once per target.
void IsolateEnvironmentOnce();

// A listening socket on 127.0.0.1 with a port of the system's choice; the run stops when there is none.
int ListenLoopback(uint16_t* port);

// The bytes a socket has received and not yet handed out (0 for no socket).
int Pending(int fd);

// The bytes written to a socket that its system has not yet sent on (0 for no socket).
int Unsent(int fd);

// Waits up to `ms` milliseconds for the socket to have bytes to read.
void WaitReadable(int fd, int ms);

}  // namespace fuzzsupport
