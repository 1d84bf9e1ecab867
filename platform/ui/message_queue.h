// The message queue of the user-interface thread and its timers.
#pragma once

#include "platform/base/types.h"

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
typedef MSG* LPMSG;

typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

// Any thread: appends to the queue and never waits. FALSE with error 1400 for a null, destroyed or
// foreign window.
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
#define PostMessage PostMessageA
// User-interface thread, except on a null window (answers 0 anywhere).
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
#define SendMessage SendMessageA

// Retrieval: posted messages in order, WM_QUIT once, the earliest due timer; when nothing is due a
// blocking wait first lets the presenter show the changes and bring input. No filters.
BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT first, UINT last);
#define GetMessage GetMessageA
BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT remove);
#define PeekMessage PeekMessageA
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
#define DispatchMessage DispatchMessageA
void PostQuitMessage(int exitCode);

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

namespace plat::ui {

// Handles every posted message and due timer, then lets the presenter show the changes and bring
// input, until nothing is left; never blocks. A pending WM_QUIT is left in place (the changes are
// still shown, without input).
void PumpUntilIdle(bool withInput = true);

// Whether WM_QUIT waits, and its code.
bool QuitPending(int* code = nullptr);

// Posts a message that handling input makes; what it does is credited to that input ("script").
BOOL PostAsInput(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// Timers of a window end with it.
void KillTimersOf(HWND hwnd);

// Extra descriptors of the user-interface thread's wait (the foreign-window socket).
using WaitCallback = void (*)(int fd);
void AddWaitSource(int fd, WaitCallback onReady);
void RemoveWaitSource(int fd);

// Empties the queue, forgets WM_QUIT and every timer (test reset).
void ResetQueue();

}  // namespace plat::ui
