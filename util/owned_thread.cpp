/*
 * Pairs a thread's start with a blocking end, keeping its object and handle valid in between.
 */
#include "util/owned_thread.h"

CWinThread* BeginOwnedThread(AFX_THREADPROC procedure, LPVOID parameter) {
  CWinThread* thread = AfxBeginThread(procedure, parameter, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  if (thread == nullptr) return nullptr;
  thread->m_bAutoDelete = FALSE;
  thread->ResumeThread();
  return thread;
}

void EndOwnedThread(CWinThread*& thread) {
  if (thread == nullptr) return;
  // Blocks until the procedure returns, so any signal it needs to finish must come first.
  WaitForSingleObject(thread->m_hThread, INFINITE);
  delete thread;
  thread = nullptr;
}
