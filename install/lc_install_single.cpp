// The manager's single-connection download: every file in turn on the manager's own thread, into
// the object's output file. The install flow does not use it.
#include <zlib.h>

#include "install/checker_app.h"
#include "install/checker_core.h"
#include "install/download_parts.h"
#include "install/lc_install.h"
#include "install/lc_install_run.h"
#include "install/xvd_stream_receivers.h"
#include "util/download_notify_codes.h"

// Runs like DownloadAll but without jobs. Failures inside a file or part are posted where they
// happen; those caught here wait until the clean-up is done. Should a final code be out already,
// Notify drops the late one.
void CLCInstall::DownloadAllSingle() {
  RunState run;
  m_bFinalPosted = FALSE;
  BOOL failedLate = FALSE;
  UINT lateCode = 0;
  LONG lateValue = 0;
  try {
    BOOL opened = FALSE;
    try {
      // TRUE caps the send and connect time-outs as well, which DownloadAll leaves alone.
      opened = OpenSession(run, TRUE);
    } catch (CInternetException* e) {
      failedLate = TRUE;
      lateCode = DLNOTIFY_SESSION_FAILED;
      lateValue = static_cast<LONG>(e->m_dwError);
      e->Delete();
    }
    if (opened && ConnectAndFindFolder(run)) {
      run.buffer.reset(new (afx) BYTE[kDownloadReadBufferSize]);
      BOOL going = TRUE;
      // The worker is asked for another file only while all went well. An enumeration that is
      // empty from the start leaves `going` TRUE and so ends as complete.
      for (CCheckFile* file = m_pWorker->GetNextUpdateFile(); going && file != nullptr;
           file = going ? m_pWorker->GetNextUpdateFile() : nullptr)
        going = FetchFileSingle(run, *file);
      if (going) Notify(DLNOTIFY_COMPLETE, 0);
    }
  } catch (CException* e) {
    e->Delete();
    failedLate = TRUE;
    lateCode = DLNOTIFY_OTHER_FAILED;
    lateValue = 0;
  }
  // After a failure this removes the half-written working file; after a committed file there is
  // nothing left to remove.
  m_outputFile.Discard();
  CleanUp(run);
  if (failedLate) Notify(lateCode, lateValue);
}

BOOL CLCInstall::FetchFileSingle(RunState& run, CCheckFile& file) {
  if (!HasSafeNames(file)) {
    Notify(DLNOTIFY_CREATE_FAILED, CFileException::badPath);
    return FALSE;
  }
  CFileException error;
  if (!m_outputFile.Open(run.gameFolder + file.m_strName, &error)) {
    Notify(DLNOTIFY_CREATE_FAILED, error.m_cause);
    return FALSE;
  }
  const BOOL compressed = (file.m_dwFlags & CHECKFILE_UNCOMPRESSED) == 0;
  // The parts are written one after another into the same output file, so their order in the list
  // is the order of the file's contents. A file without parts is committed empty.
  for (INT_PTR i = 0; i < file.m_parts.GetSize(); ++i) {
    if (!FetchPartSingle(run, file.m_parts.GetAt(i).m_strPartName, compressed)) return FALSE;
  }
  try {
    m_outputFile.Flush();
    // Needs the handle still open, so it comes before Commit, which closes the file. Its result is
    // not looked at: a file whose times cannot be set is still committed.
    m_outputFile.SetTimes(file.m_ftCreation, file.m_ftLastWrite);
    m_outputFile.Commit();
  } catch (CFileException* e) {
    Notify(DLNOTIFY_WRITE_FAILED, e->m_cause);
    e->Delete();
    return FALSE;
  }
  Notify(DLNOTIFY_FILE_DONE, 0);
  return TRUE;
}

// Each FALSE from here means that a final code has been posted, so callers just return without a
// notification of their own.
BOOL CLCInstall::FetchPartSingle(RunState& run, const CString& partName, BOOL compressed) {
  const DWORD flags =
      m_bReload ? INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE : DWORD(INTERNET_FLAG_NO_CACHE_WRITE);
  PartRequestPtr request;
  DWORD error = 0;
  if (!OpenPartRequest(*run.connection, m_strUrlPath + partName, flags, FALSE, &m_bStop, request, error) ||
      !SendPartRequest(*request, error)) {
    // A request ended by the stop flag reports this error number; it is posted as a stop with
    // value 0, not as a failure.
    const BOOL stopped = error == ERROR_INTERNET_OPERATION_CANCELLED;
    Notify(stopped ? DLNOTIFY_STOPPED : DLNOTIFY_REQUEST_FAILED, stopped ? 0 : static_cast<LONG>(error));
    return FALSE;
  }
  DWORD status = 0;
  if (request->QueryInfoStatusCode(status) && (status < 200 || status > 299)) {
    Notify(DLNOTIFY_CONNECT_FAILED, static_cast<LONG>(status));
    return FALSE;
  }
  if (StopRequested()) {
    Notify(DLNOTIFY_STOPPED, 0);
    return FALSE;
  }
  DWORD length = 0;
  if (request->QueryInfo(HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, length)) m_qwPartLength = length;

  CXvdStreamReceiver receiver;
  std::unique_ptr<CXvdStreamDecoder> decoder;
  std::unique_ptr<CContainerFeed> feed;
  if (compressed) {
    // The object's address travels through the decoder as a plain number, by which the receiver
    // gets back to this run's WriteData and notifications.
    decoder.reset(new (afx) CXvdStreamDecoder(&receiver, reinterpret_cast<UINT_PTR>(this)));
    feed.reset(new (afx) CContainerFeed(*decoder));
    // Reset for each part, or the stream end of an earlier part would make a truncated later one
    // look whole.
    m_bStreamEnded = FALSE;
  }
  BYTE* const buffer = run.buffer.get();
  for (;;) {
    if (StopRequested()) {
      Notify(DLNOTIFY_STOPPED, 0);
      return FALSE;
    }
    UINT count = 0;
    try {
      count = request->Read(buffer, kDownloadReadBufferSize);
    } catch (CInternetException* e) {
      const BOOL stopped = e->m_dwError == ERROR_INTERNET_OPERATION_CANCELLED;
      Notify(stopped ? DLNOTIFY_STOPPED : DLNOTIFY_READ_FAILED, stopped ? 0 : static_cast<LONG>(e->m_dwError));
      e->Delete();
      return FALSE;
    }
    // A stop may have come while Read waited; the bytes just read are then not written.
    if (StopRequested()) {
      Notify(DLNOTIFY_STOPPED, 0);
      return FALSE;
    }
    if (count == 0) break;
    if (compressed) {
      const int result = feed->Feed(buffer, count);
      // If a failed write has already posted its own final code, Notify drops this one and the
      // write error stands.
      if (result < 0) Notify(DLNOTIFY_DECODE_FAILED, result);
    } else {
      WriteData(buffer, count);
    }
    // Catches both paths: WriteData's result is ignored above because its failure shows up in this
    // flag.
    if (m_bFinalPosted) return FALSE;
    // Counts bytes as received, so for a compressed part not the decoded size.
    Notify(DLNOTIFY_BYTES, static_cast<LONG>(count));
  }
  // A compressed part must reach its stream's end; an empty body is no container.
  if (compressed && (!feed->HeaderPassed() || !m_bStreamEnded)) {
    // A 7-byte body never completes the header and gives -2; a body with a header whose stream
    // breaks off gives Z_BUF_ERROR.
    Notify(DLNOTIFY_DECODE_FAILED, feed->HeaderPassed() ? Z_BUF_ERROR : -2);
    return FALSE;
  }
  return TRUE;
}
