// The fuzz targets run with HOME, the XDG folders and TMPDIR in a temporary folder, as every test.
#include "fuzz_check.h"

#include "support/temp_home.h"

namespace fuzzsupport {

void IsolateEnvironmentOnce() {
  static const bool isolated = [] {
    testsupport::IsolateEnvironment();
    return true;
  }();
  (void)isolated;
}

}  // namespace fuzzsupport
