// Fixtures of the HTTP tests.
#include "http_peers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

// Starts scripted HTTP peers as child processes and runs client requests against them. Peer spawns
// a Python script, reads the port from the child's standard output and later learns what the child
// saw from its log file, which Connections, Requests and WaitFor read anew through Events. Fetch
// performs one GET and gathers body, read sizes and failure in an Outcome. EnvGuard clears the
// proxy variables and restores them; a peer inherits the environment of the moment it is spawned,
// so the guard has to be built first if the peer is to run without them.
extern char** environ;

namespace httptest {
namespace {

// Turns two digits into one byte, so "0d0a" gives CR LF. A single digit left at the end is
// dropped, and std::stoi throws on a pair that does not start with a hex digit.
std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

// Both spellings are listed because environment names are case-sensitive on POSIX.
constexpr const char* kProxyVariables[] = {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"};

}  // namespace

Peer::Peer(const std::string& script, const std::vector<std::string>& args) : dir_("peer") {
  log_ = (dir_.path() / "log").string();
  std::vector<std::string> words = {STARTER_PYTHON, std::string(STARTER_PEERS_DIR) + "/" + script, "--log", log_};
  words.insert(words.end(), args.begin(), args.end());
  // argv points into the strings of words, so words must not change from here until the spawn. The
  // null entry marks the end of the list.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The child has its own copy of the write end. If the parent kept this one open, a child that
  // exits without a word would never show up as end of file, and the loop below would run to its
  // deadline.
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    throw std::runtime_error("cannot start " + script);
  }

  std::string line;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The line may arrive in pieces, so they are joined until a newline is seen. Polling in steps of
  // 100 ms lets the 10 second limit be checked even when nothing comes.
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd fd{out[0], POLLIN, 0};
    if (poll(&fd, 1, 100) <= 0) continue;
    char chunk[256];
    ssize_t n = read(out[0], chunk, sizeof chunk);
    if (n <= 0) break;
    line.append(chunk, static_cast<std::size_t>(n));
  }
  close(out[0]);
  if (line.rfind("PORT ", 0) != 0) throw std::runtime_error(script + " did not report its port");
  // For "PORT 8080\n" the text from index 5 is "8080\n", and std::stoi stops at the newline.
  port_ = static_cast<INTERNET_PORT>(std::stoi(line.substr(5)));
}

Peer::~Peer() {
  // kill with pid 0 would signal the whole process group of the test. waitpid then blocks until
  // the child has ended and keeps it from staying behind as a zombie.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

// Reads the log from its start on each call, in the order written. A log that does not exist yet
// gives an empty list, and an entry without a head keeps an empty string there.
std::vector<PeerEvent> Peer::Events() const {
  std::vector<PeerEvent> events;
  std::ifstream in(log_);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    nlohmann::json entry = nlohmann::json::parse(line);
    PeerEvent event{entry["event"].get<std::string>(), entry["conn"].get<int>(), ""};
    if (entry.contains("head")) event.head = FromHex(entry["head"].get<std::string>());
    events.push_back(std::move(event));
  }
  return events;
}

int Peer::Connections() const {
  int count = 0;
  for (const PeerEvent& event : Events()) count += event.event == "accept";
  return count;
}

std::vector<std::string> Peer::Requests() const {
  std::vector<std::string> heads;
  for (const PeerEvent& event : Events()) {
    if (event.event == "request") heads.push_back(event.head);
  }
  return heads;
}

// The child logs in its own time, so an event may not be there right after the client call
// returns. The log is read again every 10 ms for up to 5 seconds; running out of time returns
// false and leaves the verdict to the test.
bool Peer::WaitFor(const std::string& kind, int conn) const {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const PeerEvent& event : Events()) {
      if (event.event == kind && event.conn == conn) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::string Origin::Url(const std::string& object) const {
  return "http://127.0.0.1:" + std::to_string(port()) + object;
}

Proxy::Proxy(const std::optional<std::string>& auth)
    : Peer("http_proxy.py", auth ? std::vector<std::string>{"--auth", *auth} : std::vector<std::string>{}) {}

// The bytes start 3, 10, 17 and wrap at index 36, where 255 % 251 is 4. As 7 and 251 share no
// factor, the sequence repeats only after 251 bytes, which does not line up with power-of-two
// buffers, so a lost or doubled block shows. The tests compare server bodies with it, so the
// server must follow the same formula.
std::string Pattern(std::size_t n) {
  std::string bytes;
  for (std::size_t i = 0; i < n; ++i) bytes += static_cast<char>((i * 7 + 3) % 251);
  return bytes;
}

// The zeroed address asks bind for port 0, which makes the system pick a free one, and getsockname
// tells which. The socket never listens and is closed again, so a connection to that port is
// refused.
INTERNET_PORT ClosedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("no free port");
  }
  close(fd);
  return ntohs(address.sin_port);
}

EnvGuard::EnvGuard() {
  for (const char* name : kProxyVariables) Unset(name);
}

EnvGuard::~EnvGuard() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
}

// Only the first call for a name saves its value. The constructor has already unset http_proxy
// when a test sets it, and saving again then would replace the user's value with the guard's own
// change. An unset variable is saved as nullopt, so the destructor removes it instead of setting
// it to an empty string.
void EnvGuard::Remember(const std::string& name) {
  if (saved_.count(name) != 0) return;
  const char* value = std::getenv(name.c_str());
  saved_[name] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

void EnvGuard::Set(const std::string& name, const std::string& value) {
  Remember(name);
  setenv(name.c_str(), value.c_str(), 1);
}

void EnvGuard::Unset(const std::string& name) {
  Remember(name);
  unsetenv(name.c_str());
}

Outcome Fetch(CHttpConnection& connection, const std::string& object, UINT readSize,
              const std::function<void(CHttpFile&)>& prepare) {
  Outcome outcome;
  std::unique_ptr<CHttpFile> file(
      connection.OpenRequest(CHttpConnection::HTTP_VERB_GET, object.c_str(), nullptr, 1, nullptr, nullptr,
                             INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE));
  if (prepare) prepare(*file);
  // Becomes true only once SendRequest has returned, which is how the handler tells a failed send
  // from a failed read.
  bool sent = false;
  try {
    file->SendRequest();
    sent = true;
    file->QueryInfoStatusCode(outcome.status);
    DWORD length = 0;
    if (file->QueryInfo(HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, length)) outcome.length = length;
    std::string block(readSize, '\0');
    // Reads until a count of 0, which is recorded in reads as well. If a read throws, the body
    // gathered so far stays in the outcome.
    for (;;) {
      UINT got = file->Read(block.data(), readSize);
      outcome.reads.push_back(got);
      if (got == 0) break;
      outcome.body.append(block.data(), got);
    }
  } catch (CInternetException* e) {
    outcome.error = e->m_dwError;
    outcome.failedAtSend = !sent;
    e->Delete();
  }
  file->Close();
  return outcome;
}

// The extra CR LF is the blank line that ends a head, so with no headers the result is the request
// line and two line ends.
std::string Head(const std::string& requestLine, const std::vector<std::string>& headers) {
  std::string head = requestLine + "\r\n";
  for (const std::string& header : headers) head += header + "\r\n";
  return head + "\r\n";
}

}  // namespace httptest
