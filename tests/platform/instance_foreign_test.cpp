// The window directory: this process publishes its top-level windows and answers requests on its
// socket, dropping malformed ones; other processes' files are found, dead ones removed.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/framework.h"
#include "platform/instance/foreign.h"
#include "platform/test/trace.h"
#include "platform/test/ui_fixture.h"
#include "support/child_process.h"
#include "support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Gives each test a runtime folder of its own and exercises the window directory from both sides.
// Real top-level windows are made and pumped until their state reaches this process's file; a peer
// thread then sends datagrams to its socket while the test thread runs the message loop that
// answers them. For the other side, files are written by hand under the process ids of a finished
// and a running child, and window searches must sort them out.
class WindowDirectory : public plat::test::UiFixture {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    previous = old == nullptr ? "" : old;
    // Set before the base SetUp, so that whatever the layer starts there already sees the
    // temporary folder. TearDown goes the other way round and puts the variable back last.
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    UiFixture::SetUp();
  }
  void TearDown() override {
    UiFixture::TearDown();
    setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
  }
  fs::path Folder() { return runtime.path() / "starter"; }
  // The process id is part of the name, so each process has its own pair: process 4711 would use
  // win.4711.json and win.4711.sock.
  fs::path Own(const char* suffix) { return Folder() / ("win." + std::to_string(getpid()) + suffix); }

  // A top-level window of a registered class, published at the next paint point.
  HWND MakeTopLevel(const char* title) {
    WNDCLASSEXA wc{};
    // Window classes belong to the process and not to one test, so the class is registered only
    // when an earlier call has not done so.
    if (!GetClassInfoExA(nullptr, "DirectoryTest", &wc)) {
      wc.lpfnWndProc = AfxWndProc;
      wc.lpszClassName = "DirectoryTest";
      RegisterClassExA(&wc);
    }
    auto* w = new CWnd;
    windows.emplace_back(w);
    EXPECT_TRUE(w->CreateEx(0, "DirectoryTest", title, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 100, 50, nullptr,
                            nullptr));
    w->ShowWindow(SW_SHOW);
    // Publishing happens while the loop runs, so the files can be read as soon as this method
    // returns.
    PumpUntilIdle();
    return w->m_hWnd;
  }

  testsupport::TempDir runtime{"runtime"};
  std::string previous;
  std::vector<std::unique_ptr<CWnd>> windows;
};

TEST_F(WindowDirectory, TopLevelWindowsArePublishedWithTheirState) {
  HWND hwnd = MakeTopLevel("first");
  json list = json::parse(std::ifstream(Own(".json")));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["handle"], reinterpret_cast<std::uintptr_t>(hwnd));
  EXPECT_EQ(list[0]["class"], "DirectoryTest");
  EXPECT_EQ(list[0]["title"], "first");
  EXPECT_EQ(list[0]["visible"], true);
  EXPECT_EQ(list[0]["minimised"], false);
  EXPECT_TRUE(fs::exists(Own(".sock")));

  ::ShowWindow(hwnd, SW_MINIMIZE);
  // The file still holds the old state until the loop has run again.
  PumpUntilIdle();
  list = json::parse(std::ifstream(Own(".json")));
  EXPECT_EQ(list[0]["minimised"], true);
  // Own windows are never foreign.
  EXPECT_EQ(::FindWindowA("DirectoryTest", nullptr), hwnd);
  EXPECT_FALSE(plat::instance::IsForeign(hwnd));
}

// Sends each datagram to this process's socket from another thread, collecting the answers, then
// wakes the user-interface thread's loop, which answers at its waits.
std::vector<std::optional<json>> Exchange(const fs::path& server, const fs::path& client,
                                          const std::vector<std::string>& requests, HWND wake) {
  std::vector<std::optional<json>> answers;
  // The peer needs its own thread: it blocks in recv, while the answers can come only from the
  // message loop below.
  std::thread peer([&] {
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un me{};
    me.sun_family = AF_UNIX;
    std::snprintf(me.sun_path, sizeof me.sun_path, "%s", client.c_str());
    // A datagram socket needs a bound path of its own, or the server would have no address to send
    // the answer to.
    bind(fd, reinterpret_cast<sockaddr*>(&me), sizeof me);
    sockaddr_un to{};
    to.sun_family = AF_UNIX;
    std::snprintf(to.sun_path, sizeof to.sun_path, "%s", server.c_str());
    for (const std::string& request : requests) {
      sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      // 200 ms of silence is how a dropped request is recognised. It is stored as an empty
      // optional, so answers[i] always belongs to requests[i].
      timeval limit{0, 200000};
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      char buffer[512];
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      // With exceptions turned off, a broken answer becomes a discarded value; an exception
      // leaving this thread would end the whole test program.
      if (n > 0) answers.push_back(json::parse(std::string(buffer, static_cast<std::size_t>(n)), nullptr, false));
      else answers.push_back(std::nullopt);
    }
    close(fd);
    // Posted after the last exchange, so the loop keeps answering until the peer is done and then
    // stops.
    PostMessageA(wake, WM_USER + 7, 0, 0);
  });
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0)) {
    DispatchMessageA(&msg);
    if (msg.message == WM_USER + 7) break;
  }
  // The peer writes into answers by reference, so it must have ended before the vector is
  // returned.
  peer.join();
  return answers;
}

