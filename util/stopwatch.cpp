/*
 * Measures time by differences of GetTickCount, for busy waits and for a stopwatch that adds up
 * spans while it runs.
 */
#include "util/stopwatch.h"

DWORD GetTickDiff(DWORD earlier, DWORD later) {
  if (later >= earlier) return later - earlier;
  // From 0xFFFFFFF0 to 0x10 this gives 15 + 16 = 31.
  return 0xFFFFFFFFu - earlier + later;
}

DWORD WaitMilliseconds(DWORD n) {
  const DWORD start = GetTickCount();
  DWORD passed = 0;
  while ((passed = GetTickDiff(start, GetTickCount())) < n) {
  }
  return passed;
}

DWORD WaitSeconds(DWORD n) {
  const DWORD start = GetTickCount();
  DWORD seconds = 0;
  while ((seconds = GetTickDiff(start, GetTickCount()) / 1000) < n) {
  }
  return seconds;
}

void CStopwatch::Start() {
  m_bRunning = TRUE;
  m_dwLastTick = GetTickCount();
}

void CStopwatch::Stop() { m_bRunning = FALSE; }

void CStopwatch::Restart() {
  m_dwLastTick = GetTickCount();
  m_dwElapsed = 0;
}

DWORD CStopwatch::GetElapsedMs() {
  if (m_bRunning) {
    const DWORD now = GetTickCount();
    // Each reading adds the span since the last tick and moves that tick to now, so no span is
    // counted twice.
    m_dwElapsed += GetTickDiff(m_dwLastTick, now);
    m_dwLastTick = now;
  }
  return m_dwElapsed;
}

DWORD CStopwatch::GetElapsedSeconds() { return GetElapsedMs() / 1000; }
