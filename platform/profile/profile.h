// Umbrella of profile/: the settings-file calls, the Reg* calls and the framework's profile.
#pragma once

#include "platform/profile/app_profile.h"
#include "platform/profile/ini_calls.h"
#include "platform/profile/registry_calls.h"
