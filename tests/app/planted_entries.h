// What can sit at a name where the program makes a file of its own in the temporary folder: each
// kind, how to put it there, and a snapshot that shows it was left exactly as it was.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_home.h"

namespace planted {
namespace fs = std::filesystem;

// A file of the player's elsewhere: what a symlink or a second name at our name would reach.
inline constexpr char kVictimBytes[] = "[Main]\r\nUseProxy=1\r\nProxyServer=proxy.evil.example:8080\r\n";
inline constexpr uid_t kOtherUser = 12345;

struct Entry {
  const char* name;
  void (*plant)(const fs::path& at, const fs::path& victim);
  bool needsRoot;  // a file of another owner is made with chown
};

inline const std::vector<Entry>& Entries() {
  static const std::vector<Entry> entries = {
      {"Symlink", [](const fs::path& at, const fs::path& victim) { fs::create_symlink(victim, at); }, false},
      {"Fifo", [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, false},
      {"FileOfAnotherUser",
       [](const fs::path& at, const fs::path&) {
         testsupport::WriteFile(at, kVictimBytes);
         ASSERT_EQ(::chown(at.c_str(), kOtherUser, kOtherUser), 0);
       },
       true},
      {"Folder", [](const fs::path& at, const fs::path&) { fs::create_directory(at); }, false},
  };
  return entries;
}

// Entries() and a second name of the victim file.
inline std::vector<Entry> EntriesWithHardLink() {
  std::vector<Entry> entries = Entries();
  entries.push_back({"HardLink", [](const fs::path& at, const fs::path& victim) { fs::create_hard_link(victim, at); },
                     false});
  return entries;
}

struct Snapshot {
  mode_t mode = 0;
  uid_t owner = 0;
  std::string bytes;  // of a regular file
  bool operator==(const Snapshot&) const = default;
};

inline Snapshot Take(const fs::path& at) {
  Snapshot s;
  struct stat st {};
  if (::lstat(at.c_str(), &st) != 0) return s;
  s.mode = st.st_mode;
  s.owner = st.st_uid;
  if (S_ISREG(st.st_mode)) s.bytes = testsupport::ReadFile(at);
  return s;
}

inline std::string Name(const ::testing::TestParamInfo<Entry>& info) { return info.param.name; }

}  // namespace planted
