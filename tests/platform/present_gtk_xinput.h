// A person's pointer and keyboard under Xvfb: real input events through the X server's test
// extension, in screen pixels. Kept apart from the layer's headers (X11's names clash with them).
#pragma once

namespace gtktest::xinput {

// False when the display cannot be opened or has no test extension.
bool Available();
void MoveTo(int x, int y);
// Moves there, presses and releases the first button.
void Click(int x, int y);
// Presses and releases the key of an X keysym (GDK's key values are the same numbers).
void PressKey(unsigned long keysym);

}  // namespace gtktest::xinput
