// Umbrella of thread/: worker threads, synchronisation objects, waits, interlocked calls.
#pragma once

#include "platform/thread/interlocked.h"
#include "platform/thread/signal.h"
#include "platform/thread/sync.h"
#include "platform/thread/wait.h"
#include "platform/thread/winthread.h"
