/*
 * Loads a JSON description of the simulated host in two phases. Checker walks the document, queues
 * each drive, folder, free-space and fault setting as a deferred change, and holds the screen,
 * process and OS settings as values. Only when the whole document passes does Load run the queue
 * and store those values in the Kept object, so a refused file changes nothing. The accessors at
 * the end read Kept under its mutex, and a reset hook empties it again.
 */
#include "platform/test/host_file.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "platform/base/reset.h"
#include "platform/fs/disk_space.h"
#include "platform/fs/drive_table.h"
#include "platform/fs/special_folders.h"
#include "platform/test/faults.h"
#include "platform/test/processes.h"

namespace plat::host {
namespace {

using nlohmann::json;

// Settings that outlive Load. An empty optional means that the last loaded file did not mention
// the member, or that none was loaded since the reset.
struct Kept {
  std::mutex mutex;
  std::optional<std::pair<int, int>> screen;
  bool recordProcesses = false;
  std::optional<json> os;
};

// Declared early because the two functions need each other: TheKept registers this hook, and the
// hook calls TheKept.
void ForgetKept();

Kept& TheKept() {
  // The static initialiser runs once even with several threads, so the hook is registered a single
  // time, on first use.
  static Kept* kept = [] {
    auto* made = new Kept;  // never destroyed
    plat::detail::AddResetHook(&ForgetKept);
    return made;
  }();
  return *kept;
}

void ForgetKept() {
  Kept& kept = TheKept();
  std::lock_guard lock(kept.mutex);
  kept.screen.reset();
  kept.recordProcesses = false;
  kept.os.reset();
}

// A name outside this list is refused, so that a misspelt point does not become a fault that never
// fires. A new fault point has to be added here before a host file can use it.
constexpr std::string_view kFaultPoints[] = {
    "new", "HeapAlloc", "RegisterClassExA", "CreateWindow", "AfxBeginThread", "CreateFileA", "RegOpenKeyExA",
    "CoInitialize", "CoInitializeEx", "CoInitializeSecurity", "CoCreateInstance", "ConnectServer",
    "CoSetProxyBlanket", "ExecQuery", "Next", "Get", "CreateProcessA", "ShellExecuteExA"};

struct KindName {
  std::string_view name;
  plat::DriveKind kind;
};
// Names are compared exactly, so "Fixed" is an unknown kind.
constexpr KindName kKinds[] = {{"unknown", plat::DriveKind::Unknown},   {"noroot", plat::DriveKind::NoRoot},
                               {"removable", plat::DriveKind::Removable}, {"fixed", plat::DriveKind::Fixed},
                               {"remote", plat::DriveKind::Remote},     {"cdrom", plat::DriveKind::CdRom},
                               {"ramdisk", plat::DriveKind::RamDisk}};

struct FolderName {
  std::string_view name;
  plat::Folder folder;
};
constexpr FolderName kFolders[] = {{"documents", plat::Folder::Documents}, {"temp", plat::Folder::Temp},
                                   {"programs", plat::Folder::Programs},   {"desktop", plat::Folder::Desktop},
                                   {"programfiles", plat::Folder::ProgramFiles}, {"nethood", plat::Folder::NetHood},
                                   {"module", plat::Folder::Module}};

// The checked file, as changes to make once everything is known to be right.
using Change = std::function<void()>;

// Each check returns false through Bad at the first problem. By then earlier members may already
// have queued changes, so the queue may be run only if File returned true.
class Checker {
 public:
  std::vector<Change> changes;
  std::optional<std::pair<int, int>> screen;
  bool recordProcesses = false;
  std::optional<json> os;
  std::string error;

  // Keeps the first message and returns false, so that a check can report and leave in one
  // statement.
  bool Bad(const std::string& what) {
    if (error.empty()) error = what;
    return false;
  }

  // Accepts "C" and "C:"; anything longer, such as "C:\", gives 0, which callers take as no drive
  // letter.
  static char Letter(const std::string& name) {
    std::string_view text(name);
    if (text.size() == 2 && text[1] == ':') text.remove_suffix(1);
    return text.size() == 1 ? plat::fs::DriveLetter(text[0]) : 0;
  }

