// Kernel handles. A HANDLE names a reference-counted kernel object with a kind; every module adds
// its own kinds by deriving from plat::KernelObject:
//
//   class FileObject : public plat::KernelObject {
//    public:
//     FileObject() : KernelObject(plat::HandleKind::File) {}
//     BOOL Close() override;            // CloseHandle of its handle
//   };
//   HANDLE h = plat::NewHandle(std::make_shared<FileObject>(...));
//   auto file = plat::HandleObjectAs<FileObject>(h, plat::HandleKind::File);   // null: error 6
//
// CloseHandle dispatches to Close(); WaitForSingleObject to Wait(); ResumeThread,
// SetThreadPriority and GetThreadPriority to Resume(), SetPriority(), GetPriority(), so that a
// process's primary-thread handle can answer them as well as a thread of ours.
#pragma once

#include <memory>

#include "platform/base/lasterror.h"
#include "platform/base/types.h"

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define STILL_ACTIVE 259u

#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

namespace plat {

enum class HandleKind { Thread, Event, Mutex, Process, File, Find };

class KernelObject {
 public:
  explicit KernelObject(HandleKind kind) noexcept : kind_(kind) {}
  virtual ~KernelObject() = default;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;

  HandleKind Kind() const noexcept { return kind_; }

  // Called once when a handle of this object is closed; the object itself lives on while others
  // hold it. FALSE with the last error set reports a failed close.
  virtual BOOL Close() { return TRUE; }
  // WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED (last error set); the default cannot be waited on.
  virtual DWORD Wait(DWORD milliseconds);
  // The previous suspend count, or (DWORD)-1 with the last error set.
  virtual DWORD Resume();
  virtual BOOL SetPriority(int priority);
  virtual int GetPriority();  // THREAD_PRIORITY_ERROR_RETURN with the last error set

 private:
  HandleKind kind_;
};

void SetInvalidHandleError() noexcept;

// A new handle holding one reference to the object. Handle values are never reused in a run.
HANDLE NewHandle(std::shared_ptr<KernelObject> object);
// The object of a live handle, else null with error 6.
std::shared_ptr<KernelObject> HandleObject(HANDLE handle);

template <class T>
std::shared_ptr<T> HandleObjectAs(HANDLE handle, HandleKind kind) {
  std::shared_ptr<KernelObject> object = HandleObject(handle);
  if (object == nullptr) return nullptr;
  if (object->Kind() != kind) {
    SetInvalidHandleError();
    return nullptr;
  }
  return std::static_pointer_cast<T>(object);
}

// The number of live handles (tests check that nothing leaks).
std::size_t LiveHandleCount();

}  // namespace plat

// Removes the handle and calls its object's Close(). FALSE with error 6 for an unknown handle.
BOOL CloseHandle(HANDLE handle);
// Pseudo handles, valid only in the calling process or thread; closing them does nothing.
HANDLE GetCurrentProcess() noexcept;
HANDLE GetCurrentThread() noexcept;
