// The window directory: this process's top-level windows in win.<pid>.json, requests from other
// processes on win.<pid>.sock, and the calls on their windows.
#include "platform/instance/foreign.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/base/lasterror.h"
#include "platform/base/reset.h"
#include "platform/instance/mutex.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/window_calls.h"
#include "platform/ui/window_model.h"

namespace plat::instance {
namespace {

using json = nlohmann::json;
// The longest wait for another process's answer, in ms.
constexpr int kAnswerMs = 2000;

// What a local handle stands for: the owning process and the handle value that is valid inside
// that process.
struct Foreign {
  pid_t pid;
  std::uint64_t remote;
};

// Guards the table of foreign handles only, not g_serverFd or g_published.
std::mutex g_lock;
std::map<HWND, Foreign>& Foreigns() {
  static std::map<HWND, Foreign> m;
  return m;
}

// The bound request socket, or -1 while there is none. Clean-up of the socket and directory files
// depends on it.
int g_serverFd = -1;
// The list as last published, compared with the new one so that an unchanged list costs no file
// write.
std::string g_published;

// Nothing when there is no runtime folder: then no window is published or found.
std::optional<std::string> FilePath(pid_t pid, const char* suffix) {
  std::optional<std::string> folder = RuntimeFolder();
  if (!folder) return std::nullopt;
  return *folder + "/win." + std::to_string(pid) + suffix;
}

void RemoveFile(pid_t pid, const char* suffix) {
  if (std::optional<std::string> path = FilePath(pid, suffix)) unlink(path->c_str());
}

// Signal 0 delivers nothing and only tests for the process. EPERM means that it exists but may not
// be signalled.
bool Alive(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

sockaddr_un Address(const std::string& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
  return a;
}

HWND ForeignHandle(pid_t pid, std::uint64_t remote) {
  std::lock_guard guard(g_lock);
  // A known window gets its earlier handle back, so finding the same window twice gives equal
  // handles. Entries stay until the reset.
  for (auto& [h, f] : Foreigns())
    if (f.pid == pid && f.remote == remote) return h;
  HWND h = plat::ui::NewHandle();
  Foreigns()[h] = Foreign{pid, remote};
  return h;
}

// Returns a copy, so the caller can go on using it after the lock is released.
std::optional<Foreign> Lookup(HWND hwnd) {
  std::lock_guard guard(g_lock);
  auto it = Foreigns().find(hwnd);
  if (it == Foreigns().end()) return std::nullopt;
  return it->second;
}

// One request to the window's process; null when it does not answer in time.
std::optional<json> Request(HWND hwnd, json request) {
  auto f = Lookup(hwnd);
  if (!f) return std::nullopt;
  std::optional<std::string> folder = RuntimeFolder();
  std::optional<std::string> peer = FilePath(f->pid, ".sock");
  if (!folder || !peer) return std::nullopt;
  static std::atomic<int> counter{0};
  // The socket is bound to a path of its own so that the peer has an address to answer to. The
  // counter keeps simultaneous requests of this process apart.
  std::string own = *folder + "/req." + std::to_string(getpid()) + "." + std::to_string(counter++) + ".sock";
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  // bind fails on a path that already exists, so a leftover file must go first.
  unlink(own.c_str());
  sockaddr_un me = Address(own);
  std::optional<json> answer;
  if (bind(fd, reinterpret_cast<sockaddr*>(&me), sizeof me) == 0) {
    // The peer knows only its own handle value, so that is sent in place of the local one.
    request["h"] = f->remote;
    std::string text = request.dump();
    sockaddr_un to = Address(*peer);
    if (sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) >= 0) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, kAnswerMs) == 1) {
        char buffer[4096];
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
          // With exceptions switched off, a malformed answer comes back as a discarded value and
          // counts as no answer.
          json j = json::parse(std::string(buffer, static_cast<std::size_t>(n)), nullptr, false);
          if (!j.is_discarded()) answer = j;
        }
      }
    }
  }
  close(fd);
  // Closing a Unix socket leaves its file behind, so the path is removed as well, on failure too.
  unlink(own.c_str());
  if (!answer) SetLastError(ERROR_TIMEOUT);
  return answer;
}

// An answer's boolean; anything else counts as false.
BOOL Truth(const std::optional<json>& answer) {
  return answer && answer->is_object() && answer->contains("r") && (*answer)["r"].is_boolean() &&
                 (*answer)["r"].get<bool>()
             ? TRUE
             : FALSE;
}

