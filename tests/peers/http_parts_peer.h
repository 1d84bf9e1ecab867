// Runs http_parts.py, the download tests' file server, on a folder of its own and reads its log.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "peer_process.h"

namespace testpeers {

// The events of one kind in a peer's JSON-lines log; a line still being written is left out.
inline std::vector<nlohmann::json> LoggedEvents(const std::filesystem::path& log, const std::string& kind) {
  std::vector<nlohmann::json> out;
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
    if (!event.is_discarded() && event.value("event", "") == kind) out.push_back(std::move(event));
  }
  return out;
}

inline std::string Unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// The request heads a peer logged ("head" in hex), in order.
inline std::vector<std::string> LoggedHeads(const std::filesystem::path& log) {
  std::vector<std::string> out;
  for (const nlohmann::json& event : LoggedEvents(log, "request")) out.push_back(Unhex(event.at("head").get<std::string>()));
  return out;
}

struct PartsRequest {
  int conn = 0;
  std::string path;    // percent-decoded
  std::string target;  // as sent on the request line
  int active = 0;      // requests being served when this one arrived, itself included
  std::string head;    // the raw request head
};

class PartsServer {
 public:
  // Files are served from root/"www"; the log lies beside it.
  explicit PartsServer(const std::filesystem::path& folder) : root_(folder / "www"), log_(folder / "parts.log") {
    std::filesystem::create_directories(root_);
    process_ = std::make_unique<PeerProcess>("http_parts.py",
                                             std::vector<std::string>{"--root", root_.string(), "--log", log_.string()});
    port_ = process_->Port();
  }

  uint16_t Port() const { return port_; }
  // "127.0.0.1:<port>", as a URL's host part.
  std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
  const std::filesystem::path& Root() const { return root_; }

  void Put(const std::string& relative, const std::string& bytes) const {
    const std::filesystem::path file = root_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // Lets the answers held by "hold=name" go on.
  void Release(const std::string& name) const { Put(name, "go"); }

  std::vector<PartsRequest> Requests() const {
    std::vector<PartsRequest> out;
    for (const nlohmann::json& event : Events("request")) {
      PartsRequest request;
      request.conn = event.at("conn").get<int>();
      request.path = event.at("path").get<std::string>();
      request.target = event.at("target").get<std::string>();
      request.active = event.at("active").get<int>();
      request.head = Unhex(event.at("head").get<std::string>());
      out.push_back(std::move(request));
    }
    return out;
  }
  size_t DoneCount() const { return Events("done").size(); }
  int MaxActive() const {
    int most = 0;
    for (const PartsRequest& request : Requests()) most = std::max(most, request.active);
    return most;
  }

  // Waits (real time, short polls) until the condition holds; false after the limit.
  static bool WaitUntil(const std::function<bool()>& condition, const std::function<void()>& pump = {},
                        std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (pump) pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

 private:
  std::vector<nlohmann::json> Events(const std::string& kind) const { return LoggedEvents(log_, kind); }

  std::filesystem::path root_;
  std::filesystem::path log_;
  std::unique_ptr<PeerProcess> process_;
  uint16_t port_ = 0;
};

// http_proxy.py, the logging forward proxy, optionally asking for "user:password".
class ProxyPeer {
 public:
  ProxyPeer(const std::filesystem::path& folder, const std::string& auth) : log_(folder / "proxy.log") {
    std::vector<std::string> args{"--log", log_.string()};
    if (!auth.empty()) {
      args.push_back("--auth");
      args.push_back(auth);
    }
    process_ = std::make_unique<PeerProcess>("http_proxy.py", args);
    port_ = process_->Port();
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> Heads() const { return LoggedHeads(log_); }

 private:
  std::filesystem::path log_;
  std::unique_ptr<PeerProcess> process_;
  uint16_t port_ = 0;
};

}  // namespace testpeers
