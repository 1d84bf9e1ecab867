// Resource data (string table, dialog templates, icons) as C++ data, and its look-up. The
// installer's resources/ registers its set with a static plat::res::Registration; tests replace it
// with plat::test::UseResources. Texts are UTF-8.
#pragma once

#include <cstddef>
#include <span>

#include "platform/base/types.h"

namespace plat::res {

enum class ControlClass { Button, Static, Edit, Progress };

struct DialogItem {
  UINT id;
  ControlClass cls;
  DWORD style, exStyle;
  const char* text;
  short x, y, cx, cy;
  UINT icon;
};

struct DialogTemplate {
  UINT id;
  DWORD style, exStyle;
  const char* caption;
  const char* face;
  short points;
  short x, y, cx, cy;
  std::span<const DialogItem> items;
};

struct StringEntry {
  UINT id;
  const char* text;
};

struct IconEntry {
  UINT id;
  const char* name;
  std::span<const std::byte> png;  // the image, for a drawing presenter
};

struct ResourceSet {
  std::span<const StringEntry> strings;
  std::span<const DialogTemplate> dialogs;
  std::span<const IconEntry> icons;
};

// A static object of this type makes its set part of the program's resources. The set must live
// as long as the program.
class Registration {
 public:
  explicit Registration(const ResourceSet& set) noexcept;
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;
};

// Look-ups: the test set when one is in use, else the registered sets, then the framework's own
// strings. A miss answers null with error 1814.
const char* FindString(UINT id);
const DialogTemplate* FindDialog(UINT id);
const IconEntry* FindIcon(UINT id);

}  // namespace plat::res
