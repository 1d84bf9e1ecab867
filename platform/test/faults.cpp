// Test control of the fault points.
#include "platform/test/faults.h"

#include <stdexcept>

#include "platform/base/fault_control.h"

namespace plat::test {

void Fail(const char* point, int nth, int times) {
  // Bad input throws before Arm is reached; times may be 0, but nth counts from 1.
  if (point == nullptr || nth < 1 || times < 0) throw std::invalid_argument("plat::test::Fail: bad fault");
  plat::fault::detail::Arm(point, nth, times);
}

// A null point counts as never asked.
int FaultCalls(const char* point) { return point != nullptr ? plat::fault::detail::Calls(point) : 0; }

}  // namespace plat::test
