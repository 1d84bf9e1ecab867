// Resource look-up over the registered sets, the test set and the framework's own strings.
#include <mutex>
#include <vector>

#include "platform/base/cstring.h"
#include "platform/base/lasterror.h"
#include "platform/res/framework_strings.h"
#include "platform/res/resource_control.h"
#include "platform/res/resources.h"

namespace plat::res {
namespace {

// FindString searches these last, so a set can replace a text by using its id. They stay available
// while a test set is in use.
constexpr StringEntry kFrameworkStrings[] = {
    {kIdsParseIntRange, "%1 から %2 までの整数を入力してください。"},
    {kIdsParseUnsigned, "正の整数を入力してください。"},
    {kIdsFileException, "ファイル %1 の処理中にエラーが発生しました。"},
    {kIdsMemoryException, "メモリが不足しています。"},
};

// The mutex guards both members. The sets are not owned.
struct Sets {
  std::mutex mutex;
  std::vector<const ResourceSet*> registered;
  const ResourceSet* test = nullptr;
};

// Made on first use and never deleted, so static objects of other source files can reach it in any
// order, even while the program ends.
Sets& TheSets() {
  static Sets* sets = new Sets;  // registrations run before main
  return *sets;
}

// The sets a look-up searches, in order.
std::vector<const ResourceSet*> SearchOrder() {
  // Answers a copy, so the lock is not held during the search. A test set hides the registered
  // ones entirely, also for ids it lacks.
  Sets& s = TheSets();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.test != nullptr) return {s.test};
  return s.registered;
}

// spansOf picks the table to search. The first match wins, and the answer points into the set's
// own data.
template <class Entry, class Spans>
const Entry* FindIn(UINT id, Spans spansOf) {
  for (const ResourceSet* set : SearchOrder()) {
    for (const Entry& entry : spansOf(*set)) {
      if (entry.id == id) return &entry;
    }
  }
  return nullptr;
}

}  // namespace

Registration::Registration(const ResourceSet& set) noexcept {
  Sets& s = TheSets();
  std::lock_guard<std::mutex> lock(s.mutex);
  // C++ does not fix the order of static objects across source files, so sets should not rely on
  // it by sharing ids.
  s.registered.push_back(&set);
}

// Only a miss touches the last error.
const char* FindString(UINT id) {
  const StringEntry* entry = FindIn<StringEntry>(id, [](const ResourceSet& set) { return set.strings; });
  if (entry != nullptr) return entry->text;
  for (const StringEntry& own : kFrameworkStrings) {
    if (own.id == id) return own.text;
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}

const DialogTemplate* FindDialog(UINT id) {
  const DialogTemplate* found = FindIn<DialogTemplate>(id, [](const ResourceSet& set) { return set.dialogs; });
  if (found == nullptr) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return found;
}

const IconEntry* FindIcon(UINT id) {
  const IconEntry* found = FindIn<IconEntry>(id, [](const ResourceSet& set) { return set.icons; });
  if (found == nullptr) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return found;
}

namespace detail {

void UseTestSet(const ResourceSet* set) {
  Sets& s = TheSets();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.test = set;
}

}  // namespace detail
}  // namespace plat::res

BOOL CString::LoadString(UINT id) {
  const char* text = plat::res::FindString(id);
  if (text == nullptr) {
    // Drops the old text, so a caller that ignores the answer does not go on with a stale string.
    Empty();
    return FALSE;
  }
  *this = text;
  return TRUE;
}
