// One area of the resource data; the areas are joined into the program's one resource set.
#pragma once

#include <span>

#include "platform/framework.h"
#include "platform/res/res.h"

namespace resources {

struct ResourceArea {
  std::span<const plat::res::StringEntry> strings;
  std::span<const plat::res::DialogTemplate> dialogs;
  std::span<const plat::res::IconEntry> icons;
};

ResourceArea ApplicationArea();   // application name, start-up messages, the program icon
ResourceArea WizardArea();        // wizard, header pane, titles, Next captions, cancel question
ResourceArea PagesArea();         // welcome, install-type, options, folder and finish pages
ResourceArea ProxyDialogArea();   // dialog 137
ResourceArea InstallPageArea();   // dialog 132, step texts, questions of the install
ResourceArea InstallErrorArea();  // install error messages
ResourceArea DownloadRunArea();   // retry dialog 138 and the questions of the download runs

// Dialog styles shared by the templates.
inline constexpr DWORD kPageStyle = WS_CHILD | DS_CONTROL | DS_SETFONT;
inline constexpr const char kDialogFace[] = "ＭＳ Ｐゴシック";
inline constexpr short kDialogPoints = 9;

}  // namespace resources
