// The fonts the window's texts are drawn in. The templates name Windows faces and sizes for which
// the controls' rectangles were made; each face is shown in the closest free faces that fontconfig
// knows, at the size at which such a face has the layer's dialog base units.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

namespace plat::gtk {

struct ShownFont {
  std::vector<std::string> families;  // the best match first
  double pixels = 0;                  // the em size
  bool bold = false;
};

// The font of a model font (null: the one of message boxes and of the layer's own windows).
// Needs GTK started: the size is fitted to the face that fontconfig picks.
ShownFont FontFor(HFONT font);
// The same as the declarations of a style sheet rule: "font-family: ...; font-size: ...px; ...".
std::string FontDeclarations(const ShownFont& font);

}  // namespace plat::gtk
