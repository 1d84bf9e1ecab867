// The program's general utilities: layout, units, number texts, random numbers, exact path names,
// text cutting and wrapping, tiling and dither brushes.
#pragma once

#include "util/drawing.h"
#include "util/exact_path.h"
#include "util/layout.h"
#include "util/number_text.h"
#include "util/text_cut.h"
#include "util/text_wrap.h"
#include "util/tick_random.h"
#include "util/units.h"
