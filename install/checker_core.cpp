// The install worker's object, thread and job sequence.
#include "install/checker_core.h"

#include <cstring>

#include "install/checker_app.h"
#include "install/post_install.h"
#include "install/saturating.h"
#include "install/xvd_decoder.h"
#include "util/owned_thread.h"

// Runs one install job on a worker thread: load the file list, compare it with the installed
// files, download what differs, then write version information and register the game. The worker
// announces steps through m_notifyList and waits there for the other side, whose answer arrives in
// m_nReplyCode and m_nReplyDetail. The final outcome is posted to the notify window instead.
// m_allFiles owns the file records; m_updateFiles holds pointers to some of them.
IMPLEMENT_DYNAMIC(CCheckerCore, CObject)

CCheckerCore::CCheckerCore()
    : m_dwListNumber(0),
      m_allFiles(10),
      m_updateFiles(10),
      m_qwBytesNeeded(0),
      m_pFileInfoCopy(nullptr),
      m_dwFileInfoCopySize(0),
      m_pThread(nullptr),
      m_hNotifyWnd(nullptr),
      m_uNotifyMsg(0),
      m_nReplyCode(0),
      m_nReplyDetail(0),
      m_pApp(&GetCheckerAppServices()),
      m_pPostInstall(&GetPostInstallSteps()) {}

CCheckerCore::~CCheckerCore() {
  if (m_pThread != nullptr) {
    // A thread still waiting on the queue is released with a refusal and runs to its end without
    // posting a result; only then may the object go.
    m_notifyList.Close();
    EndOwnedThread(m_pThread);
  }
  // Cleanup deletes records and lists the worker uses, so it must follow the end of the thread.
  Cleanup();
}

// The worker reads both fields without a lock, so set them before Start. With a null window no
// result is posted.
void CCheckerCore::SetNotifyWindow(HWND window, UINT message) {
  m_hNotifyWnd = window;
  m_uNotifyMsg = message;
}

void CCheckerCore::SetGameFolder(LPCSTR folder) { m_strGameFolder = folder; }

void CCheckerCore::SetDownloadFolder(LPCSTR folder) { m_strDownloadFolder = folder; }

// Null brings back the application's own services. The object is borrowed, never deleted here, and
// must outlive the worker.
void CCheckerCore::SetAppServices(ICheckerAppServices* services) {
  m_pApp = services != nullptr ? services : &GetCheckerAppServices();
}

void CCheckerCore::SetPostInstallSteps(IPostInstallSteps* steps) {
  m_pPostInstall = steps != nullptr ? steps : &GetPostInstallSteps();
}

BOOL CCheckerCore::Start() {
  // The thread object is kept: the destructor waits for the thread.
  m_pThread = BeginOwnedThread(ThreadProc, this);
  return m_pThread != nullptr;
}

// The worker reads these fields once its wait on the queue ends, so the reply must be stored
// before the record is released.
void CCheckerCore::SetReply(int code, int detail) {
  m_nReplyCode = code;
  m_nReplyDetail = detail;
}

void CCheckerCore::ClearNotifications() { m_notifyList.DeleteAll(); }

void CCheckerCore::AppendBackslash(CString& folder) {
  // For "C:\Game" the last backslash is at 2 and the last index is 6, so one is added. An empty
  // folder stays empty, because ReverseFind and the length minus one are both -1.
  if (folder.ReverseFind('\\') != folder.GetLength() - 1) folder += '\\';
}

void CCheckerCore::GetVersionNumbers(DWORD& first, DWORD& second) const {
  first = m_dwVersion1;
  second = m_dwVersion2;
}

void CCheckerCore::SetVersionNumbers(DWORD first, DWORD second) {
  m_dwVersion1 = first;
  m_dwVersion2 = second;
}

UINT CCheckerCore::ThreadProc(LPVOID param) {
  static_cast<CCheckerCore*>(param)->Run();
  return 0;
}

