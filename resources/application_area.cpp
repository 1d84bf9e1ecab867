// Application name, start-up failure and the program icon.
#include "resources/resource_area.h"

namespace resources {
namespace {

constexpr plat::res::StringEntry kStrings[] = {
    {57344, "カルデナ Online HD インストーラー Ver.1.5"},
    {10000,
     "致命的なエラーが発生したため、起動に失敗しました。\nWindowsを再起動してから、もう一度やり直してみてください"},
};

constexpr plat::res::IconEntry kIcons[] = {
    {128, "program", {}},
};

}  // namespace

ResourceArea ApplicationArea() { return {kStrings, {}, kIcons}; }

}  // namespace resources
