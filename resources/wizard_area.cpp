// The wizard's button row, the header pane, the page titles and the wizard's own questions.
#include "resources/resource_area.h"

namespace resources {
namespace {

using plat::res::ControlClass;
using plat::res::DialogItem;
using plat::res::DialogTemplate;

constexpr DWORD kPush = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

// Buttons 1003 and 1006 have the same rectangle and both start visible, so the code has to hide
// one of them. Id 2 is IDCANCEL.
constexpr DialogItem kWizardItems[] = {
    {1002, ControlClass::Button, kPush, 0, "戻る(&<)", 9, 7, 50, 14, 0},
    {1003, ControlClass::Button, kPush, 0, "次へ(&>)", 60, 7, 50, 14, 0},
    {1006, ControlClass::Button, kPush, 0, "完了(&F)", 60, 7, 50, 14, 0},
    {2, ControlClass::Button, kPush, 0, "キャンセル", 114, 7, 50, 14, 0},
};

// The last field of the icon row, 128, is the id of the program icon in the application area.
// Texts 1004 and 1005 are empty until they are set for a page.
constexpr DialogItem kPaneItems[] = {
    {static_cast<UINT>(-1), ControlClass::Static, WS_CHILD | WS_VISIBLE | SS_ICON, 0, "", 7, 7, 20,
     21, 128},
    {1004, ControlClass::Static, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, "", 35, 7, 197, 8, 0},
    {1005, ControlClass::Static, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, "", 37, 19, 195, 8, 0},
};

// Dialog 102 appears as soon as it is created, while 136 stays hidden until shown. The width of
// 136, 239, equals that of the pages.
constexpr DialogTemplate kDialogs[] = {
    {102, WS_CHILD | WS_VISIBLE | DS_CONTROL | DS_SETFONT | DS_FIXEDSYS, 0, "", kDialogFace,
     kDialogPoints, 0, 0, 171, 29, kWizardItems},
    {136, kPageStyle, 0, "", kDialogFace, kDialogPoints, 0, 0, 239, 35, kPaneItems},
};

// Both captions, 5100 and 5101, keep the same access key, so the shortcut survives a change of
// caption. 5010 and 5014 are a single space, not empty text.
constexpr plat::res::StringEntry kStrings[] = {
    {5000, "「カルデナ Online HD」インストーラーへようこそ"},
    {5001, "ダウンロード先の選択"},
    {5002, "オプション選択"},
    {5003, "インストール"},
    {5004, "インストールの完了"},
    {5005, "インストーラーの完了"},
    {5007, "インストールタイプの選択"},
    {5010, " "},
    {5011, "インストールイメージを保存するフォルダを選択します"},
    {5012, "ご使用の環境に合わせてオプションを変更してください"},
    {5013, "インストールが終わるまで、しばらくお待ちください"},
    {5014, " "},
    {5016, "インストールのタイプを選択してください"},
    {5100, "次へ(&>)"},
    {5101, "開始(&>)"},
    {12000, "インストールをキャンセルしますか？"},
};

}  // namespace

ResourceArea WizardArea() { return {kStrings, kDialogs, {}}; }

}  // namespace resources
