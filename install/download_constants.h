// The numbers the download manager and its jobs are built around.
#pragma once

#include "platform/base/types.h"

// Files fetched at the same time, one job each.
inline constexpr int kDownloadJobSlots = 5;
// The manager's wait between its cycles, ended early by a job that ends.
inline constexpr DWORD kManagerCycleWaitMs = 1;
// The manager's session receive time-out is lowered to this (and set to it when it cannot be read).
inline constexpr DWORD kManagerReceiveTimeoutCapMs = 30000;
// Each part's request: receive and send time-outs.
inline constexpr DWORD kPartRequestTimeoutMs = 30000;
// A part's request is sent at most this many times while the send fails.
inline constexpr int kPartSendAttempts = 6;
// One read buffer of this size per job (and for the single-connection download).
inline constexpr UINT kDownloadReadBufferSize = 102400;
// A file is written under its own name with this suffix and renamed once it is complete.
inline constexpr char kDownloadTempSuffix[] = ".dlpart";
