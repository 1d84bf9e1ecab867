// What a login server sends, as the install page's login socket receives it: the bytes written to
// the connection in pieces the input chooses, framed as bin16 records by the fen library, handed
// through CFenSocket to CMxOnlineSocket and its reply handling. What must hold, against the stream
// read independently here:
// - every whole record up to the first bad one is handled in order: a reply 36 raises its event and
//   leaves the login result and the URL as the last good reply says; an empty record is skipped;
// - the first record that is not a well-formed reply 36 ends the connection as a protocol error
//   (close code kind 4, detail 3), which sets the login error; nothing after it is handled;
// - without a bad record the connection stays open and the login error stays clear.
// Input: a byte for the slicing, then the stream.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/process_globals.h"
#include "fuzz_check.h"
#include "login_model.h"

namespace {

using namespace loginmodel;

const char kUnchangedUrl[] = "http://unchanged.invalid/list";
constexpr DWORD kProtocolErrorClose = 4 | (3u << 16);

RecordingSocket* loginSocket = nullptr;
int listener = -1;
uint16_t listenPort = 0;

// Polls until the connection has taken in every byte sent to it (its byte count from `base` reaches
// `written`, or its buffer is full) and a pass changes nothing more.
void Settle(uint64_t base, uint64_t written) {
  for (int pass = 0; pass < 10000; ++pass) {
    const int fd = loginSocket->Descriptor();
    if (fd < 0) return;
    const size_t events = loginSocket->events.size();
    const int32_t held = loginSocket->Held();
    loginSocket->Poll(1);
    const bool unchanged = events == loginSocket->events.size() && held == loginSocket->Held();
    if (unchanged && (loginSocket->Full() || loginSocket->Received() - base == written)) return;
    if (unchanged) fuzzsupport::WaitReadable(loginSocket->Descriptor(), 1);  // bytes still on their way through the loopback
  }
  FUZZ_CHECK(false, "the connection never settled");
}

struct Outcome {
  std::vector<Reply> replies;
  bool protocolError = false;
  LONG result = LOGIN_RESULT_WAITING;
  std::string url = kUnchangedUrl;
  bool known = true;
};

// The bin16 records of the stream, each as the login socket must take it.
Outcome Read(const uint8_t* data, size_t size) {
  Outcome outcome;
  for (size_t at = 0; size - at >= 2;) {
    const size_t length = size_t{data[at]} << 8 | data[at + 1];
    if (size - at - 2 < length) break;
    const uint8_t* record = data + at + 2;
    at += 2 + length;
    if (length == 0) continue;
    int error = 0;
    bool ambiguous = false;
    const std::optional<Reply> reply =
        record[0] == CAllFilesCheckerSocket::msgFileInfoReply ? ParseReply(record, length, error, ambiguous) : std::nullopt;
    if (!reply) {
      outcome.protocolError = true;
      break;
    }
    outcome.replies.push_back(*reply);
    const Expected expected = ExpectedLogin(*reply);
    if (!expected.known) outcome.known = false;
    if (expected.result) outcome.result = *expected.result;
    if (expected.url) outcome.url = *expected.url;
  }
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::IsolateEnvironmentOnce();
  loginSocket = new RecordingSocket;  // lives as long as the process, with the library it started
  if (!loginSocket->Start()) std::abort();
  listener = fuzzsupport::ListenLoopback(&listenPort);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  const uint8_t* stream = data + 1;
  const size_t streamSize = size - 1;
  loginSocket->events.clear();
  g_loginState = LOGIN_STATE_CONNECTING;
  g_loginResult = LOGIN_RESULT_WAITING;
  g_loginError = FALSE;
  g_strFileInfoUrl = kUnchangedUrl;

  FUZZ_CHECK(loginSocket->Connect("127.0.0.1", listenPort) == 0, "connect failed");
  const int peer = accept(listener, nullptr, nullptr);
  FUZZ_CHECK(peer >= 0, "accept failed");
  for (int i = 0; i < 10000 && g_loginState == LOGIN_STATE_CONNECTING; ++i) loginSocket->Poll(1);
  FUZZ_CHECK(g_loginState == LOGIN_STATE_CONNECTED, "login state %ld after the connect", static_cast<long>(g_loginState));
  loginSocket->events.clear();
  const uint64_t base = loginSocket->Received();  // the record's count is kept across connections

  size_t offset = 0;
  for (size_t piece : fuzzsupport::Slices(data[0], streamSize)) {
    if (loginSocket->Descriptor() < 0) break;
    FUZZ_CHECK(send(peer, stream + offset, piece, MSG_NOSIGNAL) == static_cast<ssize_t>(piece), "send failed");
    offset += piece;
    Settle(base, offset);
  }

  const Outcome outcome = Read(stream, streamSize);
  std::vector<Reply> handled;
  bool closedAsProtocolError = false;
  for (const Event& event : loginSocket->events) {
    if (event.kind == CAllFilesCheckerSocket::eventReply) {
      FUZZ_CHECK(!closedAsProtocolError && event.reply, "a reply after the close");
      handled.push_back(*event.reply);
    } else {
      FUZZ_CHECK(event.kind == CAllFilesCheckerSocket::eventClosed && static_cast<DWORD>(event.code) == kProtocolErrorClose,
                 "event %d with code 0x%x", event.kind, static_cast<unsigned>(event.code));
      closedAsProtocolError = true;
    }
  }
  FUZZ_CHECK(handled.size() == outcome.replies.size(), "%zu replies handled, the stream holds %zu", handled.size(),
             outcome.replies.size());
  for (size_t i = 0; i < handled.size(); ++i) {
    const Reply& want = outcome.replies[i];
    FUZZ_CHECK(handled[i].first == want.first && handled[i].second == want.second && handled[i].bytes == want.bytes,
               "reply %zu differs from the stream", i);
  }
  FUZZ_CHECK(closedAsProtocolError == outcome.protocolError, "protocol-error close %d, expected %d",
             closedAsProtocolError, outcome.protocolError);
  FUZZ_CHECK(static_cast<bool>(g_loginError) == outcome.protocolError, "login error %d", g_loginError);
  FUZZ_CHECK((loginSocket->Descriptor() >= 0) == !outcome.protocolError, "connection open %d",
             loginSocket->Descriptor() >= 0);
  if (outcome.known) {
    const std::string url(g_strFileInfoUrl.GetString(), static_cast<size_t>(g_strFileInfoUrl.GetLength()));
    FUZZ_CHECK(g_loginResult == outcome.result, "login result %ld, expected %ld", static_cast<long>(g_loginResult),
               static_cast<long>(outcome.result));
    FUZZ_CHECK(url == outcome.url, "URL \"%s\"", url.c_str());
  }

  loginSocket->Disconnect();
  close(peer);
  for (int i = 0; i < 10000 && loginSocket->IsConnected(); ++i) loginSocket->Poll(1);
  FUZZ_CHECK(!loginSocket->IsConnected(), "the connection outlived its close");
  return 0;
}
