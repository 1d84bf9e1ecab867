// The download runs while the program has no download engine: notification 10 is answered as an
// engine that could not be started (-296 with detail -1), so an install ends on the error page.
#include "wizard/download_runs.h"

namespace {

class CDownloadRunsStandIn : public IDownloadRuns {
 public:
  int DownloadPackages(CInstallPage&, const CUpdateNotifyPaths&, int& detail) override {
    detail = -1;
    return -296;
  }
};

}  // namespace

std::unique_ptr<IDownloadRuns> CreateDownloadRuns() { return std::make_unique<CDownloadRunsStandIn>(); }
