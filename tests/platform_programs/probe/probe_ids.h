// Ids and names of the probe, the small application that the whole-program tests run.
#pragma once

#include "platform/base/types.h"

namespace probe {

inline constexpr UINT kRowDialog = 102;
inline constexpr UINT kPortDialog = 137;
inline constexpr int kAsk = 1003;         // asks kQuitQuestion; Yes ends the program
inline constexpr int kPort = 1004;        // opens the port dialog
inline constexpr int kThrow = 1005;       // lets an exception escape the handler
inline constexpr int kWrongThread = 1006;  // touches the main window from another thread
inline constexpr int kPortField = 1010;
inline constexpr UINT kStartupFailed = 10000;
inline constexpr UINT kQuitQuestion = 12000;

inline constexpr const char kMutexName[] = "Probe Mutex";
inline constexpr const char kWindowClass[] = "Probe MainFrame";

}  // namespace probe
