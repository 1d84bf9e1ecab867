// Dialog 137: the proxy settings of the downloads.
#include "resources/resource_area.h"

namespace resources {
namespace {

using plat::res::ControlClass;
using plat::res::DialogItem;
using plat::res::DialogTemplate;

constexpr UINT kNoId = static_cast<UINT>(-1);
constexpr DWORD kText = WS_CHILD | WS_VISIBLE | SS_LEFT;
// Without ES_AUTOHSCROLL, typing would stop at the right edge of the box.
constexpr DWORD kEdit = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;

// The order of the rows matters: in a Win32 dialog it is the tab order, and the access key of a
// label moves to the next control that takes input, so each label stands just before its edit.
// WS_GROUP on 1010 opens the radio pair, and WS_GROUP on the address label closes it. ES_NUMBER
// admits only typed digits and checks no range, so 70000 can be entered as a port. Ids 1 and 2 are
// IDOK and IDCANCEL, which Enter and Esc stand for.
constexpr DialogItem kItems[] = {
    {1009, ControlClass::Button, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0,
     "ファイルのダウンロードにプロキシを使用(&P)", 7, 20, 148, 10, 0},
    {1010, ControlClass::Button, WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON,
     0, "InternetExplorerの設定を使用(&E)", 14, 39, 117, 10, 0},
    {1011, ControlClass::Button, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, 0,
     "プロキシ情報を設定(&R)", 14, 53, 90, 10, 0},
    {kNoId, ControlClass::Static, kText | WS_GROUP, 0, "ＩＰアドレス(&I)", 23, 72, 37, 8, 0},
    {1012, ControlClass::Edit, kEdit, 0, "", 64, 70, 60, 14, 0},
    {kNoId, ControlClass::Static, kText, 0, "ポート(&T)", 132, 72, 29, 8, 0},
    {1013, ControlClass::Edit, kEdit | ES_NUMBER, 0, "", 164, 70, 25, 14, 0},
    {kNoId, ControlClass::Static, kText, 0,
     "プロキシにユーザー名とパスワードが必要な場合は入力してください", 23, 92, 215, 8, 0},
    {kNoId, ControlClass::Static, kText, 0, "ユーザー名(&N):", 37, 108, 52, 8, 0},
    {1014, ControlClass::Edit, kEdit, 0, "", 91, 106, 80, 14, 0},
    {kNoId, ControlClass::Static, kText, 0, "パスワード(&W):", 37, 127, 51, 8, 0},
    {1015, ControlClass::Edit, kEdit | ES_PASSWORD, 0, "", 91, 125, 80, 14, 0},
    {1, ControlClass::Button, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, "決定", 133,
     164, 50, 14, 0},
    {2, ControlClass::Button, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, "中止", 187,
     164, 50, 14, 0},
};

// The buttons end at 164 + 14 = 178 of 185.
constexpr DialogTemplate kDialogs[] = {
    {137, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, "ダウンロード設定",
     kDialogFace, kDialogPoints, 0, 0, 245, 185, kItems},
};

}  // namespace

ResourceArea ProxyDialogArea() { return {{}, kDialogs, {}}; }

}  // namespace resources