void CCheckerCore::Run() {
  // Later steps join folder and file name directly and rely on the trailing backslash.
  AppendBackslash(m_strGameFolder);
  AppendBackslash(m_strDownloadFolder);

  int result = LoadFileList();
  // This code gets a result kind of its own, so the window can tell a failed connection from other
  // errors.
  if (result == -199) {
    PostResult(CHECKER_RESULT_CONNECT_FAILED, 0, m_nReplyDetail);
    return;
  }
  if (result != 0) {
    PostResult(CHECKER_RESULT_ERROR, result, m_nReplyDetail);
    return;
  }

  const int updates = CheckInstalledFiles();
  if (updates < 0) {
    PostResult(CHECKER_RESULT_ERROR, updates, m_nReplyDetail);
    return;
  }
  // With nothing to update, the space check and the download are skipped, but version information
  // and registration still run. The space check needs m_qwBytesNeeded as CheckInstalledFiles has
  // reduced it.
  if (updates > 0) {
    result = CheckDiskSpace();
    if (result == 0) result = InstallFiles();
    if (result != 0) {
      PostResult(CHECKER_RESULT_ERROR, result, m_nReplyDetail);
      return;
    }
  }

  result = WriteVersionInfo();
  if (result == 0) result = RegisterGame();
  if (result != 0) {
    PostResult(CHECKER_RESULT_ERROR, result, m_nReplyDetail);
    return;
  }
  PostResult(CHECKER_RESULT_SUCCESS, GetUpdateCount(), 0);
}

// Returns FALSE both when the record cannot be created and when the queue refuses it; the caller
// decides whether that stops the job.
BOOL CCheckerCore::Notify(DWORD type, LPCSTR text, DWORD param1, DWORD param2) {
  CUpdateNotifyText* record = nullptr;
  try {
    record = new (afx) CUpdateNotifyText(type, param1, text, param2);
  } catch (CException* e) {
    e->Delete();
    return FALSE;
  }
  return m_notifyList.AddAndWait(record);
}

int CCheckerCore::LoadFileList() {
  if (!Notify(UPDATE_NOTIFY_FILE_INFO, nullptr, 0, 0)) return -100;
  // The application's buffer is read only after this answer. A nonzero reply is returned
  // unchanged, so a reply of -199 reaches Run as the connect failure.
  if (m_nReplyCode != 0) return m_nReplyCode;

  const DWORD size = m_pApp->GetBufferSize();
  const BYTE* source = m_pApp->GetBufferData();
  if (source == nullptr && size != 0) return -184;
  // One byte at least, so an empty buffer reaches the decoder, which refuses it.
  m_pFileInfoCopy = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, size != 0 ? size : 1));
  if (m_pFileInfoCopy == nullptr) return -186;
  // The worker parses its own copy and does not depend on the application's buffer afterwards.
  if (size != 0) std::memcpy(m_pFileInfoCopy, source, size);
  m_dwFileInfoCopySize = size;

  const BYTE* data = nullptr;
  DWORD dataSize = 0;
  const int unpacked = UnpackFileList(data, dataSize);
  if (unpacked != 0) return unpacked;

  // Once decoded, the container is not needed while the list is parsed.
  if (data != m_pFileInfoCopy) FreeFileInfoCopy();
  // data is either the copy itself, which must then stay until parsing ends, or the decoder's
  // block. The pointer comparison tells which, and each goes back to the allocator it came from.
  const int result = ParseFileList(data, dataSize);
  if (data != m_pFileInfoCopy) XvdFreeBuffer(const_cast<BYTE*>(data));
  FreeFileInfoCopy();
  return result;
}

int CCheckerCore::UnpackFileList(const BYTE*& data, DWORD& size) {
  BYTE* output = nullptr;
  DWORD outputSize = 0;
  const int result = XvdDecompressBuffer(m_pFileInfoCopy, m_dwFileInfoCopySize, &output, &outputSize, nullptr, 0);
  // Result 3 means the input is used as it stands, so data points into m_pFileInfoCopy and nothing
  // new has to be freed.
  if (result == 3) {
    data = m_pFileInfoCopy;
    size = m_dwFileInfoCopySize;
    return 0;
  }
  if (result != 0) {
    XvdFreeBuffer(output);
    return -184;
  }
  // The decoder's block is parsed as it is: a second copy of a list that may be tens of megabytes
  // would serve nothing.
  data = output;
  size = outputSize;
  return 0;
}

int CCheckerCore::InstallFiles() {
  // Without the begin record the page would run the download unannounced: stop here.
  if (!Notify(UPDATE_NOTIFY_INSTALL_STEP, nullptr, 0, 0)) return -98;
  const int result = RequestDownload();
  // The end record is sent even after a failed download; if it is refused, -98 replaces the
  // download's result.
  if (!Notify(UPDATE_NOTIFY_INSTALL_STEP, nullptr, 1, 0)) return -98;
  return result;
}

