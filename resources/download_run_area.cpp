// Resources of the retry dialog 138 and the questions of the download runs.
#include "resources/resource_area.h"

namespace resources {
namespace {

using plat::res::ControlClass;
using plat::res::DialogItem;
using plat::res::DialogTemplate;

constexpr DWORD kText = WS_CHILD | WS_VISIBLE | SS_LEFT;
// Leaves the push style out, so that each row adds its own and just one button is the default.
constexpr DWORD kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

// Ids 4 and 2 are Win32's IDRETRY and IDCANCEL. The %d in text 1026 has to be filled in before the
// dialog is shown.
constexpr DialogItem kRetryItems[] = {
    {1027, ControlClass::Static, WS_CHILD | WS_VISIBLE | SS_ICON, 0, "", 7, 7, 20, 21, 0},
    {1026, ControlClass::Static, kText, 0,
     "ファイルのダウンロード先に接続できませんでした(%d)。\nダウンロードをやり直しますか？", 37, 7, 150, 25, 0},
    {4, ControlClass::Button, kButton | BS_DEFPUSHBUTTON, 0, "再試行", 43, 34, 50, 14, 0},
    {2, ControlClass::Button, kButton | BS_PUSHBUTTON, 0, "キャンセル", 100, 34, 50, 14, 0},
};

// The size leaves a margin of 7 around the items: the text ends at 37 + 150 = 187 of 194, the
// buttons at 34 + 14 = 48 of 55.
constexpr DialogTemplate kDialogs[] = {
    {138, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, "カルデナ Online HD", "MS UI Gothic",
     kDialogPoints, 0, 0, 194, 55, kRetryItems},
};

// Arguments must match the placeholders: 11106 takes one integer, the others two.
constexpr plat::res::StringEntry kStrings[] = {
    {11104, "ファイルのダウンロード先に接続できませんでした(%d:%d)。ダウンロードをやり直しますか？"},
    {11105, "ファイルのダウンロード中にエラーが発生しました(%d:%d)。ダウンロードをやり直しますか？"},
    {11106, "ファイルのダウンロードがタイムアウトになりました(%d)。ダウンロードをやり直しますか？"},
    {11107, "ファイルの更新中にエラーが発生しました(%d:%d)。\n再試行しますか？"},
};

}  // namespace

ResourceArea DownloadRunArea() { return {kStrings, kDialogs, {}}; }

}  // namespace resources
