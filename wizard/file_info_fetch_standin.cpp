// The file-information fetch while the program has no login client: notification 1 is answered as
// a failed set-up of the connection library (-200), so an install ends on the error page at once
// instead of waiting for a server it cannot reach.
#include "wizard/file_info_fetch.h"

namespace {

class CFileInfoFetchStandIn : public IFileInfoFetch {
 public:
  int GetFileInformation(CInstallPage&) override { return -200; }
  BOOL IsLibraryStarted() override { return FALSE; }
  void Close() override {}
};

}  // namespace

std::unique_ptr<IFileInfoFetch> CreateFileInfoFetch() { return std::make_unique<CFileInfoFetchStandIn>(); }
