// Umbrella of shell/: process starts, command lines and shell opens (COM and shortcuts come later).
#pragma once

#include "platform/shell/command_line.h"
#include "platform/shell/process.h"
#include "platform/shell/shell_execute.h"