int CCheckerCore::RequestDownload() {
  // Cleared first so that an answer to an earlier record cannot be taken for this download's
  // result.
  m_nReplyCode = 0;
  CUpdateNotifyPaths* record = nullptr;
  try {
    record = new (afx) CUpdateNotifyPaths(UPDATE_NOTIFY_DOWNLOAD, m_strUrlPath, m_strDownloadFolder);
  } catch (CException* e) {
    e->Delete();
    return -95;
  }
  if (!m_notifyList.AddAndWait(record)) return -95;
  return m_nReplyCode;
}

int CCheckerCore::WriteVersionInfo() {
  // The result is ignored: the step is carried out even when the queue refuses the announcement.
  Notify(UPDATE_NOTIFY_VERSION_INFO, nullptr, 0, 0);
  return m_pPostInstall->WriteVersionInfo(*this);
}

int CCheckerCore::RegisterGame() {
  Notify(UPDATE_NOTIFY_REGISTER_GAME, nullptr, 0, 0);
  return m_pPostInstall->RegisterGame(*this);
}

void CCheckerCore::PostResult(WORD kind, int code, int detail) {
  // A worker being deleted has nobody left to tell.
  if (m_hNotifyWnd == nullptr || m_notifyList.IsClosed()) return;
  // The kind fills the low word and the code the high one, so -99 travels as 0xFF9D and must be
  // read back as a signed 16-bit value. Posting does not wait for the window.
  const DWORD words = (DWORD(static_cast<WORD>(code)) << 16) | kind;
  PostMessage(m_hNotifyWnd, m_uNotifyMsg, static_cast<WPARAM>(words), static_cast<LPARAM>(detail));
}

void CCheckerCore::FreeFileInfoCopy() {
  if (m_pFileInfoCopy != nullptr) HeapFree(GetProcessHeap(), 0, m_pFileInfoCopy);
  // Clearing the pointer makes a repeated call harmless; both LoadFileList and Cleanup end up
  // here.
  m_pFileInfoCopy = nullptr;
  m_dwFileInfoCopySize = 0;
}

void CCheckerCore::Cleanup() {
  m_dwListNumber = 0;
  // The update list goes first because it points to records that are deleted below; the
  // enumeration position pointed into it.
  m_updateFiles.RemoveAll();
  m_posEnum = nullptr;
  while (!m_allFiles.IsEmpty()) delete m_allFiles.RemoveHead();
  FreeFileInfoCopy();
  m_notifyList.DeleteAll();
}

ULONGLONG CCheckerCore::GetDownloadSize() {
  ULONGLONG total = 0;
  for (POSITION pos = m_updateFiles.GetHeadPosition(); pos != nullptr;)
    total = SaturatingAdd(total, m_updateFiles.GetNext(pos)->GetDownloadSize());
  return total;
}

int CCheckerCore::GetUpdateCount() { return static_cast<int>(m_updateFiles.GetCount()); }

// Takes no lock, so call it before any thread starts drawing files.
void CCheckerCore::BeginUpdateEnum() { m_posEnum = m_updateFiles.GetHeadPosition(); }

CCheckFile* CCheckerCore::GetNextUpdateFile() {
  // Reading and advancing the position under one lock gives two callers different entries. Files
  // already written are passed over, and null means the list is exhausted.
  CSingleLock lock(&m_csEnum, TRUE);
  while (m_posEnum != nullptr) {
    CCheckFile* file = m_updateFiles.GetNext(m_posEnum);
    if (!file->IsWritten()) return file;
  }
  return nullptr;
}

void CCheckerCore::GetCompletedStats(int& count, ULONGLONG& bytes) {
  count = 0;
  bytes = 0;
  for (POSITION pos = m_updateFiles.GetHeadPosition(); pos != nullptr;) {
    const CCheckFile* file = m_updateFiles.GetNext(pos);
    if (!file->IsWritten()) continue;
    ++count;
    // Adds the same per-file sizes as GetDownloadSize, so the two totals can be compared for
    // progress.
    bytes = SaturatingAdd(bytes, file->GetDownloadSize());
  }
}

// Moves the position back one entry so that the file just handed out can be drawn again. In the
// list A, B, C, after B was returned the position is C and moves back to B; after C it is null and
// moves to the tail.
void CCheckerCore::GetPrevUpdateFile() {
  CSingleLock lock(&m_csEnum, TRUE);
  if (m_posEnum == nullptr) {
    m_posEnum = m_updateFiles.GetTailPosition();
    return;
  }
  // At the head there is no entry before: the position stays.
  POSITION previous = m_posEnum;
  m_updateFiles.GetPrev(previous);
  if (previous != nullptr) m_posEnum = previous;
}
