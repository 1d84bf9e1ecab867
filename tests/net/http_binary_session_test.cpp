// CHTTPBinarySession on its transfer thread against the parts server: the notifications a test
// window receives, the file written, abort and stop, refused starts and the proxy's credentials.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "net/http_binary_session.h"
#include "peers/http_parts_peer.h"
#include "platform/framework.h"
#include "platform/test/clock.h"
#include "platform/test/ui_fixture.h"
#include "platform/ui/message_queue.h"
#include "support/temp_home.h"
#include "util/download_notify_codes.h"

namespace {

namespace fs = std::filesystem;
using testpeers::PartsServer;

// Downloads from a local PartsServer into out.bin in a temporary folder and compares the
// notifications with the expected ones. A session is given the window and kMessage before it
// starts; each notification then reaches CRecordingWindow as a code in wParam and a value in
// lParam and is added to notes. The waiting helpers pump the message queue until a final code
// shows up there. After that the tests stop the session and look at the notes, the file and, for
// the proxy, the request heads.
constexpr UINT kMessage = 0x8402;

// One notification. The defaulted comparison lets a test compare a whole list, order included, in
// a single expectation.
struct Note {
  UINT code = 0;
  int value = 0;
  bool operator==(const Note&) const = default;
};

std::string Describe(const std::vector<Note>& notes) {
  std::ostringstream out;
  for (const Note& n : notes) out << n.code << ":" << n.value << " ";
  return out.str();
}

// Works by exclusion: whatever is not one of the three progress codes ends a wait. A failure such
// as DLNOTIFY_CONNECT_FAILED therefore stops it at once instead of letting it run into the time
// limit.
bool IsFinal(UINT code) {
  return code != DLNOTIFY_TOTAL_SIZE && code != DLNOTIFY_BYTES && code != DLNOTIFY_STARTED;
}

class CRecordingWindow : public CWnd {
 public:
  std::vector<Note> notes;

