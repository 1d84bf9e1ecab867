// The download manager: one session and connection, up to five jobs polled at least every
// millisecond and at once when one ends, one final notification per run.
#include "install/checker_app.h"
#include "install/checker_core.h"
#include "install/download_job.h"
#include "install/lc_install.h"
#include "install/lc_install_run.h"
#include "util/download_notify_codes.h"
#include "util/path_text.h"

namespace {

// Every job is told before any is waited for, so the stops run side by side.
void StopJobs(CLCDownloadJob* (&slots)[kDownloadJobSlots]) {
  for (CLCDownloadJob* job : slots) {
    if (job != nullptr) job->RequestStop();
  }
  for (CLCDownloadJob* job : slots) {
    if (job != nullptr) job->Stop();
  }
}

// In place of the cycle's 1 ms sleep: a job that ends meanwhile ends the wait.
void WaitForJobs(CEvent& jobEnded) { jobEnded.Lock(kManagerCycleWaitMs); }

BOOL AllSlotsEmpty(CLCDownloadJob* const (&slots)[kDownloadJobSlots]) {
  for (const CLCDownloadJob* job : slots) {
    if (job != nullptr) return FALSE;
  }
  return TRUE;
}

}  // namespace

BOOL CLCInstall::OpenSession(RunState& run, BOOL allTimeouts) {
  run.session.reset(m_access.OpenSession());
  DWORD timeout = 0;
  if (!run.session->QueryOption(INTERNET_OPTION_RECEIVE_TIMEOUT, timeout) || timeout > kManagerReceiveTimeoutCapMs)
    timeout = kManagerReceiveTimeoutCapMs;
  run.session->SetOption(INTERNET_OPTION_RECEIVE_TIMEOUT, timeout);
  if (allTimeouts) {
    run.session->SetOption(INTERNET_OPTION_SEND_TIMEOUT, timeout);
    run.session->SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, timeout);
  }
  return TRUE;
}

void CLCInstall::DownloadAll() {
  RunState run;
  m_bFinalPosted = FALSE;
  // The final codes of exceptions are posted after the clean-up, so no job thread outlives the run.
  BOOL failedLate = FALSE;
  UINT lateCode = 0;
  LONG lateValue = 0;
  try {
    BOOL opened = FALSE;
    try {
      opened = OpenSession(run, FALSE);
    } catch (CInternetException* e) {
      failedLate = TRUE;
      lateCode = DLNOTIFY_SESSION_FAILED;
      lateValue = static_cast<LONG>(e->m_dwError);
      e->Delete();
    }
    if (opened && ConnectAndFindFolder(run)) RunCycles(run);
  } catch (CException* e) {
    e->Delete();
    failedLate = TRUE;
    lateCode = DLNOTIFY_OTHER_FAILED;
    lateValue = 0;
  }
  CleanUp(run);
  if (failedLate) Notify(lateCode, lateValue);
}

BOOL CLCInstall::ConnectAndFindFolder(RunState& run) {
  try {
    run.connection = run.session->GetHttpConnection(m_strServer, m_nPort, nullptr, nullptr);
  } catch (CInternetException* e) {
    Notify(DLNOTIFY_CONNECT_FAILED, static_cast<LONG>(e->m_dwError));
    e->Delete();
    return FALSE;
  }
  if (!m_pWorker->GetAppServices().GetGameFolder(run.gameFolder)) {
    Notify(DLNOTIFY_CREATE_FAILED, static_cast<LONG>(GetLastError()));
    return FALSE;
  }
  AppendTrailingBackslash(run.gameFolder);
  return TRUE;
}

void CLCInstall::RunCycles(RunState& run) {
  run.next = m_pWorker->GetNextUpdateFile();
  for (;;) {
    if (StopRequested()) {
      StopJobs(run.slots);
      Notify(DLNOTIFY_STOPPED, 0);
      return;
    }

    if (run.next != nullptr) {
      for (CLCDownloadJob*& slot : run.slots) {
        if (run.next == nullptr) break;
        if (slot != nullptr) continue;
        slot = new (afx) CLCDownloadJob(&run.jobEnded);
        // A job whose open failed stays unstarted in state 3; the poll pass below reports it.
        if (slot->Open(run.connection, run.next, run.gameFolder + run.next->m_strName, m_strUrlPath)) slot->Start();
        run.next = m_pWorker->GetNextUpdateFile();
      }
    } else {
      if (AllSlotsEmpty(run.slots)) {
        Notify(DLNOTIFY_COMPLETE, 0);
        return;
      }
      WaitForJobs(run.jobEnded);
    }

    DWORD bytes = 0;
    BOOL failed = FALSE;
    BOOL freed = FALSE;
    int errorCode = 0;
    int errorDetail = 0;
    // A job that ends from here on is either seen by this pass or sets the event again.
    run.jobEnded.ResetEvent();
    for (CLCDownloadJob*& slot : run.slots) {
      if (slot == nullptr) continue;
      switch (slot->GetState()) {
        case CLCDownloadJob::STATE_RUNNING:
          bytes += slot->TakeReceivedBytes();
          break;
        case CLCDownloadJob::STATE_DONE:
          bytes += slot->TakeReceivedBytes();
          delete slot;
          slot = nullptr;
          freed = TRUE;
          Notify(DLNOTIFY_FILE_DONE, 0);
          break;
        case CLCDownloadJob::STATE_FAILED:
          // Of several failed jobs the one in the highest slot is reported.
          failed = TRUE;
          errorCode = slot->GetErrorCode();
          errorDetail = slot->GetErrorDetail();
          break;
        default:
          break;
      }
    }
    Notify(DLNOTIFY_BYTES, static_cast<LONG>(bytes));
    if (failed) {
      StopJobs(run.slots);
      Notify(static_cast<UINT>(errorCode), errorDetail);
      return;
    }
    // The job that freed a slot has already ended the wait: the next file goes into it at once.
    if (!freed) WaitForJobs(run.jobEnded);
  }
}

void CLCInstall::CleanUp(RunState& run) {
  StopJobs(run.slots);
  for (CLCDownloadJob*& slot : run.slots) {
    delete slot;
    slot = nullptr;
  }
  if (run.connection != nullptr) {
    try {
      run.connection->Close();
    } catch (CException* e) {
      e->Delete();
    }
    delete run.connection;
    run.connection = nullptr;
  }
  if (run.session) {
    try {
      run.session->Close();
    } catch (CException* e) {
      e->Delete();
    }
    run.session.reset();
  }
}
