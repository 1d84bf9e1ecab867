/*
 * Creates the named mutex without owning it and closes the handle at most once.
 */
#include "app/mutex_object.h"

CMutexObject::~CMutexObject() { Close(); }

bool CMutexObject::Create(LPCSTR name) {
  m_hMutex = CreateMutexA(nullptr, FALSE, name);
  return m_hMutex != nullptr;
}

void CMutexObject::Close() {
  if (m_hMutex != nullptr) {
    CloseHandle(m_hMutex);
    m_hMutex = nullptr;
  }
}
