// The state of one run of the download manager, kept on the manager's thread.
#pragma once

#include <memory>

#include "install/download_constants.h"
#include "install/lc_install.h"

class CCheckFile;
class CLCDownloadJob;

struct CLCInstall::RunState {
  std::unique_ptr<CInternetSession> session;
  CHttpConnection* connection = nullptr;  // owned; closed and deleted by the clean-up
  CString gameFolder;                     // with a trailing backslash
  CCheckFile* next = nullptr;             // the next file to hand out
  CLCDownloadJob* slots[kDownloadJobSlots] = {};
  // Set by each job's thread as it ends (manual reset, cleared before each poll pass).
  CEvent jobEnded{FALSE, TRUE};
  std::unique_ptr<BYTE[]> buffer;         // the single-connection download's read buffer
};
