// Umbrella of os/: GetVersionExA and the WMI-like query over the OS profile.
#pragma once

#include "platform/os/version.h"
#include "platform/os/wmi.h"
