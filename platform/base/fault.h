// Fault points: every call that tests may make fail asks Hit() first.
//   if (plat::fault::Hit("HeapAlloc")) { SetLastError(ERROR_NOT_ENOUGH_MEMORY); return nullptr; }
// Calls are counted per point from the last plat::test::Reset(); plat::test::Fail chooses which
// of them fail (platform/test/faults.h).
#pragma once

namespace plat::fault {

// True means "fail this call now", as on a real failure.
bool Hit(const char* point);

}  // namespace plat::fault
