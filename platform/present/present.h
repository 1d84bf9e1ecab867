// Umbrella of present/: the presenter interface, the trace presenter, scripted input, the input
// functions and the event hook.
#pragma once

#include "platform/present/events.h"
#include "platform/present/input.h"
#include "platform/present/presenter.h"
#include "platform/present/script.h"
#include "platform/present/trace_presenter.h"
