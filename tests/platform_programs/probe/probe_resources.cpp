// The probe's resources: its name, a start-up failure text, a question, the button row and a modal
// dialog with a port field.
#include "platform/framework.h"
#include "probe/probe_ids.h"

namespace {

using plat::res::ControlClass;
using plat::res::DialogItem;
using plat::res::DialogTemplate;

// Describes the two dialogs and the strings as constant tables: control lists feed the dialog
// templates, and these and the strings are gathered in one resource set. The set is handed to a
// registration object built during static initialisation, so no call from the program is needed
// here.
constexpr DWORD kPush = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kEdit = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;

constexpr DialogItem kRowItems[] = {
    {probe::kAsk, ControlClass::Button, kPush, 0, "Ask", 7, 7, 50, 14, 0},
    {probe::kPort, ControlClass::Button, kPush, 0, "Port", 60, 7, 50, 14, 0},
    {probe::kThrow, ControlClass::Button, kPush, 0, "Throw", 7, 25, 50, 14, 0},
    {probe::kWrongThread, ControlClass::Button, kPush, 0, "Thread", 60, 25, 50, 14, 0},
    {IDCANCEL, ControlClass::Button, kPush, 0, "Cancel", 114, 7, 50, 14, 0},
};

// The label has id -1 because no code looks it up. ES_NUMBER keeps out non-digits but not 70000,
// so the range is still checked in the dialog's data exchange.
constexpr DialogItem kPortItems[] = {
    {static_cast<UINT>(-1), ControlClass::Static, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, "Port", 7, 9, 30, 8, 0},
    {probe::kPortField, ControlClass::Edit, kEdit | ES_NUMBER, 0, "", 40, 7, 40, 14, 0},
    {IDOK, ControlClass::Button, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, "OK", 7, 30, 50, 14, 0},
    {IDCANCEL, ControlClass::Button, kPush, 0, "Cancel", 60, 30, 50, 14, 0},
};

// The row is a WS_CHILD dialog because it lives inside the frame; the port dialog is a popup with
// its own caption.
constexpr DialogTemplate kDialogs[] = {
    {probe::kRowDialog, WS_CHILD | WS_VISIBLE | DS_CONTROL | DS_SETFONT, 0, "", "Face", 9, 0, 0, 171, 45,
     kRowItems},
    {probe::kPortDialog, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, "Port", "Face", 9, 0,
     0, 120, 50, kPortItems},
};

constexpr plat::res::StringEntry kStrings[] = {
    {57344, "Probe"},
    {probe::kStartupFailed, "start-up failed"},
    {probe::kQuitQuestion, "Quit?"},
};

// Defined before kRegistration, which takes it while being constructed.
const plat::res::ResourceSet kSet{kStrings, kDialogs, {}};
const plat::res::Registration kRegistration(kSet);

}  // namespace
