// Synchronisation objects: CCriticalSection (re-entrant, as Win32's), CEvent, CSingleLock.
// All may be constructed before main (g_csUpdateNotifyList is).
#pragma once

#include <mutex>

#include "platform/base/handles.h"
#include "platform/base/object.h"
#include "platform/base/types.h"

class CSyncObject : public CObject {
  DECLARE_DYNAMIC(CSyncObject)
 public:
  explicit CSyncObject(LPCSTR name = nullptr) noexcept;
  ~CSyncObject() override;
  CSyncObject(const CSyncObject&) = delete;
  CSyncObject& operator=(const CSyncObject&) = delete;

  virtual BOOL Lock(DWORD timeout = INFINITE) = 0;
  virtual BOOL Unlock() = 0;
  operator HANDLE() const noexcept { return m_hObject; }

  HANDLE m_hObject = nullptr;  // the kernel handle, where the object has one
};

class CCriticalSection : public CSyncObject {
  DECLARE_DYNAMIC(CCriticalSection)
 public:
  CCriticalSection() noexcept = default;
  // The time-out is ignored, as the framework ignores it: a critical section always waits.
  BOOL Lock(DWORD timeout = INFINITE) override;
  BOOL Unlock() override;

 private:
  std::recursive_mutex mutex_;
};

class CEvent : public CSyncObject {
  DECLARE_DYNAMIC(CEvent)
 public:
  // Named events are not offered (a fatal layer error).
  explicit CEvent(BOOL initiallyOwn = FALSE, BOOL manualReset = FALSE, LPCSTR name = nullptr,
                  LPSECURITY_ATTRIBUTES security = nullptr);
  ~CEvent() override;

  BOOL SetEvent();
  BOOL ResetEvent();
  // TRUE when signalled within the time-out (layer clock); never pumps messages.
  BOOL Lock(DWORD timeout = INFINITE) override;
  BOOL Unlock() override { return TRUE; }
};

// Event calls on an event handle (CEvent::m_hObject).
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

class CSingleLock {
 public:
  explicit CSingleLock(CSyncObject* object, BOOL initialLock = FALSE);
  ~CSingleLock();  // unlocks when locked
  CSingleLock(const CSingleLock&) = delete;
  CSingleLock& operator=(const CSingleLock&) = delete;

  BOOL Lock(DWORD timeout = INFINITE);
  BOOL Unlock();
  BOOL IsLocked() const noexcept { return m_bAcquired; }

 private:
  CSyncObject* m_pObject;
  BOOL m_bAcquired = FALSE;
};
