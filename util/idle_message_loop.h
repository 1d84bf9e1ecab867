// One pass of a nested message loop for the user-interface thread's waits: idle work first, then
// every waiting message, ending at the latest when its wake-up timer fires.
#pragma once

#include "platform/framework.h"

// Set on the thread's main window for the length of a pass with a time-out.
constexpr UINT_PTR kIdleLoopWakeTimer = 19990607;

class CIdleMessageLoop {
 public:
  // The messages of the given thread are pumped; the application's when none is given.
  explicit CIdleMessageLoop(CWinApp* pThread = nullptr);
  virtual ~CIdleMessageLoop();
  CIdleMessageLoop(const CIdleMessageLoop&) = delete;
  CIdleMessageLoop& operator=(const CIdleMessageLoop&) = delete;

  // Dispatches at least one message and all that wait; with a time-out (-1 for none) the pass ends
  // at the latest that many milliseconds after it began to wait. TRUE when the quit message came,
  // which is then posted again for the loop outside.
  BOOL Run(int timeout);
  // The next pass does idle work again.
  void ResetIdle();

 private:
  CWinApp* m_pThread;
  BOOL m_bIdle;
  LONG m_lIdleCount;
};
