// Waiting on kernel handles (threads, events; other modules' kinds that override Wait).
#pragma once

#include "platform/base/handles.h"
#include "platform/base/types.h"

// WAIT_OBJECT_0 when signalled, WAIT_TIMEOUT after ms of layer time, WAIT_FAILED (error 6) for a
// handle that cannot be waited on. Never pumps messages.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
