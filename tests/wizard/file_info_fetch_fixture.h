// The fetch of the wizard's install page, run directly on the page, against a login peer and the
// HTTP file server on 127.0.0.1.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "install_flow_fixture.h"
#include "peers/login_reply.h"
#include "peers/peer_process.h"
#include "wizard/file_info_fetcher.h"

namespace flowtest {

class FileInfoFetchTest : public InstallFlowTest {
 protected:
  void SetUp() override {
    InstallFlowTest::SetUp();
    auto fetcher = std::make_unique<CFileInfoFetcher>();
    fetcher_ = fetcher.get();
    // The page owns it, so that the page's window closes its connection and stops the library.
    Page().SetFileInfoFetch(std::move(fetcher));
  }

  int Fetch() { return fetcher_->GetFileInformation(Page()); }

  // A login peer that answers the request with these replies (none: it stays silent).
  std::unique_ptr<testpeers::PeerProcess> LoginPeer(const std::vector<std::string>& replies,
                                                    std::vector<std::string> options = {}) {
    std::string raw;
    for (const std::string& reply : replies) raw += testpeers::FramedHex(reply);
    options.push_back("--once");
    if (!raw.empty()) {
      options.push_back("--reply-raw");
      options.push_back(raw);
    }
    auto peer = std::make_unique<testpeers::PeerProcess>("framed_peer.py", options);
    SetLoginServer("127.0.0.1:" + std::to_string(peer->Port()));
    return peer;
  }
  std::string InfoUrl(const std::string& name) const { return "http://" + http.Host() + "/info/" + name; }
  static std::string UrlReply(const std::string& url) { return testpeers::LoginReply(1, "2>" + url); }

  static std::string Buffer() {
    CMxOVerovivApp* app = GetVerovivApp();
    const auto* data = static_cast<const char*>(app->GetBufferData());
    return data == nullptr ? std::string() : std::string(data, app->GetBufferSize(0));
  }
  std::string StepLine() { return PageText(1019); }

  CFileInfoFetcher* fetcher_ = nullptr;
};

inline const char kDoneLine[] = "・ファイル情報の取得 : Done";

}  // namespace flowtest
