// Whole installs: the starter against the demo login server and file server, with a release made
// by the release builder; the game folder, the settings file and the registry store afterwards.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "starter/starter_run.h"

namespace {
namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// Drives complete installs through real local processes and checks what they leave on disk and in
// the trace. The fixture writes the source files, starts the file server on an empty release
// folder, builds the release into it, starts the login server with the address of the file list,
// and last stores the game folder and login address in the registry. That order is fixed, because
// each server's port is known only once it runs and goes into the next step. The tests then script
// the clicks of one starter run and wait for its end.
std::string Tool(const std::string& relative) { return std::string(STARTER_SOURCE_DIR) + "/tools/" + relative; }

// A demo server on a free port: started with its arguments, its port read from its first line.
class DemoServer {
 public:
  // Returns once the port is known or the tries run out. In the latter case Port() stays 0, which
  // callers must check. The output file is named after the program, so two servers can share a
  // folder.
  DemoServer(const testsupport::TempDir& folder, const std::string& name, std::vector<std::string> args)
      : output_((folder.path() / (fs::path(name).filename().string() + ".out")).string()) {
    // The Python interpreter is the program started, so the script's path has to come before the
    // server's own arguments.
    args.insert(args.begin(), Tool(name));
    process_ = std::make_unique<testsupport::ChildProcess>(STARTER_PYTHON, args, std::map<std::string, std::string>{},
                                                           output_);
    // At most 500 tries with 20 ms between them, about 10 seconds.
    for (int i = 0; i < 500 && port_ == 0; ++i) {
      std::ifstream in(output_);
      std::string word;
      if (in >> word >> port_ && word == "PORT") break;
      // The file may still be empty or hold something else, so a value from a failed try is
      // dropped and the loop goes on.
      port_ = 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~DemoServer() { process_->Kill(SIGTERM); process_->Wait(5000); }
  int Port() const { return port_; }

 private:
  std::string output_;
  std::unique_ptr<testsupport::ChildProcess> process_;
  int port_ = 0;
};

// Gives -1 when the program has not ended with a status within 60 seconds, so a comparison with 0
// covers that too.
int RunTool(const std::string& program, const std::vector<std::string>& args) {
  testsupport::ChildProcess child(program, args, {});
  return child.Wait(60000).value_or(-1);
}

// The name is a path relative to both the source folder and the game folder, with forward slashes.
struct GameFile {
  std::string name;
  std::string bytes;
};

// The set covers a file at the top, files in folders, Japanese names and text, and repeated
// control bytes. The last file is the one the release's --late pattern picks out.
std::vector<GameFile> GameFiles() {
  std::string large;
  // Over 200000 bytes is more than three times the part size of 65536 used for the release, so
  // this file does not fit in one part unpacked.
  for (int i = 0; large.size() < 200000; ++i) large += "texture " + std::to_string(i % 977) + "\r\n";
  return {{"kardoHD.exe", std::string(5000, 'x') + "game"},
          {"data/map.dat", large},
          {"データ/地図.bin", std::string(3000, '\x07')},
          {"説明書/はじめに.txt", "ようこそ、カルデナへ。\r\n"}};
}

class StarterInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& file : GameFiles()) {
      testsupport::WriteFile(source.path() / file.name, file.bytes);
      // The two entries are access and modification time. A fixed time lets the install test tell
      // a restored file time from the time of writing.
      struct timespec times[2] = {{1711972800, 0}, {1711972800, 0}};
      utimensat(AT_FDCWD, (source.path() / file.name).c_str(), times, 0);
    }
    fs::create_directories(game.path());
    fs::create_directories(work.path() / "release");
    fs::create_directories(fs::path(std::getenv("HOME")) / "Documents");
    testsupport::WriteFile(work.path() / "host.json", R"({"processes": "record"})");
  }

  // Builds the release, starts both servers and points the registry at them and at the game folder.
  void StartServers(const std::vector<std::string>& loginOptions) {
    // A failed ASSERT leaves only the function it stands in. Each test must therefore look at
    // HasFatalFailure() itself before it starts the starter.
    StartServersOrFail(loginOptions);
    ASSERT_FALSE(HasFatalFailure());
  }
  void StartServersOrFail(const std::vector<std::string>& loginOptions) {
    // Started before the release exists, because the release is built with a base address that
    // contains this server's port.
    files = std::make_unique<DemoServer>(work, "demo-file-server/starter-file-server",
                                         std::vector<std::string>{(work.path() / "release").string()});
    ASSERT_NE(files->Port(), 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(files->Port()) + "/";
    // Waits for the builder to finish, so the release is complete before the login server can
    // point to it.
    ASSERT_EQ(RunTool(STARTER_PYTHON, {Tool("release-builder/starter-release"), source.path().string(),
                                       (work.path() / "release").string(), "--base-url", base,
                                       "--part-size", "65536", "--late", "説明書/*", "--packed-info"}),
              0);
    std::vector<std::string> args = {"--url", base + "filelist.bin"};
    // The caller's options come last; the refusal test passes --result -1 here.
    args.insert(args.end(), loginOptions.begin(), loginOptions.end());
    login = std::make_unique<DemoServer>(work, "demo-login-server/starter-login-server", args);
    ASSERT_NE(login->Port(), 0);

    const std::string reg = testsupport::BuiltProgram("tools/starter-reg/starter-reg");
    const std::string key = "HKCU\\Software\\BRELSTONE\\Kardena Online HD";
    // Stored with type path, so the tool turns the Linux folder into the Windows form that the
    // starter reads.
    ASSERT_EQ(RunTool(reg, {"set", key, "GameFolder", "path", game.path().string()}), 0);
    ASSERT_EQ(RunTool(reg, {"set", key + "\\Login", "Server", "sz", "127.0.0.1:" + std::to_string(login->Port())}), 0);
  }

  std::map<std::string, std::string> Environment() { return {{"STARTER_HOST", (work.path() / "host.json").string()}}; }

  // Parses the store file itself rather than asking the tool, and throws if the file is missing or
  // broken.
  static json Registry() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    return json::parse(testsupport::ReadFile(fs::path(config) / "starter" / "registry.json"));
  }

