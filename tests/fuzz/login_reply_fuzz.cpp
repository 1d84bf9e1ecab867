// Any record the login server sends, as the library hands it to the installer's login socket: the
// socket's record handling, the parse of reply 36 and the login result it leads to. What must hold,
// checked against the reply's layout read independently here:
// - a record that is not reply 36 gives -1 and changes nothing;
// - a malformed reply gives one of the parse errors (-2, -26, -46), raises no event, changes nothing;
// - a well-formed reply raises exactly one event with its fields, and the login result and the
//   file-information URL become what the reply says.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/process_globals.h"
#include "fuzz_check.h"
#include "login_model.h"

namespace {

using namespace loginmodel;

const char kUnchangedUrl[] = "http://unchanged.invalid/list";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::IsolateEnvironmentOnce();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x100000) return 0;
  g_loginResult = LOGIN_RESULT_WAITING;
  g_loginError = FALSE;
  g_strFileInfoUrl = kUnchangedUrl;
  const std::vector<uint8_t> record(data, data + size);  // exactly the record, so a read past it is seen

  RecordingSocket socket;
  const LONG result = socket.OnReceive(record.empty() ? nullptr : record.data(), static_cast<int>(record.size()));
  const std::string url(g_strFileInfoUrl.GetString(), static_cast<size_t>(g_strFileInfoUrl.GetLength()));

  if (size < 1 || data[0] != CAllFilesCheckerSocket::msgFileInfoReply) {
    FUZZ_CHECK(result == -1, "a record that is not reply 36 gave %ld", static_cast<long>(result));
    FUZZ_CHECK(socket.events.empty() && g_loginResult == LOGIN_RESULT_WAITING && url == kUnchangedUrl,
               "a record that is not reply 36 changed the state");
    return 0;
  }

  int error = 0;
  bool ambiguous = false;
  const std::optional<Reply> reply = ParseReply(data, size, error, ambiguous);
  if (!reply) {
    FUZZ_CHECK(result == error || (ambiguous && (result == -2 || result == -46)), "reply parse gave %ld, not %d",
               static_cast<long>(result), error);
    FUZZ_CHECK(socket.events.empty() && g_loginResult == LOGIN_RESULT_WAITING && url == kUnchangedUrl,
               "a malformed reply changed the state");
    return 0;
  }

  FUZZ_CHECK(result == 0, "a well-formed reply gave %ld", static_cast<long>(result));
  FUZZ_CHECK(socket.events.size() == 1, "%zu events", socket.events.size());
  const Event& event = socket.events.front();
  FUZZ_CHECK(event.kind == CAllFilesCheckerSocket::eventReply && event.messageId == 36 && event.code == reply->result,
             "event %d, id %d, code %d", event.kind, event.messageId, event.code);
  FUZZ_CHECK(event.reply && event.reply->first == reply->first && event.reply->second == reply->second &&
                 event.reply->third == reply->third && event.reply->fourth == reply->fourth &&
                 event.reply->bytes == reply->bytes && event.reply->text == reply->text.substr(0, reply->text.find('\0')),
             "the reply object differs from the record");
  const Expected expected = ExpectedLogin(*reply);
  if (expected.known) {
    const LONG result = expected.result.value_or(LOGIN_RESULT_WAITING);
    FUZZ_CHECK(g_loginResult == result, "login result %ld, expected %ld", static_cast<long>(g_loginResult),
               static_cast<long>(result));
    FUZZ_CHECK(url == expected.url.value_or(kUnchangedUrl), "URL \"%s\"", url.c_str());
  }
  FUZZ_CHECK(!g_loginError, "a reply set the login error");
  return 0;
}
