// WaitForSingleObject dispatches to the kernel object of the handle.
#include "platform/thread/wait.h"

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  std::shared_ptr<plat::KernelObject> object = plat::HandleObject(handle);
  if (object == nullptr) return WAIT_FAILED;
  return object->Wait(milliseconds);
}
