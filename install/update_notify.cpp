// The notification records and the queue's synchronous hand-off.
#include "install/update_notify.h"

#include <cstring>

namespace {

// Copies at most size - 1 bytes and never ends inside a UTF-8 sequence.
void CopyText(char* field, size_t size, LPCSTR text) {
  std::memset(field, 0, size);
  if (text == nullptr) return;
  size_t length = std::strlen(text);
  if (length > size - 1) {
    length = size - 1;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(field, text, length);
}

}  // namespace

void CUpdateNotify::Delete(CUpdateNotify* record) {
  if (record == nullptr) return;
  switch (record->m_dwType) {
    case UPDATE_NOTIFY_DOWNLOAD:
      delete static_cast<CUpdateNotifyPaths*>(record);
      break;
    case UPDATE_NOTIFY_DISK_SPACE:
      delete static_cast<CUpdateNotifyPair*>(record);
      break;
    default:
      delete static_cast<CUpdateNotifyText*>(record);
      break;
  }
}

CUpdateNotifyText::CUpdateNotifyText(DWORD type, DWORD param1, LPCSTR text, DWORD param2)
    : CUpdateNotify(type, param1), m_dwParam2(param2) {
  CopyText(m_szText, sizeof m_szText, text);
}

CUpdateNotifyItem::CUpdateNotifyItem() : m_qwRequired(0), m_qwFree(0) {
  std::memset(m_szText, 0, sizeof m_szText);
}

CUpdateNotifyItem::CUpdateNotifyItem(const CUpdateNotifyItem& other)
    : m_qwRequired(other.m_qwRequired), m_qwFree(other.m_qwFree) {
  std::memcpy(m_szText, other.m_szText, sizeof m_szText);
}

CUpdateNotifyPair::CUpdateNotifyPair(DWORD type, const CUpdateNotifyItem* item1, const CUpdateNotifyItem* item2)
    : CUpdateNotify(type, 0) {
  if (item1 != nullptr) m_item1 = *item1;
  if (item2 != nullptr) m_item2 = *item2;
}

CUpdateNotifyList::CUpdateNotifyList()
    : CTypedPtrList<CPtrList, CUpdateNotify*>(10), m_event(TRUE, TRUE) {}

CUpdateNotifyList::~CUpdateNotifyList() { DeleteAll(); }

BOOL CUpdateNotifyList::Add(CUpdateNotify* record) {
  // Checked before the lock as well: a worker released by Close must not block on a lock that the
  // user-interface thread may hold while it waits for the worker to end.
  if (m_closed.load()) {
    CUpdateNotify::Delete(record);
    return FALSE;
  }
  CUpdateNotifyLock lock;
  if (m_closed.load()) {
    CUpdateNotify::Delete(record);
    return FALSE;
  }
  AddTail(record);
  m_event.ResetEvent();
  return TRUE;
}

BOOL CUpdateNotifyList::Wait() { return m_event.Lock(INFINITE); }

BOOL CUpdateNotifyList::AddAndWait(CUpdateNotify* record) {
  if (!Add(record)) return FALSE;
  Wait();
  // A queue closed while the worker waited released it without an answer.
  return !m_closed.load();
}

void CUpdateNotifyList::DeleteAll() {
  CUpdateNotifyLock lock;
  while (!IsEmpty()) CUpdateNotify::Delete(RemoveHead());
  m_event.SetEvent();
}

BOOL CUpdateNotifyList::HasRecords() {
  CUpdateNotifyLock lock;
  return !IsEmpty();
}

void CUpdateNotifyList::Close() {
  CUpdateNotifyLock lock;
  m_closed.store(true);
  DeleteAll();
}
