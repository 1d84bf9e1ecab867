// The library's last error: 0 after a successful operation, else the code of the last failure.
#include "fen/lib/error.h"

namespace {
int32_t last_error = 0;
}

int32_t fen_get_last_error() { return last_error; }

int32_t fen_set_last_error(int32_t code) {
  last_error = code;
  return code;
}