void Serve(int fd) {
  char buffer[4096];
  sockaddr_un from{};
  socklen_t length = sizeof from;
  // Takes one datagram per call and never blocks the loop that called it, even when nothing is
  // there to read.
  ssize_t n = recvfrom(fd, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
  if (n <= 0) return;
  // Any process of this user may write here: a malformed request is dropped unanswered.
  json request = json::parse(std::string(buffer, static_cast<std::size_t>(n)), nullptr, false);
  if (!request.is_object() || !request.contains("op") || !request["op"].is_string() || !request.contains("h") ||
      !request["h"].is_number_unsigned())
    return;
  HWND h = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(request["h"].get<std::uint64_t>()));
  std::string op = request["op"].get<std::string>();
  json answer;
  // Only top-level windows are published, so only they are asked about.
  plat::ui::Window* w = plat::ui::Peek(h);
  // A window that is being destroyed already counts as gone, matching what PublishWindows lists.
  bool live = w != nullptr && plat::ui::IsTopLevel(*w) && !w->destroying;
  if (op == "is") {
    answer["r"] = live;
  } else if (!live) {
    // One 0 serves every operation: Truth takes a non-boolean as false, and ForeignLastActivePopup
    // takes 0 as no window.
    answer["r"] = 0;
  } else if (op == "popup") {
    answer["r"] = reinterpret_cast<std::uintptr_t>(::GetLastActivePopup(h));
  } else if (op == "iconic") {
    answer["r"] = ::IsIconic(h) != 0;
  } else if (op == "show") {
    // A missing or non-integer command becomes -1, which is none of the accepted ones, so
    // ShowWindow is not called and the answer is false.
    int cmd = request.contains("cmd") && request["cmd"].is_number_integer() ? request["cmd"].get<int>() : -1;
    bool known = cmd == SW_HIDE || cmd == SW_SHOW || cmd == SW_SHOWNORMAL || cmd == SW_RESTORE || cmd == SW_MINIMIZE;
    answer["r"] = known && ::ShowWindow(h, cmd) != 0;
  } else if (op == "foreground") {
    answer["r"] = ::SetForegroundWindow(h) != 0;
  } else {
    // An unknown operation gets no reply, so its sender waits out its time limit.
    return;
  }
  std::string text = answer.dump();
  sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
}

// Back to no socket and no published windows (test reset: the runtime folder may change).
void ResetDirectory() {
  if (g_serverFd >= 0) {
    // The source is removed before the close, so that the wait loop is not left with a descriptor
    // number that may be reused.
    plat::ui::RemoveWaitSource(g_serverFd);
    close(g_serverFd);
    g_serverFd = -1;
    RemoveFile(getpid(), ".sock");
    RemoveFile(getpid(), ".json");
  }
  // Forgetting the text makes the next PublishWindows write its file again even if the windows are
  // the same.
  g_published.clear();
  std::lock_guard guard(g_lock);
  Foreigns().clear();
}

void EnsureServer() {
  static bool hooked = false;
  // The hooks are registered once per process, while the socket below may be opened again after a
  // reset or a failed attempt.
  if (!hooked) {
    hooked = true;
    plat::detail::AddResetHook(&ResetDirectory);
    // Runs on a normal exit only. The files of a killed process stay until some FindForeign meets
    // them.
    std::atexit([] {
      if (g_serverFd < 0) return;
      RemoveFile(getpid(), ".sock");
      RemoveFile(getpid(), ".json");
    });
  }
  if (g_serverFd >= 0) return;
  std::optional<std::string> path = FilePath(getpid(), ".sock");
  if (!path) return;
  // An earlier process with the same pid may have left its socket file, which would make bind
  // fail.
  unlink(path->c_str());
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return;
  sockaddr_un a = Address(*path);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return;
  }
  g_serverFd = fd;
  plat::ui::AddWaitSource(fd, &Serve);
}

}  // namespace

bool IsForeign(HWND hwnd) { return hwnd != nullptr && Lookup(hwnd).has_value(); }