  testsupport::TempDir work{"e2e"};
  testsupport::TempDir source{"source"};
  testsupport::TempDir game{"game"};
  // Members are destroyed in reverse order, so both servers are stopped before the folders they
  // use go away.
  std::unique_ptr<DemoServer> files;
  std::unique_ptr<DemoServer> login;
};

TEST_F(StarterInstall, WholeInstallWritesTheGameAndEndsOnThePortalPage) {
  StartServers({});
  if (HasFatalFailure()) return;
  // The first step waits for the main window, so no click comes before there is something to
  // click. The long wait later covers the download and the writing of the files.
  StarterRun run("install", {
      R"({"do":"until","match":{"ev":"show","w":"main"}})",
      R"({"do":"click","id":1003})",
      R"({"do":"click","id":1042})",
      R"({"do":"click","id":1003})",
      R"({"do":"click","id":1003})",
      R"({"do":"until","match":{"ev":"show","w":"main/102/143"},"ms":120000})",
      R"({"do":"click","id":1006})",
  }, Environment());
  ASSERT_EQ(run.Wait(180000), 0);
  EXPECT_TRUE(run.Find({{"ev", "msgbox"}}).empty());

  for (const auto& file : GameFiles()) {
    const fs::path written = game.path() / file.name;
    ASSERT_TRUE(fs::exists(written)) << file.name;
    EXPECT_EQ(testsupport::ReadFile(written), file.bytes) << file.name;
    struct stat info {};
    ASSERT_EQ(stat(written.c_str(), &info), 0);
    // The time given to the source files in SetUp must have travelled through the release to the
    // installed file.
    EXPECT_EQ(info.st_mtim.tv_sec, 1711972800) << file.name;
  }

  const char* home = std::getenv("HOME");
  // Compared byte for byte, so the order of the entries, the empty proxy server and the CRLF line
  // ends all count.
  EXPECT_EQ(testsupport::ReadFile(fs::path(home) / "Documents/BRELSTONE/Kardena Online HD/installer.ini"),
            "[Main]\r\nUseProxy=1\r\nProxyServer=\r\nBootInstaller=0\r\n");
  const json registry = Registry();
  // Only the presence of the value is checked, not its content.
  EXPECT_TRUE(registry["HKEY_CURRENT_USER"]["Software\\BRELSTONE\\Kardena Online HD"].contains("PL"));

  // Other processes may be in the trace as well; one command line that names the batch file is
  // enough.
  bool cleanup = false;
  for (const auto& line : run.Find({{"ev", "process"}}))
    cleanup = cleanup || line["cmd"].get<std::string>().find("zqlcinst.bat") != std::string::npos;
  EXPECT_TRUE(cleanup);
  EXPECT_EQ(run.Find({{"ev", "shell"}, {"verb", "open"}}).size(), 1u);
}

TEST_F(StarterInstall, RefusingLoginServerEndsOnTheErrorPage) {
  StartServers({"--result", "-1"});
  if (HasFatalFailure()) return;
  StarterRun run("refused", {
      R"({"do":"until","match":{"ev":"show","w":"main"}})",
      R"({"do":"click","id":1003})",
      R"({"do":"click","id":1003})",
      R"({"do":"click","id":1003})",
      R"({"do":"until","match":{"ev":"msgbox"},"ms":120000})",
      R"({"do":"answer","button":"ok"})",
      R"({"do":"until","match":{"ev":"show","w":"main/102/135"}})",
      R"({"do":"click","id":1006})",
  }, Environment());
  ASSERT_EQ(run.Wait(180000), 0);
  EXPECT_EQ(run.Find({{"ev", "msgbox"}}).size(), 1u);
  // SetUp made this folder empty and StartServers only registers its path, so a file in it would
  // come from the starter.
  EXPECT_TRUE(fs::is_empty(game.path()));
  EXPECT_TRUE(run.Find({{"ev", "process"}}).empty());
}

}  // namespace
