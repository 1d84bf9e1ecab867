// CHTTPMemorySession against the parts server and the forward proxy: every result with its size
// and detail, the buffer never written beyond its capacity, and the proxy's credentials.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "net/http_memory_session.h"
#include "peers/http_parts_peer.h"
#include "platform/framework.h"
#include "platform/test/clock.h"
#include "platform/test/reset.h"
#include "support/temp_home.h"

namespace {

using testpeers::PartsServer;

std::string Pattern(size_t size) {
  std::string out(size, '\0');
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 7 + 3) % 251);
  return out;
}

class HttpMemorySessionTest : public ::testing::Test {
 protected:
  std::string Url(const std::string& path) const { return "http://" + server_.Host() + path; }

  struct Outcome {
    UINT result;
    DWORD size;
    std::vector<BYTE> buffer;
  };
  Outcome Download(const std::string& url, DWORD capacity) {
    Outcome out{0, capacity, std::vector<BYTE>(capacity, 0)};
    out.result = session_.Download(url.c_str(), INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, nullptr, out.buffer.data(),
                                   &out.size);
    return out;
  }

  testsupport::TempDir dir_{"mem"};
  PartsServer server_{dir_.path()};
  CHTTPMemorySession session_;
};

struct BodyCase {
  const char* name;
  std::string body;
  const char* query;
  DWORD capacity;
  UINT result;
  DWORD size;
  size_t copied;  // bytes of the body expected at the start of the buffer; the rest stays zero
};

class HttpMemorySessionBody : public HttpMemorySessionTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(HttpMemorySessionBody, GivesItsResultSizeAndBufferBytes) {
  const BodyCase& c = GetParam();
  server_.Put("f", c.body);
  const Outcome out = Download(Url(std::string("/f") + c.query), c.capacity);
  EXPECT_EQ(out.result, c.result);
  EXPECT_EQ(out.size, c.size);
  EXPECT_EQ(std::string(out.buffer.begin(), out.buffer.begin() + static_cast<long>(c.copied)), c.body.substr(0, c.copied));
  EXPECT_TRUE(std::all_of(out.buffer.begin() + static_cast<long>(c.copied), out.buffer.end(), [](BYTE b) { return b == 0; }));
  // Only the exception results set the detail.
  if (c.result <= 2) {
    EXPECT_EQ(session_.GetDetail(), 0u);
  }
}

constexpr DWORD kTenMiB = 10485760;

INSTANTIATE_TEST_SUITE_P(
    Cases, HttpMemorySessionBody,
    ::testing::Values(BodyCase{"WholeBody", Pattern(5000), "", kTenMiB, 0, 5000, 5000},
                      BodyCase{"EmptyBody", "", "", 4096, 0, 0, 0},
                      BodyCase{"LengthEqualToTheBuffer", Pattern(65536), "", 65536, 0, 65536, 65536},
                      BodyCase{"NoLengthAndFits", Pattern(30000), "?close", 65536, 0, 30000, 30000},
                      // 40960 bytes fit; the second block would not and is not copied at all.
                      BodyCase{"NoLengthAndLongerThanTheBuffer", Pattern(100000), "?close", 65536, 5, 65536, 40960},
                      BodyCase{"AnnouncedLongerThanTheBuffer", "abc", "?announce=12000000", kTenMiB, 2, 12000000, 0},
                      BodyCase{"NotFound", "", "?status=404", 1000, 1, 1000, 0},
                      BodyCase{"ServerError", "", "?status=503", 1000, 1, 1000, 0}),
    [](const ::testing::TestParamInfo<BodyCase>& info) { return info.param.name; });

struct FailureCase {
  const char* name;
  std::function<std::string(const PartsServer&)> url;
  DWORD detail;
};

