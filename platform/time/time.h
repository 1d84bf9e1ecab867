// Umbrella of time/: the one clock, file times and CTime.
#pragma once

#include "platform/time/clock.h"
#include "platform/time/ctime.h"
#include "platform/time/filetime.h"
