// Dialog windows from templates, the modal loop and the dialogs' built-in behaviour.
#pragma once

#include <string>

#include "platform/ui/window_model.h"

class CWnd;

namespace plat::ui {

// Who is giving input right now: "script" while a script step runs, else "user".
const char* InputSource();
class InputSourceScope {
 public:
  explicit InputSourceScope(const char* source);
  ~InputSourceScope();
  InputSourceScope(const InputSourceScope&) = delete;
  InputSourceScope& operator=(const InputSourceScope&) = delete;

 private:
  const char* previous_;
};

// The owner of a modal window: the top-level window of parent, else the thread's active one.
HWND ModalOwner(HWND parent);

// Creates the dialog of the template: WM_CREATE, the controls in template order with the dialog's
// font, WM_INITDIALOG, shown when the template (or modal) says so. Null with the last error set.
HWND CreateDialogWindow(CWnd* object, UINT templateId, HWND parentOrOwner, bool modal);

// Runs a modal window: owner disabled during the loop (and enabled again), the loop pumping
// everything; the result of EndDialog, or quitResult when WM_QUIT ends it (posted again). The
// presenter is told how it ended; the window is destroyed.
int RunModal(HWND hwnd, HWND owner, int quitResult);

// The default button of a dialog: its BS_DEFPUSHBUTTON child (or DM_SETDEFID), else IDOK.
int DefaultButtonId(HWND dialog);

bool DialogProc(Window& w, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result);

// Whether a modal window (dialog, message box, browser) is open.
bool ModalOpen();

// Names of results in the trace: "ok", "cancel", ... or the number.
std::string ResultName(int result);

}  // namespace plat::ui
