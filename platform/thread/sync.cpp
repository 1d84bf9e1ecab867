// Critical sections, events and the single lock.
#include "platform/thread/sync.h"

#include <memory>

#include "platform/base/fatal.h"
#include "platform/base/lasterror.h"
#include "platform/thread/signal.h"

IMPLEMENT_DYNAMIC(CSyncObject, CObject)
IMPLEMENT_DYNAMIC(CCriticalSection, CSyncObject)
IMPLEMENT_DYNAMIC(CEvent, CSyncObject)

namespace {

// The kernel object behind an event handle; its Wait override is what WaitForSingleObject reaches.
class EventObject : public plat::KernelObject {
 public:
  EventObject(bool manualReset, bool initiallySet) noexcept
      : KernelObject(plat::HandleKind::Event), signal(manualReset, initiallySet) {}
  DWORD Wait(DWORD ms) override { return signal.Wait(ms) ? WAIT_OBJECT_0 : WAIT_TIMEOUT; }
  plat::Signal signal;
};

// The shared pointer keeps the event alive through a wait even if another thread closes the handle
// meanwhile.
std::shared_ptr<EventObject> EventOf(HANDLE event) {
  return plat::HandleObjectAs<EventObject>(event, plat::HandleKind::Event);
}

}  // namespace

CSyncObject::CSyncObject(LPCSTR) noexcept {}

// Closes the handle for derived classes too, so they must not close it themselves.
CSyncObject::~CSyncObject() {
  if (m_hObject != nullptr) CloseHandle(m_hObject);
}

// The owning thread may lock again without blocking, but each Lock needs its own Unlock on that
// thread.
BOOL CCriticalSection::Lock(DWORD) {
  mutex_.lock();
  return TRUE;
}

BOOL CCriticalSection::Unlock() {
  mutex_.unlock();
  return TRUE;
}

CEvent::CEvent(BOOL initiallyOwn, BOOL manualReset, LPCSTR name, LPSECURITY_ATTRIBUTES) {
  if (name != nullptr) plat::FatalError("CEvent: named events are not supported");
  // With initiallyOwn non-zero the event starts set, so a first Lock returns at once.
  m_hObject = plat::NewHandle(std::make_shared<EventObject>(manualReset != FALSE, initiallyOwn != FALSE));
}

CEvent::~CEvent() = default;

BOOL CEvent::SetEvent() { return ::SetEvent(m_hObject); }
BOOL CEvent::ResetEvent() { return ::ResetEvent(m_hObject); }

// FALSE means either a time-out or a handle without an event. Success on an auto-reset event
// consumes the signal, and Unlock does not set it again.
BOOL CEvent::Lock(DWORD timeout) {
  std::shared_ptr<EventObject> event = EventOf(m_hObject);
  return event != nullptr && event->signal.Wait(timeout) ? TRUE : FALSE;
}

BOOL SetEvent(HANDLE event) {
  std::shared_ptr<EventObject> object = EventOf(event);
  if (object == nullptr) return FALSE;
  object->signal.Set();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  std::shared_ptr<EventObject> object = EventOf(event);
  if (object == nullptr) return FALSE;
  object->signal.Reset();
  return TRUE;
}

// Keeps a plain pointer, so the object must outlive this lock.
CSingleLock::CSingleLock(CSyncObject* object, BOOL initialLock) : m_pObject(object) {
  if (object == nullptr) plat::FatalError("CSingleLock without an object");
  if (initialLock) Lock();
}

CSingleLock::~CSingleLock() { Unlock(); }

// A repeated Lock while held does not reach the object, so a single Unlock releases it, even for a
// re-entrant critical section.
BOOL CSingleLock::Lock(DWORD timeout) {
  if (!m_bAcquired) m_bAcquired = m_pObject->Lock(timeout);
  return m_bAcquired;
}

// Also TRUE when nothing was held, which lets the destructor call it unconditionally.
BOOL CSingleLock::Unlock() {
  if (m_bAcquired) m_bAcquired = !m_pObject->Unlock();
  return !m_bAcquired;
}
