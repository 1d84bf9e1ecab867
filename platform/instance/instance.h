// Umbrella of instance/: named mutexes and windows of other processes.
#pragma once

#include "platform/instance/foreign.h"
#include "platform/instance/mutex.h"
