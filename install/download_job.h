// One download job: fetches every part of one file over the manager's HTTP connection on a thread
// of its own, decodes compressed parts and writes the file with the times of its record. It never
// posts a message: the manager polls its state, error and received bytes.
#pragma once

#include <atomic>

#include "install/check_file.h"
#include "install/pending_file.h"
#include "platform/framework.h"
#include "platform/http/http.h"

class CXvdStreamReceiverForMT;

class CLCDownloadJob {
 public:
  enum State : int { STATE_NEW = 0, STATE_RUNNING = 1, STATE_DONE = 2, STATE_FAILED = 3, STATE_STOPPED = 4 };

  // `ended` (may be null), set by the job's thread as it ends, must outlive the job.
  explicit CLCDownloadJob(CEvent* ended = nullptr);
  // Waits for the job's thread when one exists; an unfinished file's temporary is removed.
  ~CLCDownloadJob();
  CLCDownloadJob(const CLCDownloadJob&) = delete;
  CLCDownloadJob& operator=(const CLCDownloadJob&) = delete;

  // Stores the arguments and creates the output file. FALSE on failure: with nothing recorded for a
  // missing argument, else in state 3 with error 13 (a name from the file information that would
  // leave the game folder is refused as a bad path before anything is written).
  BOOL Open(CHttpConnection* connection, CCheckFile* file, LPCSTR destination, LPCSTR urlPath);
  // Starts the job's thread. When no thread can be made the job fails at once with error 10.
  void Start();
  // Sets the stop flag and returns: the manager tells every job before it waits for any. The job's
  // waits for the network see the flag within plat::http::kStopPollMs.
  void RequestStop() { m_bStop.store(TRUE, std::memory_order_release); }
  // Sets the stop flag and waits for the thread without time-out.
  void Stop();

  int GetState() const { return m_nState.load(std::memory_order_acquire); }
  // The first error the job met; read them once the state is 3, when the job writes them no more.
  int GetErrorCode() const { return m_nErrorCode; }
  int GetErrorDetail() const { return m_nErrorDetail; }
  // The bytes received since the previous call (before decoding).
  DWORD TakeReceivedBytes() { return m_dwReceived.exchange(0); }

  // Called on the job's thread (also by its receiver). Nothing is written after a failure, nor
  // beyond the file's listed size.
  BOOL WriteData(const void* data, UINT count);
  // Records the job's failure; the first one wins. State 3 follows when the job ends, so whoever
  // sees it finds the code and detail that will stay.
  void SetError(int code, int detail);
  // The receiver saw the end of a compressed part's zlib stream.
  void NoteStreamEnd() { m_bStreamEnded = TRUE; }

 private:
  enum class PartEnd { Complete, Stopped, Failed };

  static UINT ThreadProc(LPVOID param);
  void Run();
  PartEnd FetchPart(const CDLFileInfo& part, BOOL compressed, BYTE* buffer, CXvdStreamReceiverForMT& receiver);
  // What a part's read failure means: the stop flag ended the wait (12017), or the read failed.
  PartEnd ReadFailed(DWORD error);
  State FetchFile();
  State Finish();
  // The failure recorded so far becomes the state (used where no thread runs, and at the end).
  void Fail(int code, int detail);
  BOOL HasFailed() const { return m_nErrorCode != 0; }
  BOOL StopRequested() const { return m_bStop.load(std::memory_order_acquire); }

  CHttpConnection* m_pConnection = nullptr;
  CEvent* m_pEnded = nullptr;
  CCheckFile* m_pFile = nullptr;
  CPendingFile m_output;
  CString m_strDestination;
  CString m_strUrlPath;
  std::atomic<int> m_nState{STATE_NEW};
  int m_nErrorCode = 0;
  int m_nErrorDetail = 0;
  std::atomic<BOOL> m_bStop{FALSE};
  std::atomic<DWORD> m_dwReceived{0};
  CWinThread* m_pThread = nullptr;
  BOOL m_bStreamEnded = FALSE;
  // Bytes written into the file so far, checked against its listed size.
  ULONGLONG m_qwWritten = 0;
};
