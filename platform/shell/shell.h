// Umbrella of shell/: process starts and command lines, shell opens, COM basics, shell links as
// desktop entries and the built-in Game Explorer helper.
#pragma once

#include "platform/shell/com.h"
#include "platform/shell/command_line.h"
#include "platform/shell/game_explorer.h"
#include "platform/shell/process.h"
#include "platform/shell/shell_execute.h"
#include "platform/shell/shell_link.h"
