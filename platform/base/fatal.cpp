// Fatal layer errors end the process with status 4.
#include "platform/base/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace plat {

void FatalError(const char* what) {
  std::fprintf(stderr, "starter: fatal layer error: %s\n", what != nullptr ? what : "unknown");
  std::fflush(stderr);
  std::_Exit(4);
}

}  // namespace plat
