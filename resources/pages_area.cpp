// The welcome, install-type, options, folder and finish pages.
#include "resources/resource_area.h"

namespace resources {
namespace {

using plat::res::ControlClass;
using plat::res::DialogItem;
using plat::res::DialogTemplate;

// Marks controls that no code needs to find. Several items of one dialog share it, so a look-up by
// this id can't tell them apart.
constexpr UINT kNoId = static_cast<UINT>(-1);
constexpr DWORD kText = WS_CHILD | WS_VISIBLE | SS_LEFT;
constexpr DWORD kPush = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kCheck = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
// Leaves out WS_GROUP and WS_TABSTOP, which only the first button of a radio group adds.
constexpr DWORD kRadio = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON;
// Shared by the four finish pages, so the wording stays the same on each.
constexpr const char kFinishHint[] = "ウィザードを終了するには、[完了]ボタンをクリックしてください。";

constexpr DialogItem kWelcomeItems[] = {
    {kNoId, ControlClass::Static, kText, 0,
     "[次へ]ボタンをクリックすると、インストールを開始します。\n[キャンセル]ボタンをクリックすると、インストールを中止して、Windowsへ戻ります。",
     7, 21, 225, 28, 0},
};

// WS_GROUP on 1041 opens the group and no later row starts another, so 1041 and 1042 exclude each
// other. Giving WS_GROUP to 1042 or to the text between them would split the pair, and both could
// then be checked.
constexpr DialogItem kSelectItems[] = {
    {1041, ControlClass::Button, kRadio | WS_GROUP | WS_TABSTOP, 0,
     "「ゲーム序盤に必要なファイルのみインストール」", 7, 17, 157, 10, 0},
    {kNoId, ControlClass::Static, kText, 0,
     "これからゲームを始めるユーザーにお勧めです。\nここでインストールされなかったファイルは、ゲームをプレイしている間に、\n自動的にダウンロード・インストールすることができます。",
     19, 31, 213, 26, 0},
    {1042, ControlClass::Button, kRadio, 0, "「すべてのファイルをインストール」", 7, 66, 115, 10, 0},
    {kNoId, ControlClass::Static, kText, 0,
     "すでにゲームをプレイしているユーザーにお勧めです。\nすでに勢力に仕官したキャラクターを使用してプレイする場合は、\nこちらを選択してください。",
     19, 79, 213, 25, 0},
};

// Text 1016 is empty here and shows nothing until it is set at run time. The group box spans 15 to
// 98 vertically and so encloses the button, which ends at 75 + 14 = 89, while check box 1017 at
// 109 stands outside it. The letters after & are access keys and should differ within a page.
constexpr DialogItem kOptionItems[] = {
    {kNoId, ControlClass::Button, WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, "ダウンロード設定 ", 7,
     15, 225, 83, 0},
    {kNoId, ControlClass::Static, kText, 0, "ダウンロード時のプロキシ設定", 14, 38, 99, 8, 0},
    {1016, ControlClass::Static, kText, 0, "", 19, 56, 199, 8, 0},
    {1007, ControlClass::Button, kPush, 0, "設定変更(&O)...", 175, 75, 50, 14, 0},
    {1017, ControlClass::Button, kCheck, 0,
     "インストール完了後、「カルデナ Online HD」を開始(&S)", 7, 109, 225, 10, 0},
};

// Edit 1000 is read-only, so the user changes the folder through button 1001 and not by typing.
// ES_AUTOHSCROLL lets a path longer than the box be scrolled.
constexpr DialogItem kFolderItems[] = {
    {kNoId, ControlClass::Static, kText, 0,
     "インストーラーは、次のフォルダに「カルデナ Online HD」のインストールイメージを構築します。",
     7, 7, 225, 18, 0},
    {kNoId, ControlClass::Static, kText, 0,
     "このフォルダへの構築を始める場合は、[次へ]ボタンをクリックします。別のフォルダへ構築する場合は、[参照]ボタンをクリックしてフォルダを選択してください。",
     7, 29, 225, 28, 0},
    {1001, ControlClass::Button, kPush, 0, "参照(&B)...", 166, 65, 50, 14, 0},
    {1000, ControlClass::Edit,
     WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_READONLY, 0, "", 19, 83,
     200, 14, 0},
};

// Box 1043 is an automatic check box: it flips its own mark, and the code needs to read it only
// when the page is left.
constexpr DialogItem kFinishWexoGameItems[] = {
    {kNoId, ControlClass::Static, kText, 0,
     "インストールが完了しました。\n公式サイトよりゲームを開始してください。", 13, 17, 150, 21, 0},
    {kNoId, ControlClass::Static, kText, 0, kFinishHint, 13, 47, 210, 8, 0},
    {1043, ControlClass::Button, kCheck, 0, "公式サイトを表示する", 13, 69, 79, 10, 0},
};

constexpr DialogItem kFinishBootItems[] = {
    {kNoId, ControlClass::Static, kText, 0, "インストールが完了しました", 13, 17, 150, 8, 0},
    {kNoId, ControlClass::Static, kText, 0,
     "ウィザードを終了すると、引き続き「カルデナ Online HD」を開始します。", 13, 34, 210, 20, 0},
    {kNoId, ControlClass::Static, kText, 0, kFinishHint, 13, 88, 210, 8, 0},
};

// Text 1035 is empty until run time. Its box is 50 units high, room for several lines, and SS_LEFT
// wraps long text at the right edge.
constexpr DialogItem kFinishErrorItems[] = {
    {kNoId, ControlClass::Static, kText, 0,
     "「カルデナ Online HD」のインストールが完了する前に、ウィザードが中断されました。", 12, 17,
     210, 21, 0},
    {1035, ControlClass::Static, kText | SS_SUNKEN, 0, "", 21, 41, 200, 50, 0},
    {kNoId, ControlClass::Static, kText, 0, kFinishHint, 13, 103, 210, 8, 0},
};

// Edit 1000 has the same id as the one in kFolderItems; that works because an id has to be unique
// only within its own dialog.
constexpr DialogItem kFinishItems[] = {
    {kNoId, ControlClass::Static, kText, 0, "インストールが完了しました", 13, 17, 150, 8, 0},
    {1040, ControlClass::Static, kText, 0,
     "「カルデナ Online HD」を開始する場合は、次のファイルまたはショートカットを実行してください。",
     13, 34, 210, 20, 0},
    {1000, ControlClass::Edit,
     WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_READONLY, 0, "", 18, 56,
     200, 14, 0},
    {kNoId, ControlClass::Static, kText, 0, kFinishHint, 13, 88, 210, 8, 0},
};

// All pages have the same size, so one can take another's place without moving anything.
// kPageStyle has no WS_VISIBLE, so a page stays hidden until it is shown. The ids do not follow
// the order of the rows.
constexpr DialogTemplate kDialogs[] = {
    {129, kPageStyle, 0, "", kDialogFace, kDialogPoints, 0, 0, 239, 135, kWelcomeItems},
    {142, kPageStyle, 0, "", kDialogFace, kDialogPoints, 0, 0, 239, 135, kSelectItems},
    {131, kPageStyle, 0, "", kDialogFace, kDialogPoints, 0, 0, 239, 135, kOptionItems},
    {130, kPageStyle, 0, "", kDialogFace, kDialogPoints, 0, 0, 239, 135, kFolderItems},
    {143, kPageStyle, 0, "", kDialogFace, kDialogPoints, 0, 0, 239, 135, kFinishWexoGameItems},
    {134, kPageStyle, 0, "", kDialogFace, kDialogPoints, 0, 0, 239, 135, kFinishBootItems},
    {135, kPageStyle, 0, "", kDialogFace, kDialogPoints, 0, 0, 239, 135, kFinishErrorItems},
    {133, kPageStyle, 0, "", kDialogFace, kDialogPoints, 0, 0, 239, 135, kFinishItems},
};

// Arguments must match the placeholders in type and order: 6013 takes a string, an unsigned number
// and a string, while 10100 and 10102 take one string each. 10103 to 10106 each name one kind of
// refused drive (invalid, removable, RAM disk, network) and say that the default is used instead.
constexpr plat::res::StringEntry kStrings[] = {
    {6000, "ファイルを保存するフォルダを選んでください"},
    {6011, "プロキシを使用しない"},
    {6012, "InternetExplorerの設定を使用"},
    {6013, "プロキシ情報を設定 : %s:%u （ユーザー名 : %s）"},
    {10001, "『カルデナ Online HD』が開始できません。\n再度インストールを行ってください"},
    {10100, "指定のフォルダは存在しません。\n作成しますか？\n%s"},
    {10101, "指定のフォルダが作成できません"},
    {10102, "フォルダと同じ名前のファイルが存在します\n%s"},
    {10103,
     "指定されたドライブは無効であるため、ファイルの保存先に指定することはできません\nデフォルトの設定を使用します"},
    {10104,
     "ファイルの保存先として、リムーバブルメディアを指定することはできません。\nデフォルトの設定を使用します"},
    {10105, "ファイルの保存先として、RAMDISKを指定することはできません。\nデフォルトの設定を使用します"},
    {10106,
     "ファイルの保存先として、ネットワークドライブを指定することはできません。\nデフォルトの設定を使用します"},
};

}  // namespace

// The spans point at constants with static storage, so they stay valid after the return.
ResourceArea PagesArea() { return {kStrings, kDialogs, {}}; }

}  // namespace resources
