// The demo file server answering GETs of the layer's HTTP classes (platform/http/), the way the
// download jobs ask for parts, and answering malformed or escaping requests on a raw socket.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/http/http.h"
#include "release_fixture.h"
#include "support/temp_home.h"
#include "tool_process.h"

namespace {

using namespace tooltest;

// Runs the file server as a child process over a small folder of generated files and checks its
// answers from two sides. The fixture's constructor writes the files, Start launches the process
// and returns its port, and the tests hand that port to Get or RawExchange. Get reads through the
// layer's HTTP classes, so it shows what a download job would see. RawExchange sends bytes as they
// stand, which allows requests the client classes would not form.
constexpr const char* kFileServer = "demo-file-server/starter-file-server";

struct Response {
  DWORD status = 0;
  // Stays empty when the header is missing, which keeps that case apart from a real length of 0,
  // as for the file "empty".
  std::optional<DWORD> length;  // Content-Length
  std::string body;
  std::optional<DWORD> readError;  // a read that threw, after the bytes before it
};

// One GET as a download job makes it: a request on a fresh connection, read to its end.
Response Get(uint16_t port, const std::string& object) {
  Response out;
  // Locals are destroyed in reverse order, so the file goes before the connection and the
  // connection before the session it came from.
  CInternetSession session(nullptr, 1, INTERNET_OPEN_TYPE_DIRECT);
  std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection("127.0.0.1", port));
  std::unique_ptr<CHttpFile> file(connection->OpenRequest(CHttpConnection::HTTP_VERB_GET, object.c_str(), nullptr, 1,
                                                          nullptr, nullptr,
                                                          INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE));
  // The try block covers the reads as well as the sending. Bytes appended before an exception stay
  // in out.body, and the status read earlier stays in out.status; the cut test needs both.
  try {
    file->SendRequest();
    file->QueryInfoStatusCode(out.status);
    DWORD length = 0;
    if (file->QueryInfo(HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, length)) out.length = length;
    // Read returns 0 at the end of the body, which ends the loop. The 100000-byte part takes at
    // least 13 reads of 8192.
    char buffer[8192];
    while (UINT n = file->Read(buffer, sizeof buffer)) out.body.append(buffer, n);
  } catch (CInternetException* e) {
    out.readError = e->m_dwError;
    // MFC exceptions are thrown as pointers, so the handler has to release them with Delete.
    e->Delete();
  }
  file->Close();
  return out;
}

