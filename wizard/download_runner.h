// The download runs of the install page (the answer to the worker's notification 10): every file
// that needs an update is downloaded through one download engine per run, a failed run is repeated
// when the user (or the retry dialog by itself) answers Retry, nine runs at most.
#pragma once

#include <memory>

#include "install/lc_install.h"
#include "wizard/download_runs.h"

class CCheckerCore;
class CInstallPage;

class CDownloadRunner : public IDownloadRuns {
 public:
  // Answers of a run that are not derived from the engine's result.
  enum Answer : int {
    ANSWER_DONE = 0,
    ANSWER_RETRY = 1,      // Retry was chosen; from the runs: the run limit was reached
    ANSWER_FAILED = 3,     // the engine did not start, or the window or the message loop ended
    ANSWER_GAVE_UP = 12,   // a run without progress for too long, and no Retry
    ANSWER_CANCELLED = 13, // the run was cancelled, or the engine stopped
    ANSWER_NO_REQUEST = 14, // a request that could not be opened or sent, and no Retry
  };

  CDownloadRunner();
  ~CDownloadRunner() override;
  CDownloadRunner(const CDownloadRunner&) = delete;
  CDownloadRunner& operator=(const CDownloadRunner&) = delete;

  int DownloadPackages(CInstallPage& page, const CUpdateNotifyPaths& record, int& detail) override;
  // The answer of the last run, or ANSWER_RETRY when the run limit was reached.
  int DownloadWithRetry(CInstallPage& page, LPCSTR url, int& detail);
  // One run: 0, 1, 3 or 6 to 17.
  int RunDownload(CInstallPage& page, LPCSTR url, BOOL reload, int& detail);

  // The answer to a run that ended with this result, after the retry question that the result
  // asks; detail gets the run detail where the answer carries it.
  static int AnswerRunResult(int runResult, int runDetail, int& detail);
  // The download's code for the answer of the runs (0: success); detail is cleared where the code
  // carries none.
  static int CodeOfAnswer(int answer, int& detail);
  // TRUE when the retry dialog ended with Retry.
  static BOOL AskRetry(LPCSTR message);
  static BOOL AskRetry(UINT stringId);

 protected:
  // The engine of one run, deleted when the run ends.
  virtual CLCInstall* CreateEngine(CCheckerCore* worker);

 private:
  BOOL StartEngine(CInstallPage& page, LPCSTR url, CFileException& error);
  void DeleteEngine(BOOL stop);

  std::unique_ptr<CLCInstall> m_pEngine;
};