class HttpMemorySessionFailure : public HttpMemorySessionTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HttpMemorySessionFailure, IsResultThreeWithTheErrorNumber) {
  const FailureCase& c = GetParam();
  const Outcome out = Download(c.url(server_), 1000);
  EXPECT_EQ(out.result, 3u);
  EXPECT_EQ(out.size, 1000u);
  EXPECT_EQ(session_.GetDetail(), c.detail);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HttpMemorySessionFailure,
    ::testing::Values(FailureCase{"UnresolvableHost", [](const PartsServer&) { return std::string("http://files.invalid/x"); },
                                  12007},
                      FailureCase{"NobodyListens", [](const PartsServer&) { return std::string("http://127.0.0.1:1/x"); },
                                  12029},
                      FailureCase{"BodyShorterThanAnnounced",
                                  [](const PartsServer& s) {
                                    s.Put("short", Pattern(800));
                                    return "http://" + s.Host() + "/short?short=10";
                                  },
                                  12030},
                      FailureCase{"UrlThatDoesNotSplit", [](const PartsServer&) { return std::string("no url at all"); },
                                  12005}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(HttpMemorySessionTest, ALaterSuccessLeavesTheDetailOfTheLastFailure) {
  EXPECT_EQ(Download("http://127.0.0.1:1/x", 100).result, 3u);
  server_.Put("ok", "fine");
  const Outcome out = Download(Url("/ok"), 100);
  EXPECT_EQ(out.result, 0u);
  EXPECT_EQ(out.size, 4u);
  EXPECT_EQ(session_.GetDetail(), 12029u);
}

TEST_F(HttpMemorySessionTest, OneGetOfTheObjectWithoutCredentialsOrCacheHeaders) {
  server_.Put("list/info.bin", "info");
  EXPECT_EQ(Download(Url("/list/info.bin"), 100).result, 0u);
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string& head = requests[0].head;
  EXPECT_EQ(head.substr(0, head.find("\r\n")), "GET /list/info.bin HTTP/1.1");
  EXPECT_EQ(head.find("Authorization"), std::string::npos);
  EXPECT_EQ(head.find("Cache"), std::string::npos);
}

TEST_F(HttpMemorySessionTest, ANamedProxyGetsTheUserAndPasswordAndTheServerNever) {
  testpeers::ProxyPeer proxy(dir_.path(), "proxyuser:secret");
  server_.Put("info", "file information");
  std::vector<BYTE> buffer(100);
  DWORD size = 100;
  const UINT result = session_.Download(Url("/info").c_str(), INTERNET_OPEN_TYPE_PROXY, proxy.Address().c_str(),
                                        "proxyuser", "secret", buffer.data(), &size);
  ASSERT_EQ(result, 0u) << session_.GetDetail();
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + size), "file information");
  const auto proxyHeads = proxy.Heads();
  ASSERT_EQ(proxyHeads.size(), 2u);
  EXPECT_NE(proxyHeads[1].find("Proxy-Authorization: Basic cHJveHl1c2VyOnNlY3JldA=="), std::string::npos);
  for (const auto& request : server_.Requests()) EXPECT_EQ(request.head.find("Authorization"), std::string::npos);
}

// The file information that trickles in keeps no window frozen for ever: under a byte a second
// for a minute of the layer clock is the receive time-out, result 3 with its number.
TEST_F(HttpMemorySessionTest, ATrickleEndsInTheReceiveTimeout) {
  plat::test::UseClock(plat::ClockMode::Virtual);
  server_.Put("list", Pattern(400));
  std::atomic<bool> finished{false};
  auto outcome = std::async(std::launch::async, [&] {
    Outcome result = Download(Url("/list?trickle=1&gap=100"), 4096);
    finished = true;
    return result;
  });
  ASSERT_TRUE(PartsServer::WaitUntil([&] { return !server_.Requests().empty(); }));
  for (int step = 0; step < 8 && !finished; ++step) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    plat::test::Advance(10000);
  }
  ASSERT_EQ(outcome.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  const Outcome result = outcome.get();
  EXPECT_EQ(result.result, UINT(CHTTPMemorySession::RESULT_INTERNET));
  EXPECT_EQ(session_.GetDetail(), 12002u);
  plat::test::Reset();
}

}  // namespace