// The whole answer to bytes sent on a plain socket.
std::string RawExchange(uint16_t port, const std::string& request) {
  const int sock = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  // A failed connect or a short send leaves the answer empty, and the raw tests then fail on the
  // status line.
  if (connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      send(sock, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
    char buffer[4096];
    // Reads until recv returns 0 or an error, so it depends on the server closing the connection
    // after its answer. There is no timeout here.
    while (true) {
      const ssize_t n = recv(sock, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      answer.append(buffer, static_cast<size_t>(n));
    }
  }
  close(sock);
  return answer;
}

class FileServerTest : public ::testing::Test {
 protected:
  FileServerTest() {
    // Lies beside the served root, not in it. The dot-dot cases aim at this file, and the raw test
    // searches answers for its text.
    testsupport::WriteFile(dir_ / "outside.txt", "secret");
    // NoiseBytes has to give the same bytes for the same arguments, because the tests call it
    // again with (100000, 1) to get the expected body.
    WriteGameFiles(root_, {{"parts/a.xvd", NoiseBytes(100000, 1), 0},
                           {"empty", "", 0},
                           {"データ/地図.dat", "chizu", 0},
                           {"sub/inner.bin", "inner", 0}});
  }

  uint16_t Start(std::vector<std::string> options = {}) {
    std::vector<std::string> args = {root_.string()};
    args.insert(args.end(), options.begin(), options.end());
    server_ = std::make_unique<ToolProcess>(kFileServer, args);
    const uint16_t port = server_->Port();
    // ASSERT macros need a function returning void, so a failed start is reported with EXPECT,
    // along with the server's error output, and the port 0 is still returned.
    EXPECT_NE(port, 0) << server_->Err();
    return port;
  }

  testsupport::TempDir dir_{"files"};
  fs::path root_ = dir_ / "root";
  // Declared last, so it is destroyed before the temporary folder that the process serves. A new
  // process per test also means fail counts do not carry over.
  std::unique_ptr<ToolProcess> server_;
};

struct GetCase {
  // Becomes the suffix of the test's name, so it must be unique in the list and made of letters
  // and digits.
  const char* name;
  std::string object;
  DWORD status;
  std::string body;  // "@a" stands for the bytes of parts/a.xvd
};

class FileServerGet : public FileServerTest, public ::testing::WithParamInterface<GetCase> {};

TEST_P(FileServerGet, AnswersWithStatusLengthAndBody) {
  const GetCase& c = GetParam();
  const uint16_t port = Start();
  const Response response = Get(port, c.object);
  const std::string body = c.body == "@a" ? NoiseBytes(100000, 1) : c.body;
  EXPECT_EQ(response.status, c.status);
  EXPECT_FALSE(response.readError);
  EXPECT_EQ(response.body, body);
  // ASSERT, because the next line dereferences the optional.
  ASSERT_TRUE(response.length) << "every answer carries Content-Length";
  EXPECT_EQ(*response.length, response.body.size());
}

// The 404 cases have a body too: "404 Not Found\n" is 14 bytes, so Content-Length must be 14
// there. A folder is answered like a missing file, with no listing.
INSTANTIATE_TEST_SUITE_P(Cases, FileServerGet,
                         ::testing::Values(GetCase{"Part", "/parts/a.xvd", 200, "@a"},
                                           GetCase{"EmptyFile", "/empty", 200, ""},
                                           GetCase{"JapaneseName", "/データ/地図.dat", 200, "chizu"},
                                           GetCase{"QueryIgnored", "/sub/inner.bin?x=1", 200, "inner"},
                                           GetCase{"Missing", "/parts/b.xvd", 404, "404 Not Found\n"},
                                           GetCase{"Folder", "/sub", 404, "404 Not Found\n"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(FileServerTest, NotFoundOptionFailsOnlyThatPathAndOnlyAsOftenAsAsked) {
  // The count lives in the server process, so all four requests go to the same one. The request
  // for /empty must not use up a failure: the part then gives 404, 404 and 200.
  const uint16_t port = Start({"--not-found", "/parts/a.xvd", "--fail-count", "2"});
  EXPECT_EQ(Get(port, "/empty").status, 200u);
  EXPECT_EQ(Get(port, "/parts/a.xvd").status, 404u);
  EXPECT_EQ(Get(port, "/parts/a.xvd").status, 404u);
  const Response third = Get(port, "/parts/a.xvd");
  EXPECT_EQ(third.status, 200u);
  EXPECT_EQ(third.body, NoiseBytes(100000, 1));
}

TEST_F(FileServerTest, CutOptionAnnouncesTheWholeLengthAndSendsHalf) {
  const uint16_t port = Start({"--cut", "parts/a.xvd"});
  const Response response = Get(port, "/parts/a.xvd");
  EXPECT_EQ(response.status, 200u);
  // An empty optional compares unequal to a number, so a missing header fails here without a
  // separate check.
  EXPECT_EQ(response.length, 100000u);
  EXPECT_TRUE(response.readError) << "the read after the cut fails";
  EXPECT_EQ(response.body, NoiseBytes(100000, 1).substr(0, 50000));
}

TEST_F(FileServerTest, RateOptionSendsTheWholeFileNoFasterThanAsked) {
  const uint16_t port = Start({"--rate", "400000"});
  // Taken after Start, so launching the process does not count. There is no upper bound, which
  // keeps a slow machine from failing the test.
  const auto start = std::chrono::steady_clock::now();
  const Response response = Get(port, "/parts/a.xvd");
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(response.status, 200u);
  EXPECT_EQ(response.body, NoiseBytes(100000, 1));
  // 100000 bytes at 400000 a second: a quarter of a second at least.
  EXPECT_GE(took, std::chrono::milliseconds(240));
}

TEST_F(FileServerTest, FilesAddedAfterTheStartAreServed) {
  const uint16_t port = Start();
  // This first 404 shows that the server was already running, and had already looked for the name,
  // before the file was written.
  EXPECT_EQ(Get(port, "/late.bin").status, 404u);
  testsupport::WriteFile(root_ / "late.bin", "now");
  EXPECT_EQ(Get(port, "/late.bin").body, "now");
}

struct RawCase {
  const char* name;
  std::string request;
  std::string statusLine;
};

class FileServerRaw : public FileServerTest, public ::testing::WithParamInterface<RawCase> {};

TEST_P(FileServerRaw, AnswersWithAStatusAndContentLength) {
  const RawCase& c = GetParam();
  const uint16_t port = Start();
  const std::string answer = RawExchange(port, c.request);
  EXPECT_EQ(answer.substr(0, answer.find("\r\n")), c.statusLine) << answer;
  // The blank line ends the headers; adding 4 skips its "\r\n\r\n" to reach the body.
  const size_t end = answer.find("\r\n\r\n");
  ASSERT_NE(end, std::string::npos) << answer;
  const std::string body = answer.substr(end + 4);
  // The closing "\r\n" is part of the search, so a body of 5 bytes does not match a header that
  // says 50.
  EXPECT_NE(answer.find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos) << answer;
  EXPECT_EQ(answer.find("secret"), std::string::npos);
}

// EncodedNul would find the existing file "empty" if the name were cut at the zero byte, so 404
// shows the whole name counts. RelativeTarget names an existing file too, but without the leading
// slash it is a bad request. AbsoluteTarget gives a full URL, and its path part picks the file.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileServerRaw,
    ::testing::Values(RawCase{"DotDotLeavesTheRoot", "GET /../outside.txt HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 404 Not Found"},
                      RawCase{"EncodedDotDot", "GET /%2e%2e/outside.txt HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
                      RawCase{"EncodedNul", "GET /empty%00.txt HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
                      RawCase{"OtherMethod", "POST /empty HTTP/1.1\r\nContent-Length: 0\r\n\r\n",
                              "HTTP/1.1 405 Method Not Allowed"},
                      RawCase{"NotHttp", "HELLO\r\n\r\n", "HTTP/1.1 400 Bad Request"},
                      RawCase{"RelativeTarget", "GET empty HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
                      RawCase{"AbsoluteTarget", "GET http://127.0.0.1/sub/inner.bin HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
