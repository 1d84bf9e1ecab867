// The program's post-install steps. The version record and the desktop registration plug in here;
// until they do, the steps keep only the registration's own failure, a missing game folder.
#include "install/post_install.h"

#include "install/checker_app.h"
#include "install/checker_core.h"

namespace {

class CPostInstallSteps final : public IPostInstallSteps {
 public:
  int WriteVersionInfo(CCheckerCore&) override { return 0; }
  int RegisterGame(CCheckerCore& worker) override {
    CString folder;
    return worker.GetAppServices().GetGameFolder(folder) ? 0 : -500;
  }
};

}  // namespace

IPostInstallSteps& GetPostInstallSteps() {
  static CPostInstallSteps steps;
  return steps;
}
