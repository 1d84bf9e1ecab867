// The handle table: never-reused handle values mapped to shared kernel objects.
#include "platform/base/handles.h"

#include <mutex>
#include <unordered_map>

#include "platform/base/lasterror.h"

namespace {

// A map under a mutex ties each handle value to a shared KernelObject. NewHandle enters an object
// under the next value, HandleObject hands out a further reference, and CloseHandle removes the
// entry before it calls the object's Close(). An object can therefore outlive its handle while a
// caller still uses it. The base class versions of Wait, Resume and the priority methods fail with
// an invalid-handle error, so a kind supports just those it overrides.
constexpr std::intptr_t kCurrentProcess = -1;
constexpr std::intptr_t kCurrentThread = -2;

struct Table {
  std::mutex mutex;
  std::uintptr_t next = 0x100;
  std::unordered_map<std::uintptr_t, std::shared_ptr<plat::KernelObject>> objects;
};

Table& TheTable() {
  static Table* table = new Table;  // handles may be closed by destructors of globals
  return *table;
}

}  // namespace

namespace plat {

DWORD KernelObject::Wait(DWORD) {
  SetLastError(ERROR_INVALID_HANDLE);
  return WAIT_FAILED;
}

DWORD KernelObject::Resume() {
  SetLastError(ERROR_INVALID_HANDLE);
  return static_cast<DWORD>(-1);
}

BOOL KernelObject::SetPriority(int) {
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

int KernelObject::GetPriority() {
  SetLastError(ERROR_INVALID_HANDLE);
  return THREAD_PRIORITY_ERROR_RETURN;
}

void SetInvalidHandleError() noexcept { SetLastError(ERROR_INVALID_HANDLE); }

HANDLE NewHandle(std::shared_ptr<KernelObject> object) {
  if (object == nullptr) return nullptr;
  Table& t = TheTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  std::uintptr_t value = t.next;
  // Values run 0x100, 0x104, 0x108 and so on; closing a handle does not move the counter back, so
  // a stale handle cannot name a newer object.
  t.next += 4;
  t.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> HandleObject(HANDLE handle) {
  Table& t = TheTable();
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    // The reference is copied while the lock is held, so a CloseHandle on another thread cannot
    // destroy the object under the caller.
    if (it != t.objects.end()) return it->second;
  }
  SetInvalidHandleError();
  return nullptr;
}

std::size_t LiveHandleCount() {
  Table& t = TheTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.objects.size();
}

}  // namespace plat

BOOL CloseHandle(HANDLE handle) {
  if (reinterpret_cast<std::intptr_t>(handle) == kCurrentThread) return TRUE;
  std::shared_ptr<plat::KernelObject> object;
  {
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == t.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // Taking over the table's reference keeps the object alive past the erase, until Close() has
    // returned.
    object = std::move(it->second);
    t.objects.erase(it);
  }
  return object->Close();  // outside the table's lock: a close may take time or close others
}

HANDLE GetCurrentProcess() noexcept { return reinterpret_cast<HANDLE>(kCurrentProcess); }
HANDLE GetCurrentThread() noexcept { return reinterpret_cast<HANDLE>(kCurrentThread); }
