// Random bytes from the kernel: the only source of the library's private values and vectors.
#include <sys/random.h>

#include <cerrno>
#include <cstddef>

#include "tarn/lib/os.h"

int tarn_random_bytes(void* buffer, uint32_t count) {
  auto* out = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < count) {
    const ssize_t got = getrandom(out + done, count - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    done += static_cast<size_t>(got);
  }
  return 1;
}
