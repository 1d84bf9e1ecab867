// Umbrella of gdi/: fonts, brushes, colours and the recording device context.
#pragma once

#include "platform/gdi/brush.h"
#include "platform/gdi/colors.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"