void PublishWindows() {
  json list = json::array();
  for (auto& [key, w] : plat::ui::TheModel().windows) {
    if (!plat::ui::IsTopLevel(*w) || w->destroying) continue;
    list.push_back({{"handle", key}, {"class", w->className}, {"title", w->text},
                    {"visible", (w->style & WS_VISIBLE) != 0}, {"minimised", (w->style & WS_MINIMIZE) != 0}});
  }
  std::string text = list.dump();
  if (text == g_published) return;
  // A process that has never shown a window creates neither socket nor file. Once something was
  // published, an empty list is written so that the old entries vanish.
  if (list.empty() && g_published.empty()) return;
  g_published = text;
  // The socket comes before the file, so that whoever reads the list can already send requests.
  EnsureServer();
  std::optional<std::string> published = FilePath(getpid(), ".json");
  if (!published) return;
  const std::string& path = *published;
  std::string temp = path + ".tmp";
  {
    // The inner scope closes and flushes the stream before the rename. The rename replaces the
    // file in one step, so a reader sees the old list or the new one but no half-written text.
    std::ofstream out(temp, std::ios::trunc);
    out << text << '\n';
  }
  std::rename(temp.c_str(), path.c_str());
}

HWND FindForeign(const char* className, const char* title) {
  std::optional<std::string> runtime = RuntimeFolder();
  if (!runtime) return nullptr;
  const std::string& folder = *runtime;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return nullptr;
  HWND found = nullptr;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    // The shortest valid name, "win.1.json", has 10 characters. Sockets and ".tmp" files fail the
    // suffix test.
    if (name.rfind("win.", 0) != 0 || name.size() < 10 || name.substr(name.size() - 5) != ".json") continue;
    // The 9 is "win." plus ".json": "win.4711.json" has 13 characters, so 4 are taken from index
    // 4. Text that is not a number gives 0 and is skipped below.
    pid_t pid = static_cast<pid_t>(std::atol(name.substr(4, name.size() - 9).c_str()));
    if (pid <= 0 || pid == getpid()) continue;
    // Clears up after a process that ended without removing its files.
    if (!Alive(pid)) {
      unlink((folder + "/" + name).c_str());
      RemoveFile(pid, ".sock");
      continue;
    }
    std::ifstream in(folder + "/" + name);
    json list = json::parse(in, nullptr, false);
    if (list.is_discarded() || !list.is_array()) continue;
    for (const json& w : list) {
      if (!w.is_object() || !w.contains("handle") || !w["handle"].is_number_unsigned()) continue;
      // A missing or non-text field reads as empty.
      auto text = [&](const char* key) { return w.contains(key) && w[key].is_string() ? w[key].get<std::string>() : ""; };
      // The class is compared without regard to case, the title exactly. Null for either matches
      // anything.
      if (className != nullptr && strcasecmp(text("class").c_str(), className) != 0) continue;
      if (title != nullptr && text("title") != title) continue;
      found = ForeignHandle(pid, w["handle"].get<std::uint64_t>());
      break;
    }
    // The first match wins. readdir promises no order, so with several matching processes any of
    // them may be chosen.
    if (found != nullptr) break;
  }
  closedir(dir);
  return found;
}

BOOL ForeignIsWindow(HWND hwnd) {
  auto f = Lookup(hwnd);
  // A dead process is answered at once, without sending a request.
  if (!f || !Alive(f->pid)) return FALSE;
  return Truth(Request(hwnd, json{{"op", "is"}}));
}

HWND ForeignLastActivePopup(HWND hwnd) {
  auto f = Lookup(hwnd);
  auto a = Request(hwnd, json{{"op", "popup"}});
  if (!a || !f) return nullptr;
  if (!a->contains("r") || !(*a)["r"].is_number_unsigned()) return nullptr;
  std::uint64_t remote = (*a)["r"].get<std::uint64_t>();
  // The popup's handle belongs to the other process, so it is mapped to a local one that the other
  // calls here accept. If the window names itself, the result is hwnd again.
  return remote == 0 ? nullptr : ForeignHandle(f->pid, remote);
}

BOOL ForeignIsIconic(HWND hwnd) {
  return Truth(Request(hwnd, json{{"op", "iconic"}}));
}

BOOL ForeignShowWindow(HWND hwnd, int cmd) {
  // FALSE can mean that the window was hidden before, that the command was not accepted or that no
  // answer came.
  return Truth(Request(hwnd, json{{"op", "show"}, {"cmd", cmd}}));
}

BOOL ForeignSetForegroundWindow(HWND hwnd) {
  return Truth(Request(hwnd, json{{"op", "foreground"}}));
}

}  // namespace plat::instance
