#include "util/idle_message_loop.h"

namespace {

HWND MainWindowOf(CWinApp* thread) {
  CWnd* main = thread->GetMainWnd();
  return main == nullptr ? nullptr : main->GetSafeHwnd();
}

}  // namespace

CIdleMessageLoop::CIdleMessageLoop(CWinApp* pThread)
    : m_pThread(pThread != nullptr ? pThread : AfxGetApp()), m_bIdle(TRUE), m_lIdleCount(0) {}

CIdleMessageLoop::~CIdleMessageLoop() = default;

void CIdleMessageLoop::ResetIdle() {
  m_bIdle = TRUE;
  m_lIdleCount = 0;
}

BOOL CIdleMessageLoop::Run(int timeout) {
  BOOL quit = FALSE;
  MSG peek;
  while (m_bIdle && !::PeekMessage(&peek, nullptr, 0, 0, PM_NOREMOVE)) {
    if (!m_pThread->OnIdle(m_lIdleCount++)) m_bIdle = FALSE;
  }

  const bool timed = timeout != -1;
  if (timed) {
    if (HWND main = MainWindowOf(m_pThread)) ::SetTimer(main, kIdleLoopWakeTimer, static_cast<UINT>(timeout), nullptr);
  }

  do {
    if (!m_pThread->PumpMessage()) {
      // The loop outside must still see the quit message, with the code it came with.
      ::PostQuitMessage(static_cast<int>(m_pThread->m_msgCur.wParam));
      quit = TRUE;
      break;
    }
    if (m_pThread->IsIdleMessage(&m_pThread->m_msgCur)) ResetIdle();
  } while (::PeekMessage(&peek, nullptr, 0, 0, PM_NOREMOVE));

  // Asked again: the main window may have gone during the pass.
  if (timed) {
    if (HWND main = MainWindowOf(m_pThread)) ::KillTimer(main, kIdleLoopWakeTimer);
  }
  return quit;
}