  static bool AbsolutePath(const json& value) {
    // The type test has to come first: get<std::string>() throws on a value that is not a string.
    return value.is_string() && !value.get<std::string>().empty() && value.get<std::string>()[0] == '/';
  }

  bool Drives(const json& drives) {
    if (!drives.is_object()) return Bad("\"drives\" must be an object");
    for (const auto& [name, entry] : drives.items()) {
      char letter = Letter(name);
      if (letter == 0) return Bad("drive \"" + name + "\" is not a letter");
      if (!entry.is_object()) return Bad("drive " + name + " must be an object");
      // Both members are optional: an empty object gives a fixed drive without a host folder.
      std::optional<std::string> path;
      plat::DriveKind kind = plat::DriveKind::Fixed;
      for (const auto& [member, value] : entry.items()) {
        if (member == "path") {
          if (!AbsolutePath(value)) return Bad("drive " + name + ": \"path\" must be an absolute path");
          path = value.get<std::string>();
        } else if (member == "kind") {
          const json& kindValue = value;  // a lambda may not capture a structured binding (clang)
          auto known = std::find_if(std::begin(kKinds), std::end(kKinds), [&](const KindName& k) {
            return kindValue.is_string() && k.name == kindValue.get<std::string>();
          });
          if (known == std::end(kKinds)) return Bad("drive " + name + ": unknown kind");
          kind = known->kind;
        } else {
          return Bad("drive " + name + ": unknown member \"" + member + "\"");
        }
      }
      // Captured by value, because the change runs after this loop and its variables are gone.
      changes.push_back([letter, path, kind] { plat::fs::SetDrive(letter, path, kind); });
    }
    return true;
  }

  bool Folders(const json& folders) {
    if (!folders.is_object()) return Bad("\"folders\" must be an object");
    for (const auto& [name, value] : folders.items()) {
      const std::string& folderName = name;  // a lambda may not capture a structured binding (clang)
      auto known =
          std::find_if(std::begin(kFolders), std::end(kFolders), [&](const FolderName& f) { return f.name == folderName; });
      if (known == std::end(kFolders)) return Bad("unknown folder \"" + name + "\"");
      if (!value.is_null() && !AbsolutePath(value)) return Bad("folder " + name + " must be an absolute path or null");
      // Stays empty for a JSON null, which makes the folder unavailable.
      std::optional<std::string> path;
      if (!value.is_null()) path = value.get<std::string>();
      plat::Folder folder = known->folder;
      changes.push_back([folder, path] { plat::fs::ReplaceFolder(folder, path); });
    }
    return true;
  }

  bool Free(const json& free) {
    if (!free.is_object()) return Bad("\"free\" must be an object");
    for (const auto& [name, value] : free.items()) {
      char letter = Letter(name);
      if (letter == 0) return Bad("free space of \"" + name + "\": not a drive letter");
      std::optional<ULONGLONG> bytes;
      // The parser stores non-negative integers as unsigned, so 0 passes while -1 and 1.5 are
      // refused. For "fail", bytes stays empty and the free-space call will fail.
      if (value.is_number_unsigned()) {
        bytes = value.get<ULONGLONG>();
      } else if (!(value.is_string() && value.get<std::string>() == "fail")) {
        return Bad("free space of " + name + " must be a number of bytes or \"fail\"");
      }
      changes.push_back([letter, bytes] { plat::fs::ReplaceFreeBytes(letter, bytes); });
    }
    return true;
  }

  bool Faults(const json& faults) {
    if (!faults.is_object()) return Bad("\"faults\" must be an object");
    for (const auto& [name, value] : faults.items()) {
      if (std::find(std::begin(kFaultPoints), std::end(kFaultPoints), name) == std::end(kFaultPoints))
        return Bad("unknown fault point \"" + name + "\"");
      // The upper limit keeps the value within int, so the cast below loses nothing.
      if (!value.is_number_unsigned() || value.get<std::uint64_t>() < 1 || value.get<std::uint64_t>() > 1000000000)
        return Bad("fault " + name + " must name the failing call (1 = the first)");
      int nth = static_cast<int>(value.get<std::uint64_t>());
      // The closure owns a copy of the name, so c_str() is valid when the change runs. The times
      // argument keeps its default of 1: {"CreateFileA": 3} fails the third call and no other.
      changes.push_back([name = name, nth] { plat::test::Fail(name.c_str(), nth); });
    }
    return true;
  }

