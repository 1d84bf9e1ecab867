/*
 * Gives a test program one private folder and directs its environment there. The root folder is
 * made at the first call of TestRoot and removed with its contents at program exit, unless the
 * environment asks to keep it. IsolateEnvironment and TempDir both build on that root, and child
 * processes inherit the variables set here.
 */
#include "support/temp_home.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace testsupport {
namespace fs = std::filesystem;

namespace {

fs::path MakeRoot() {
  const char* base = std::getenv("STARTER_TEST_TMP");
  if (base == nullptr || *base == '\0') base = "/tmp";
  std::string pattern = std::string(base) + "/starter-test-XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable string, and afterwards
  // pattern holds the real folder name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make the test folder");
  return fs::path(pattern);
}

struct Root {
  fs::path path = MakeRoot();
  ~Root() {
    // Only the presence of the variable counts: an empty value keeps the folder too.
    if (std::getenv("STARTER_KEEP_TEST_HOME") == nullptr) {
      std::error_code ec;
      // The overload with an error code does not report a failed removal by an exception, which
      // would end the program if it left a destructor.
      fs::remove_all(path, ec);
    }
  }
};

Root& TheRoot() {
  // A local static is built once, at the first call, and destroyed at normal program exit, so all
  // callers share one folder.
  static Root root;
  return root;
}

void SetFolderVariable(const char* name, const fs::path& folder) {
  fs::create_directories(folder);
  setenv(name, folder.c_str(), 1);
}

}  // namespace

const fs::path& TestRoot() { return TheRoot().path; }

void IsolateEnvironment() {
  const fs::path& root = TestRoot();
  SetFolderVariable("HOME", root / "home");
  SetFolderVariable("XDG_CONFIG_HOME", root / "home/.config");
  SetFolderVariable("XDG_DATA_HOME", root / "home/.local/share");
  SetFolderVariable("XDG_CACHE_HOME", root / "home/.cache");
  SetFolderVariable("XDG_STATE_HOME", root / "home/.local/state");
  SetFolderVariable("XDG_RUNTIME_DIR", root / "run");
  // Replaces the mode with 0700, since the XDG rules want a runtime folder that only its owner can
  // enter.
  fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
  SetFolderVariable("TMPDIR", root / "tmp");
  // Proxies of the developer's shell must not reach the loopback servers of the tests.
  for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTP_PROXY",
                           "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"})
    unsetenv(name);
}

TempDir::TempDir(const std::string& hint) {
  std::string pattern = (TestRoot() / (hint + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken the owner's rights from the folder, and without them its entries could
  // not be deleted.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::string ReadFile(const fs::path& file) {
  // Binary mode keeps the bytes as they are, without any translation of line ends.
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& file, const std::string& bytes) {
  // A bare file name has no parent path, and create_directories must not be called with an empty
  // one.
  if (file.has_parent_path()) fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + file.string());
  out << bytes;
}

}  // namespace testsupport
