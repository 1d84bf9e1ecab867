// CLCDownloadJob: the parts of one file, fetched, decoded and written on the job's own thread.
#include "install/download_job.h"

#include <memory>

#include <zlib.h>

#include "install/download_constants.h"
#include "install/download_parts.h"
#include "install/xvd_decoder.h"
#include "install/xvd_stream_receivers.h"
#include "util/download_notify_codes.h"
#include "util/owned_thread.h"


CLCDownloadJob::CLCDownloadJob(CEvent* ended) : m_pEnded(ended) {}

CLCDownloadJob::~CLCDownloadJob() { EndOwnedThread(m_pThread); }

BOOL CLCDownloadJob::Open(CHttpConnection* connection, CCheckFile* file, LPCSTR destination, LPCSTR urlPath) {
  if (connection == nullptr || file == nullptr || destination == nullptr || *destination == '\0' ||
      urlPath == nullptr || *urlPath == '\0')
    return FALSE;
  m_pConnection = connection;
  m_pFile = file;
  m_strDestination = destination;
  m_strUrlPath = urlPath;

  if (!HasSafeNames(*file)) {
    SetError(DLNOTIFY_CREATE_FAILED, CFileException::badPath);
    return FALSE;
  }
  CFileException error;
  if (!m_output.Open(m_strDestination, &error)) {
    SetError(DLNOTIFY_CREATE_FAILED, error.m_cause);
    return FALSE;
  }
  return TRUE;
}

void CLCDownloadJob::Start() {
  m_pThread = BeginOwnedThread(ThreadProc, this);
  // The manager waits for every job to reach a final state; one without a thread never runs.
  if (m_pThread == nullptr) SetError(DLNOTIFY_OTHER_FAILED, 0);
}

void CLCDownloadJob::Stop() {
  m_bStop.store(TRUE, std::memory_order_release);
  EndOwnedThread(m_pThread);
}

UINT CLCDownloadJob::ThreadProc(LPVOID param) {
  auto* job = static_cast<CLCDownloadJob*>(param);
  job->Run();
  // The job is in its final state: the manager need not wait out its cycle to see it.
  if (job->m_pEnded != nullptr) job->m_pEnded->SetEvent();
  return 0;
}

void CLCDownloadJob::SetError(int code, int detail) {
  m_nErrorCode = code;
  m_nErrorDetail = detail;
  m_nState.store(STATE_FAILED, std::memory_order_release);
}

BOOL CLCDownloadJob::WriteData(const void* data, UINT count) {
  // After a failure the decoder may still hand over the rest of its block: nothing more is written.
  if (GetState() == STATE_FAILED) return FALSE;
  try {
    m_output.Write(data, count);
  } catch (CFileException* e) {
    SetError(DLNOTIFY_WRITE_FAILED, e->m_cause);
    e->Delete();
    return FALSE;
  }
  return TRUE;
}

void CLCDownloadJob::Run() {
  m_nErrorCode = 0;
  m_nErrorDetail = 0;
  m_dwReceived.store(0);
  m_nState.store(STATE_RUNNING, std::memory_order_release);
  try {
    const BOOL compressed = (m_pFile->m_dwFlags & CHECKFILE_UNCOMPRESSED) == 0;
    std::unique_ptr<BYTE[]> buffer(new (afx_nothrow) BYTE[kDownloadReadBufferSize]);
    if (!buffer) {
      SetError(DLNOTIFY_OTHER_FAILED, 0);
      return;
    }
    CXvdStreamReceiverForMT receiver;
    for (INT_PTR i = 0; i < m_pFile->m_parts.GetSize(); ++i) {
      switch (FetchPart(m_pFile->m_parts.GetAt(i), compressed, buffer.get(), receiver)) {
        case PartEnd::Complete: break;
        case PartEnd::Stopped: m_nState.store(STATE_STOPPED, std::memory_order_release); return;
        case PartEnd::Failed: return;
      }
    }
    Finish();
  } catch (CException* e) {
    e->Delete();
    SetError(DLNOTIFY_OTHER_FAILED, 0);
  }
}

CLCDownloadJob::PartEnd CLCDownloadJob::FetchPart(const CDLFileInfo& part, BOOL compressed, BYTE* buffer,
                                                   CXvdStreamReceiverForMT& receiver) {
  const CString object = m_strUrlPath + part.m_strPartName;
  PartRequestPtr request;
  DWORD error = 0;
  if (!OpenPartRequest(*m_pConnection, object, INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, TRUE, request,
                       error) ||
      !SendPartRequest(*request, error)) {
    SetError(DLNOTIFY_REQUEST_FAILED, static_cast<int>(error));
    return PartEnd::Failed;
  }

  // The length is not consulted: a part is read until its body ends.
  DWORD status = 0;
  if (request->QueryInfoStatusCode(status) && (status < 200 || status > 299)) {
    SetError(DLNOTIFY_CONNECT_FAILED, static_cast<int>(status));
    return PartEnd::Failed;
  }
  if (StopRequested()) return PartEnd::Stopped;

  std::unique_ptr<CXvdStreamDecoder> decoder;
  if (compressed) {
    decoder.reset(new (afx_nothrow) CXvdStreamDecoder(&receiver, reinterpret_cast<UINT_PTR>(this)));
    if (!decoder) {
      SetError(DLNOTIFY_DECODE_FAILED, -1);
      return PartEnd::Failed;
    }
    m_bStreamEnded = FALSE;
  }

  BOOL anyBytes = FALSE;
  for (;;) {
    if (StopRequested()) return PartEnd::Stopped;
    UINT count = 0;
    try {
      count = request->Read(buffer, kDownloadReadBufferSize);
    } catch (CInternetException* e) {
      SetError(DLNOTIFY_READ_FAILED, static_cast<int>(e->m_dwError));
      e->Delete();
      return PartEnd::Failed;
    }
    if (StopRequested()) return PartEnd::Stopped;
    if (count == 0) break;
    anyBytes = TRUE;
    if (compressed) {
      const int result = decoder->Decode(buffer, count);
      if (result < 0) {
        SetError(DLNOTIFY_DECODE_FAILED, result);
        return PartEnd::Failed;
      }
    } else {
      WriteData(buffer, count);
    }
    m_dwReceived.fetch_add(count);
    if (GetState() == STATE_FAILED) return PartEnd::Failed;
  }
  // A compressed part whose body ends inside its stream would leave the file short.
  if (compressed && anyBytes && !m_bStreamEnded) {
    SetError(DLNOTIFY_DECODE_FAILED, Z_BUF_ERROR);
    return PartEnd::Failed;
  }
  return PartEnd::Complete;
}

void CLCDownloadJob::Finish() {
  try {
    m_output.Flush();
    m_output.SetTimes(m_pFile->m_ftCreation, m_pFile->m_ftLastWrite);
    m_output.Commit();
  } catch (CFileException* e) {
    SetError(DLNOTIFY_WRITE_FAILED, e->m_cause);
    e->Delete();
    return;
  }
  m_pFile->m_dwFlags |= CHECKFILE_WRITTEN;
  m_nState.store(STATE_DONE, std::memory_order_release);
}