TEST_F(WindowDirectory, RequestsAreAnsweredAndMalformedOnesDropped) {
  HWND hwnd = MakeTopLevel("asked");
  const auto h = reinterpret_cast<std::uintptr_t>(hwnd);
  // The order matters. The first five are not valid requests: no JSON, no handle, an op that is a
  // number, a handle that is text, and an unknown op. The iconic question comes before the
  // minimise request, so its answer must still be false.
  const std::vector<std::string> requests = {
      "not json",
      R"({"op":"is"})",
      R"({"op":5,"h":1})",
      json{{"op", "is"}, {"h", "text"}}.dump(),
      json{{"op", "dance"}, {"h", h}}.dump(),
      json{{"op", "show"}, {"h", h}, {"cmd", 99}}.dump(),
      json{{"op", "show"}, {"h", h}, {"cmd", "x"}}.dump(),
      json{{"op", "is"}, {"h", h}}.dump(),
      json{{"op", "iconic"}, {"h", h}}.dump(),
      json{{"op", "is"}, {"h", h + 4}}.dump(),
      json{{"op", "show"}, {"h", h}, {"cmd", SW_MINIMIZE}}.dump(),
      json{{"op", "foreground"}, {"h", h}}.dump(),
  };
  auto answers = Exchange(Own(".sock"), runtime.path() / "peer.sock", requests, hwnd);
  ASSERT_EQ(answers.size(), requests.size());
  for (std::size_t i = 0; i < 5; ++i) EXPECT_FALSE(answers[i].has_value()) << requests[i];
  // A show request with an unusable cmd is well formed enough to be answered, with false, where
  // the five before it get silence.
  EXPECT_EQ(answers[5], json({{"r", false}}));
  EXPECT_EQ(answers[6], json({{"r", false}}));
  EXPECT_EQ(answers[7], json({{"r", true}}));
  EXPECT_EQ(answers[8], json({{"r", false}}));
  // The handle h + 4 names no window here, so the request is understood and the answer is no.
  EXPECT_EQ(answers[9], json({{"r", false}}));
  EXPECT_EQ(answers[10], json({{"r", true}}));
  EXPECT_EQ(answers[11], json({{"r", true}}));
  // Checks the window itself and not just the reply: the minimise request was carried out, and
  // bringing the window to the foreground afterwards did not restore it.
  EXPECT_TRUE(::IsIconic(hwnd));
  auto foreground = plat::test::TraceOf("foreground");
  ASSERT_EQ(foreground.size(), 1u);
  EXPECT_EQ(foreground[0]["w"], "DirectoryTest");
}

void WriteDirectory(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  fs::permissions(file.parent_path(), fs::perms::owner_all, fs::perm_options::replace);  // as the layer makes it
  std::ofstream(file) << text;
}

TEST_F(WindowDirectory, DeadProcessesFilesAreRemovedAndBadEntriesSkipped) {
  testsupport::ChildProcess gone("/bin/true", {}, {});
  // Waiting for the child to finish leaves a process id that no longer belongs to a running
  // process, which is what makes its file stale.
  ASSERT_EQ(gone.Wait(10000), 0);
  const fs::path dead = Folder() / ("win." + std::to_string(gone.Pid()) + ".json");
  WriteDirectory(dead, R"([{"handle":65552,"class":"Other","title":"t","visible":true,"minimised":false}])");

  // Sleeps far longer than the test takes, so its id stays alive while its file is searched.
  testsupport::ChildProcess alive("/bin/sleep", {"600"}, {});
  const fs::path live = Folder() / ("win." + std::to_string(alive.Pid()) + ".json");
  // The first entry has text for a handle and the second a number for a class. The third must
  // still be found although the two before it are bad and it gives neither visible nor minimised.
  WriteDirectory(live, R"([{"handle":"x","class":"Other"},{"class":7,"handle":1},)"
                       R"({"handle":65560,"class":"Other","title":"live"}])");

  // A search that matches nothing looks at every file.
  EXPECT_EQ(::FindWindowA("Nothing", nullptr), nullptr);
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(live));
  HWND found = ::FindWindowA("Other", nullptr);
  ASSERT_NE(found, nullptr);
  EXPECT_TRUE(plat::instance::IsForeign(found));
  EXPECT_EQ(::FindWindowA("Other", "live"), found);
  EXPECT_EQ(::FindWindowA("Other", "none"), nullptr);
  // Nobody answers on that process's socket: the calls fail.
  SetLastError(0);
  // The child is only a sleep and has no socket, so the question cannot be answered; the call
  // returns false with ERROR_TIMEOUT and does not hang.
  EXPECT_FALSE(::IsWindow(found));
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  EXPECT_EQ(::GetLastActivePopup(found), nullptr);
}

}  // namespace
