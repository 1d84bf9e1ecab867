// Worker threads whose owner waits for them before it goes: started suspended, so that automatic
// deletion is off before the procedure can run, and ended by a wait without time-out.
#pragma once

#include "platform/framework.h"

// The running thread's object, or null when the thread could not be made.
CWinThread* BeginOwnedThread(AFX_THREADPROC procedure, LPVOID parameter);

// Waits for the thread to end, deletes its object and clears the pointer; null is accepted.
void EndOwnedThread(CWinThread*& thread);
