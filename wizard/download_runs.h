// What the install page asks of the download runs: the answer to the worker's notification 10.
#pragma once

#include <memory>

#include "install/update_notify.h"

class CInstallPage;

class IDownloadRuns {
 public:
  virtual ~IDownloadRuns() = default;
  // Runs on the user-interface thread inside the page's serving pass (its waits pump messages, so
  // the engine's 0x8401 messages reach the page meanwhile). 0 when every file was written, else the
  // code the page answers the worker with, its detail in `detail` (which starts at 0).
  virtual int DownloadPackages(CInstallPage& page, const CUpdateNotifyPaths& record, int& detail) = 0;
};

// The program's download runs; each install page makes its own.
std::unique_ptr<IDownloadRuns> CreateDownloadRuns();
