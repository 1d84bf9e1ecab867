// The numbers the HTTP memory and binary sessions are built around.
#pragma once

#include "platform/base/types.h"

// The memory session copies the body through a local block of this size.
inline constexpr UINT kMemorySessionReadBlock = 40960;
// The binary session reads up to this many bytes at a time.
inline constexpr UINT kBinarySessionReadSize = 102400;
// It posts its running total once more than this many bytes came since the last report.
inline constexpr DWORD kBinarySessionProgressStep = 4096;
// Its session receive time-out is lowered to this (and set to it when it cannot be read).
inline constexpr DWORD kBinarySessionReceiveTimeoutCapMs = 120000;
