// Umbrella of present/: the presenter interface, the trace presenter, scripted input, the input
// functions, the event hook and what drawing presenters paint.
#pragma once

#include "platform/present/events.h"
#include "platform/present/input.h"
#include "platform/present/paint_window.h"
#include "platform/present/presenter.h"
#include "platform/present/script.h"
#include "platform/present/trace_presenter.h"
