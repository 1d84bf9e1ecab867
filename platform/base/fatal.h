// Fatal layer errors: a misuse the layer cannot survive ends the process with status 4 and a line
// on standard error, instead of guessing at what the caller meant.
#pragma once

namespace plat {

[[noreturn]] void FatalError(const char* what);

}  // namespace plat
