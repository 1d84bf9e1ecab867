// Millisecond stopwatch and tick differences over the system's 32-bit tick count, which wraps to 0
// after 2^32 ms.
#pragma once

#include "platform/win32.h"

// The milliseconds from one tick count to a later one. Across the wrap the result is one less than
// the difference modulo 2^32 (0xFFFFFFFF - earlier + later), as the waits have always measured it.
DWORD GetTickDiff(DWORD earlier, DWORD later);

// Busy waits: read the tick count until n milliseconds (or seconds) have passed; neither sleeps nor
// handles messages. Each answers what it measured.
DWORD WaitMilliseconds(DWORD n);
DWORD WaitSeconds(DWORD n);

struct CStopwatch {
  BOOL m_bRunning = FALSE;
  DWORD m_dwLastTick = 0;
  DWORD m_dwElapsed = 0;

  // Counts from now on; the elapsed time so far is kept.
  void Start();
  void Stop();
  // Elapsed 0 from now; running or not stays as it was.
  void Restart();
  DWORD GetElapsedMs();
  DWORD GetElapsedSeconds();
  BOOL IsRunning() const { return m_bRunning; }
};
