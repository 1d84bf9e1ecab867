/*
 * Sends pointer and key events through the X server's XTest extension, so that windows receive
 * them as device input. The functions share one connection, opened on first use and kept for the
 * life of the process. Without it they return silently, so a test should ask Available() first.
 */
#include "present_gtk_xinput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace gtktest::xinput {
namespace {

// A connection of its own: what it sends is in the server's input queue once XSync returns.
Display* Connection() {
  // Initialised once, so a failed attempt is remembered and not repeated.
  static Display* display = [] {
    Display* d = XOpenDisplay(nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    if (d != nullptr && !XTestQueryExtension(d, &event, &error, &major, &minor)) {
      XCloseDisplay(d);
      d = nullptr;
    }
    return d;
  }();
  return display;
}

}  // namespace

bool Available() { return Connection() != nullptr; }

void MoveTo(int x, int y) {
  Display* d = Connection();
  if (d == nullptr) return;
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  XSync(d, False);
}

void Click(int x, int y) {
  Display* d = Connection();
  if (d == nullptr) return;
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
}

void PressKey(unsigned long keysym) {
  Display* d = Connection();
  if (d == nullptr) return;
  KeyCode code = XKeysymToKeycode(d, keysym);
  // Zero means that no key on the current keyboard mapping produces this keysym.
  if (code == 0) return;
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  XSync(d, False);
}

}  // namespace gtktest::xinput
