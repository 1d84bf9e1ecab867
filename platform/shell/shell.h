// Umbrella of shell/: process starts and command lines (shell execute, COM and shortcuts come later).
#pragma once

#include "platform/shell/command_line.h"
#include "platform/shell/process.h"