  BOOL Make() {
    static const char kClass[] = "BinarySessionTest";
    WNDCLASSEXA existing{};
    // Each test makes a new window in the same process, but the class can be registered only once,
    // so it is looked up first.
    if (!GetClassInfoExA(nullptr, kClass, &existing)) {
      WNDCLASSEXA wc{};
      wc.lpfnWndProc = AfxWndProc;
      wc.lpszClassName = kClass;
      RegisterClassExA(&wc);
    }
    return CreateEx(0, kClass, "binary", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kMessage) {
      notes.push_back(Note{static_cast<UINT>(wParam), static_cast<int>(lParam)});
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

class HttpBinarySessionTest : public plat::test::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    plat::test::UseClock(plat::ClockMode::Virtual);
    window_ = std::make_unique<CRecordingWindow>();
    ASSERT_TRUE(window_->Make());
  }
  void TearDown() override {
    // The window has to go while the UI set up by the base fixture still exists.
    window_.reset();
    UiFixture::TearDown();
  }

  std::string Url(const std::string& path) const { return "http://" + server_.Host() + path; }
  std::string Target() const { return (dir_ / "out.bin").string(); }

  bool PumpUntil(const std::function<bool()>& condition) {
    // The pump runs as part of the wait; without it the notifications would stay in the queue and
    // the condition would not come true.
    return PartsServer::WaitUntil(condition, [] { plat::ui::PumpUntilIdle(true); });
  }
  bool WaitForFinal() {
    return PumpUntil([this] {
      // Looks through all notes since the window was made. They are not cleared between transfers,
      // so a second wait in the same test would return at once on the old final code.
      return std::any_of(window_->notes.begin(), window_->notes.end(), [](const Note& n) { return IsFinal(n.code); });
    });
  }
  // Starts a direct transfer, waits for its end and stops the session.
  std::vector<Note> Run(const std::string& url) {
    CHTTPBinarySession session;
    session.SetNotifyWindow(window_->GetSafeHwnd(), kMessage);
    CFileException error;
    EXPECT_TRUE(session.Start(url.c_str(), Target().c_str(), &error));
    EXPECT_TRUE(WaitForFinal()) << Describe(window_->notes);
    session.Stop();
    // Takes in whatever is still queued after the stop, so a surplus notification would show up in
    // the returned list.
    PumpUntilIdle();
    return window_->notes;
  }

  testsupport::TempDir dir_{"bin"};
  // Built from dir_, so it must be declared after it; members are destroyed in reverse order,
  // which also ends the server before its folder goes.
  PartsServer server_{dir_.path()};
  std::unique_ptr<CRecordingWindow> window_;
};

TEST_F(HttpBinarySessionTest, TenThousandBytesAreReportedAndWritten) {
  const std::string body(10000, 'x');
  server_.Put("ten", body);
  EXPECT_EQ(Run(Url("/ten")), (std::vector<Note>{{DLNOTIFY_STARTED, 0}, {DLNOTIFY_TOTAL_SIZE, 10000},
                                                 {DLNOTIFY_BYTES, 10000}, {DLNOTIFY_COMPLETE, 10000}}));
  EXPECT_EQ(testsupport::ReadFile(dir_ / "out.bin"), body);
}

TEST_F(HttpBinarySessionTest, ProgressComesOnlyPastFourKibibytes) {
  // Exactly 4096 bytes is still not past the limit, so no DLNOTIFY_BYTES is expected, while the
  // 10000 bytes of the test above get one.
  server_.Put("small", std::string(4096, 's'));
  EXPECT_EQ(Run(Url("/small")),
            (std::vector<Note>{{DLNOTIFY_STARTED, 0}, {DLNOTIFY_TOTAL_SIZE, 4096}, {DLNOTIFY_COMPLETE, 4096}}));
}

TEST_F(HttpBinarySessionTest, ProgressIsARunningTotalAndNoLengthMeansNoCodeOne) {
  server_.Put("big", std::string(250000, 'b'));
  const std::vector<Note> notes = Run(Url("/big?close"));
  // How many progress notes come depends on how the data arrives, so only the least is fixed: the
  // start, one progress note and the end.
  ASSERT_GE(notes.size(), 3u);
  EXPECT_EQ(notes.front(), (Note{DLNOTIFY_STARTED, 0}));
  EXPECT_EQ(notes.back(), (Note{DLNOTIFY_COMPLETE, 250000}));
  int last = 0;
  // Runs over the notes between the first and the last. Each must be a progress note with a larger
  // total than the one before, so a DLNOTIFY_TOTAL_SIZE here would fail.
  for (size_t i = 1; i + 1 < notes.size(); ++i) {
    EXPECT_EQ(notes[i].code, unsigned(DLNOTIFY_BYTES)) << Describe(notes);
    EXPECT_GT(notes[i].value, last);
    last = notes[i].value;
  }
  EXPECT_EQ(testsupport::ReadFile(dir_ / "out.bin").size(), 250000u);
}

struct FailureCase {
  const char* name;
  const char* path;  // below the parts server, or a whole URL
  std::vector<Note> notes;
};

class HttpBinarySessionFailure : public HttpBinarySessionTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HttpBinarySessionFailure, EndsWithOneFinalCode) {
  const FailureCase& c = GetParam();
  server_.Put("short", std::string(9000, 'h'));
  // rfind with position 0 tests for a prefix: "/missing" gets the server's address put in front,
  // while a path that begins with "http" is used as it stands.
  const std::string url = std::string(c.path).rfind("http", 0) == 0 ? std::string(c.path) : Url(c.path);
  EXPECT_EQ(Run(url), c.notes);
}

// The notes show how far each transfer got. A 404 or a failed connection gives its final code
// without DLNOTIFY_STARTED, while a body that ends early has already reported its start and its
// announced size of 9000.
INSTANTIATE_TEST_SUITE_P(
    Cases, HttpBinarySessionFailure,
    ::testing::Values(FailureCase{"NotFound", "/missing", {{DLNOTIFY_CONNECT_FAILED, 404}}},
                      FailureCase{"NobodyListens", "http://127.0.0.1:1/x", {{DLNOTIFY_REQUEST_FAILED, 12029}}},
                      FailureCase{"BodyShorterThanAnnounced",
                                  "/short?short=100",
                                  {{DLNOTIFY_STARTED, 0}, {DLNOTIFY_TOTAL_SIZE, 9000}, {DLNOTIFY_READ_FAILED, 12030}}}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(HttpBinarySessionTest, AbortEndsTheTransferWithFour) {
  server_.Put("slow", std::string(400000, 'w'));
  CHTTPBinarySession session;
  session.SetNotifyWindow(window_->GetSafeHwnd(), kMessage);
  ASSERT_TRUE(session.Start(Url("/slow?pieces=100&gap=10").c_str(), Target().c_str(), nullptr));
  // Waits for a first note so that the abort meets a transfer under way, not one that has yet to
  // begin.
  ASSERT_TRUE(PumpUntil([&] { return !window_->notes.empty(); }));
  session.Abort();
  ASSERT_TRUE(WaitForFinal());
  session.Stop();
  PumpUntilIdle();
  EXPECT_EQ(window_->notes.back(), (Note{DLNOTIFY_STOPPED, 0})) << Describe(window_->notes);
  // file_size throws when the file is missing, so the partial file must remain after an abort and
  // be shorter than the full body.
  EXPECT_LT(fs::file_size(dir_ / "out.bin"), 400000u);
}

TEST_F(HttpBinarySessionTest, StopAfterTheTransferEndedFindsTheFileClosedAndWhole) {
  server_.Put("done", "complete");
  CHTTPBinarySession session;
  session.SetNotifyWindow(window_->GetSafeHwnd(), kMessage);
  ASSERT_TRUE(session.Start(Url("/done").c_str(), Target().c_str(), nullptr));
  ASSERT_TRUE(WaitForFinal());
  // The file is whole as soon as the end is reported.
  EXPECT_EQ(testsupport::ReadFile(dir_ / "out.bin"), "complete");
  session.Stop();
  // A second stop must change nothing: the last note is still the completion with its 8 bytes.
  session.Stop();
  PumpUntilIdle();
  EXPECT_EQ(window_->notes.back(), (Note{DLNOTIFY_COMPLETE, 8}));
}

TEST_F(HttpBinarySessionTest, RefusedStartsAnswerFalseAndPostNothing) {
  {
    CHTTPBinarySession session;
    session.SetNotifyWindow(window_->GetSafeHwnd(), kMessage);
    EXPECT_FALSE(session.Start("ftp://127.0.0.1/x", Target().c_str(), nullptr));
    EXPECT_FALSE(session.StartWithProxy("https://127.0.0.1/x", Target().c_str(), nullptr, nullptr, "", ""));
    session.Stop();
  }
  // A refused address must not leave an empty target file behind.
  EXPECT_FALSE(fs::exists(dir_ / "out.bin"));
  fs::create_directories(dir_ / "folder");
  CHTTPBinarySession session;
  session.SetNotifyWindow(window_->GetSafeHwnd(), kMessage);
  CFileException error;
  // The address is fine here, but the target is a folder and cannot be opened as a file; the cause
  // comes back through the error object.
  EXPECT_FALSE(session.Start(Url("/x").c_str(), (dir_ / "folder").string().c_str(), &error));
  EXPECT_EQ(error.m_cause, CFileException::accessDenied);
  session.Stop();
  // The queue is emptied first, since a notification still waiting in it would otherwise go
  // unnoticed.
  PumpUntilIdle();
  EXPECT_TRUE(window_->notes.empty());
}

TEST_F(HttpBinarySessionTest, ANamedProxyGetsTheUserAndPassword) {
  testpeers::ProxyPeer proxy(dir_.path(), ":secret");
  server_.Put("via", "proxied");
  CHTTPBinarySession session;
  session.SetNotifyWindow(window_->GetSafeHwnd(), kMessage);
  ASSERT_TRUE(session.StartWithProxy(Url("/via").c_str(), Target().c_str(), nullptr, proxy.Address().c_str(), "",
                                     "secret"));
  ASSERT_TRUE(WaitForFinal());
  session.Stop();
  EXPECT_EQ(window_->notes.back(), (Note{DLNOTIFY_COMPLETE, 7})) << Describe(window_->notes);
  EXPECT_EQ(testsupport::ReadFile(dir_ / "out.bin"), "proxied");
  const auto heads = proxy.Heads();
  ASSERT_EQ(heads.size(), 2u);
  // The user name is empty, so the encoded pair begins with the colon. Only the second of the two
  // requests is checked for it.
  EXPECT_NE(heads[1].find("Proxy-Authorization: Basic OnNlY3JldA=="), std::string::npos);
  // The credentials are meant for the proxy alone. The search also matches inside
  // "Proxy-Authorization", so neither header may reach the server.
  for (const auto& request : server_.Requests()) EXPECT_EQ(request.head.find("Authorization"), std::string::npos);
}

}  // namespace
