// The install worker's notification queue: records from the worker to the user-interface thread, each
// handed over synchronously (the worker appends one and waits until the page has served and deleted
// every queued record).
#pragma once

#include <atomic>

#include "platform/framework.h"

// Guards every CUpdateNotifyList; one of the process-wide objects of the application (app/).
extern CCriticalSection g_csUpdateNotifyList;

// The kinds of the worker's final result (the low word of its message's wParam).
enum : WORD { CHECKER_RESULT_SUCCESS = 0, CHECKER_RESULT_ERROR = 1, CHECKER_RESULT_CONNECT_FAILED = 2 };

// Record types.
enum : DWORD {
  UPDATE_NOTIFY_FILE_INFO = 1,        // fetch the file information; answer 0 or a code
  UPDATE_NOTIFY_CHECK_STEP = 2,       // param 0 begin, 1 end of the installed-file check
  UPDATE_NOTIFY_CHECKING_FILE = 3,
  UPDATE_NOTIFY_CHECK_ERROR = 4,
  UPDATE_NOTIFY_INSTALL_STEP = 5,     // param 0 begin, 1 end of the install
  UPDATE_NOTIFY_INSTALLING_FILE = 6,
  UPDATE_NOTIFY_STEP_TEXT_CHECK = 7,
  UPDATE_NOTIFY_STEP_TEXT_SPACE = 8,
  UPDATE_NOTIFY_DISK_SPACE = 9,       // CUpdateNotifyPair
  UPDATE_NOTIFY_DOWNLOAD = 10,        // CUpdateNotifyPaths; answer: the download runs' code
  UPDATE_NOTIFY_BUILD_PROGRESS = 11,
  UPDATE_NOTIFY_UPDATE_ERROR = 12,
  UPDATE_NOTIFY_ARCHIVE_STEP = 13,    // param: file count at the begin, 0 at the end
  UPDATE_NOTIFY_ARCHIVE_FILE = 14,    // text: the file's name, param: its index
  UPDATE_NOTIFY_VERSION_INFO = 15,
  UPDATE_NOTIFY_REGISTER_GAME = 16,
};

constexpr int kUpdateNotifyTextSize = 260;
constexpr int kUpdateNotifyItemTextSize = 256;

// The header every record begins with. Records have no virtual operations; the queue deletes each
// through CUpdateNotify::Delete, which knows the layout from the type.
struct CUpdateNotify {
  DWORD m_dwType;
  DWORD m_dwParam;

  static void Delete(CUpdateNotify* record);

 protected:
  CUpdateNotify(DWORD type, DWORD param) : m_dwType(type), m_dwParam(param) {}
};

// Every type except 9 and 10.
struct CUpdateNotifyText : CUpdateNotify {
  char m_szText[kUpdateNotifyTextSize];
  DWORD m_dwParam2;

  // A text longer than the field is cut to 259 bytes, on a character boundary.
  CUpdateNotifyText(DWORD type, DWORD param1, LPCSTR text, DWORD param2);
};

// Type 10: the pointers point into the worker's own strings, unchanged while the worker waits.
struct CUpdateNotifyPaths : CUpdateNotify {
  LPCSTR m_pszUrlPath;
  LPCSTR m_pszDownloadFolder;

  CUpdateNotifyPaths(DWORD type, LPCSTR urlPath, LPCSTR downloadFolder)
      : CUpdateNotify(type, 0), m_pszUrlPath(urlPath), m_pszDownloadFolder(downloadFolder) {}
};

// One drive of the disk-space question; an empty text means the item is absent.
struct CUpdateNotifyItem {
  char m_szText[kUpdateNotifyItemTextSize];
  ULONGLONG m_qwRequired;
  ULONGLONG m_qwFree;

  CUpdateNotifyItem();
  CUpdateNotifyItem(const CUpdateNotifyItem& other);
  CUpdateNotifyItem& operator=(const CUpdateNotifyItem& other) = default;
};

// Type 9: item 1 the install drive, item 2 the download drive.
struct CUpdateNotifyPair : CUpdateNotify {
  CUpdateNotifyItem m_item1;
  CUpdateNotifyItem m_item2;

  CUpdateNotifyPair(DWORD type, const CUpdateNotifyItem* item1, const CUpdateNotifyItem* item2);
};

// Scoped hold of g_csUpdateNotifyList.
class CUpdateNotifyLock {
 public:
  CUpdateNotifyLock() { g_csUpdateNotifyList.Lock(); }
  ~CUpdateNotifyLock() { g_csUpdateNotifyList.Unlock(); }
  CUpdateNotifyLock(const CUpdateNotifyLock&) = delete;
  CUpdateNotifyLock& operator=(const CUpdateNotifyLock&) = delete;
};

// The queue. Its event (manual reset, initially set) is reset by every append and set once the page
// has deleted every record.
class CUpdateNotifyList : public CTypedPtrList<CPtrList, CUpdateNotify*> {
 public:
  CUpdateNotifyList();
  ~CUpdateNotifyList();
  CUpdateNotifyList(const CUpdateNotifyList&) = delete;
  CUpdateNotifyList& operator=(const CUpdateNotifyList&) = delete;

  // Appends the record and resets the event. FALSE after Close: the record is deleted, not queued.
  BOOL Add(CUpdateNotify* record);
  // Waits on the event without a time-out.
  BOOL Wait();
  BOOL AddAndWait(CUpdateNotify* record);
  // Deletes every record and sets the event, also when the queue was empty.
  void DeleteAll();
  BOOL HasRecords();
  // Refuses every later record and releases a waiting worker; the worker object is going away.
  void Close();
  BOOL IsClosed() const { return m_closed.load(); }

 private:
  CEvent m_event;
  std::atomic<bool> m_closed{false};
};
