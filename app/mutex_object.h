// Holder of the single-instance mutex handle for the lifetime of the application object.
#pragma once

#include "platform/win32.h"

class CMutexObject {
 public:
  CMutexObject() = default;
  virtual ~CMutexObject();
  CMutexObject(const CMutexObject&) = delete;
  CMutexObject& operator=(const CMutexObject&) = delete;

  bool Create(LPCSTR name);
  void Close();
  HANDLE GetHandle() const { return m_hMutex; }

 private:
  HANDLE m_hMutex = nullptr;
};