  bool Screen(const json& value) {
    // Size and types are tested before the values are read; the range 1 to 65535 fits the int pair
    // below.
    if (!value.is_array() || value.size() != 2 || !value[0].is_number_unsigned() || !value[1].is_number_unsigned() ||
        value[0].get<std::uint64_t>() < 1 || value[1].get<std::uint64_t>() < 1 || value[0].get<std::uint64_t>() > 65535 ||
        value[1].get<std::uint64_t>() > 65535)
      return Bad("\"screen\" must be [width, height] in pixels");
    screen = std::make_pair(value[0].get<int>(), value[1].get<int>());
    return true;
  }

  // Checks only the outer shape: "version" and "wmi" must each be an object or "fail". What the
  // objects contain is stored unchecked.
  bool Os(const json& value) {
    if (!value.is_object()) return Bad("\"os\" must be an object");
    for (const auto& [member, part] : value.items()) {
      if (member != "version" && member != "wmi") return Bad("os: unknown member \"" + member + "\"");
      if (!part.is_object() && !(part.is_string() && part.get<std::string>() == "fail"))
        return Bad("os: \"" + member + "\" must be an object or \"fail\"");
    }
    os = value;
    return true;
  }

  bool Processes(const json& value) {
    // Comparing JSON with a string is simply false for other types, so no type test is needed.
    if (value == "record") {
      recordProcesses = true;
      return true;
    }
    return value == "run" || Bad("\"processes\" must be \"record\" or \"run\"");
  }

  bool File(const json& root) {
    if (!root.is_object()) return Bad("the host file must hold a JSON object");
    // The library keeps object members sorted by name, so changes are queued in that order, not in
    // the order of the file.
    for (const auto& [member, value] : root.items()) {
      bool ok = false;
      if (member == "drives") {
        ok = Drives(value);
      } else if (member == "folders") {
        ok = Folders(value);
      } else if (member == "free") {
        ok = Free(value);
      } else if (member == "faults") {
        ok = Faults(value);
      } else if (member == "screen") {
        ok = Screen(value);
      } else if (member == "os") {
        ok = Os(value);
      } else if (member == "processes") {
        ok = Processes(value);
      } else {
        ok = Bad("unknown member \"" + member + "\"");
      }
      if (!ok) return false;
    }
    return true;
  }
};

}  // namespace

bool Load(const char* path, std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error != nullptr) *error = std::string("host file ") + (path != nullptr ? path : "(none)") + ": " + what;
    return false;
  };
  if (path == nullptr) return fail("no path");
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot be read");
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) return fail("cannot be read");
  // With exceptions turned off, bad input gives a discarded value instead of a throw; an empty
  // file ends up here too.
  json root = json::parse(text.str(), nullptr, false);
  if (root.is_discarded()) return fail("not JSON");

  Checker checker;
  if (!checker.File(root)) return fail(checker.error);
  for (const Change& change : checker.changes) change();
  if (checker.recordProcesses) plat::test::RecordProcesses(true);
  // The lock is taken only after the changes have run, so no outside function is called while it
  // is held.
  Kept& kept = TheKept();
  std::lock_guard lock(kept.mutex);
  // All three are overwritten, so a member absent from this file clears what an earlier file had
  // set.
  kept.screen = checker.screen;
  kept.recordProcesses = checker.recordProcesses;
  kept.os = checker.os;
  return true;
}

std::optional<std::pair<int, int>> Screen() {
  Kept& kept = TheKept();
  std::lock_guard lock(kept.mutex);
  return kept.screen;
}

bool RecordProcesses() {
  Kept& kept = TheKept();
  std::lock_guard lock(kept.mutex);
  return kept.recordProcesses;
}

// The pointer leads into Kept and outlives the lock, so use it only until the next Load or reset;
// null means no "os" member was loaded.
const nlohmann::json* OsProfile() {
  Kept& kept = TheKept();
  std::lock_guard lock(kept.mutex);
  return kept.os ? &*kept.os : nullptr;
}

}  // namespace plat::host
