// Test isolation: every test program runs with HOME, the XDG folders and TMPDIR inside one
// temporary folder, so no test ever reads or writes the real home folder.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// The folder made for this test program (HOME points here); removed when the program ends.
const std::filesystem::path& TestRoot();

// Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_STATE_HOME, XDG_RUNTIME_DIR and
// TMPDIR at fresh folders below TestRoot(). Called by the test main before any test runs.
void IsolateEnvironment();

// A fresh empty folder below TestRoot(), removed with everything in it when the object dies.
class TempDir {
 public:
  explicit TempDir(const std::string& hint = "t");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Whole-file helpers for fixtures.
std::string ReadFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, const std::string& bytes);

}  // namespace testsupport
