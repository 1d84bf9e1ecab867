// The program's post-install steps: the version record and the desktop registration.
#include "install/post_install.h"

#include "install/registration.h"

namespace {

class CPostInstallSteps final : public IPostInstallSteps {
 public:
  int WriteVersionInfo(CCheckerCore& worker) override { return WriteInstalledVersion(worker); }
  int RegisterGame(CCheckerCore& worker) override { return RegisterInstalledGame(worker); }
};

}  // namespace

IPostInstallSteps& GetPostInstallSteps() {
  static CPostInstallSteps steps;
  return steps;
}
