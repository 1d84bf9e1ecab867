// Umbrella of res/: resource types and look-up, the framework's own strings.
#pragma once

#include "platform/res/framework_strings.h"
#include "platform/res/resources.h"
