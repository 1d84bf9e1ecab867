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
// A file is written under a working name beside it and renamed once it is complete. The working
// name is the file's own name (cut to fit), this mark, a hash of the whole name and the suffix.
// No listed name holds the mark (packed::IsSafeRelativeName refuses it), so no working file is
// ever a listed file.
inline constexpr char kDownloadWorkingMark = '|';
inline constexpr char kDownloadTempSuffix[] = ".dlpart";
// The longest name of one folder entry, in bytes, that the file systems allow.
inline constexpr int kMostNameComponentBytes = 255;
