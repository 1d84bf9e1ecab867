// The download runs inside a whole install: the worker asks for the download once it has checked
// the game folder, and the runs' engine fetches the parts from the HTTP file server.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "install_flow_fixture.h"
#include "wizard/download_runner.h"

namespace flowtest {

// An engine that counts how often the run asks it to stop.
class CountingEngine : public CLCInstall {
 public:
  CountingEngine(CCheckerCore* worker, std::atomic<int>* cancels) : CLCInstall(worker), cancels_(cancels) {}
  void Cancel() override {
    ++*cancels_;
    CLCInstall::Cancel();
  }

 private:
  std::atomic<int>* cancels_;
};

class CountingRunner : public CDownloadRunner {
 public:
  explicit CountingRunner(std::atomic<int>* cancels) : cancels_(cancels) {}

 protected:
  CLCInstall* CreateEngine(CCheckerCore* worker) override { return new CountingEngine(worker, cancels_); }

 private:
  std::atomic<int>* cancels_;
};

class DownloadRunsTest : public InstallFlowTest {
 protected:
  void SetUp() override {
    InstallFlowTest::SetUp();
    SetGameFolder();
  }

  // Runs the install of the list; the answers of its questions come from the script.
  bool Install(const filelist_fixture::FileList& list, const std::vector<std::string>& script = {}) {
    Page().SetFileInfoFetch(std::make_unique<GivenFileInfo>(list.Build()));
    if (!script.empty()) plat::test::Script(script);
    return RunInstall();
  }

  // Requests of the file server for one path, in order.
  size_t RequestsFor(const std::string& path) const {
    size_t count = 0;
    for (const auto& request : http.Requests()) count += request.path == path ? 1 : 0;
    return count;
  }
  static std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& box : Lines("msgbox")) texts.push_back(box["text"].get<std::string>());
    return texts;
  }
  // The last state of a control of the install page, or of the wizard's buttons.
  static ordered_json LastOf(const std::string& window, int id) {
    auto lines = Lines("ctl", {{"w", window}, {"id", id}});
    return lines.empty() ? ordered_json() : lines.back();
  }
  std::string GameFile(const std::string& name) const { return testsupport::ReadFile(game.path() / name); }

  static constexpr char kPage[] = "main/102/132";
  static constexpr char kWizard[] = "main/102";
};

inline const std::string kAnswerOk = R"({"do":"answer","button":"ok"})";
// The next message box, once it has opened.
inline const std::string kUntilBox = R"({"do":"until","match":{"ev":"msgbox"}})";
inline const std::string kUntilRetryDialog = R"({"do":"until","match":{"ev":"show","w":"138"}})";
inline const std::string kClickRetry = R"({"do":"click","id":4})";
inline const std::string kClickCancel = R"({"do":"click","id":2})";

}  // namespace flowtest
