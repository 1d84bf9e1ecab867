// Any record the login server sends, as the library hands it to the installer's login socket: the
// socket's record handling, the parse of reply 36 and the login result it leads to. What must hold,
// checked against the reply's layout read independently here:
// - a record that is not reply 36 gives -1 and changes nothing;
// - a malformed reply gives one of the parse errors (-2, -26, -46), raises no event, changes nothing;
// - a well-formed reply raises exactly one event with its fields, and the login result and the
//   file-information URL become what the reply says.
#include <cctype>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/process_globals.h"
#include "fuzz_check.h"
#include "net/mx_online_socket.h"

namespace {

struct Reply {
  uint32_t first = 0, second = 0;
  int32_t result = 0;
  uint8_t third = 0, fourth = 0;
  std::string bytes, text;
};

struct Cursor {
  const uint8_t* data;
  size_t size;
  size_t at = 1;
  int error = 0;  // the first error met

  bool Fixed(size_t count, uint64_t& value) {
    if (error != 0) return false;
    if (size - at < count) {
      error = -2;
      return false;
    }
    value = 0;
    for (size_t i = 0; i < count; ++i) value = value << 8 | data[at++];
    return true;
  }
  // A length header and its bytes; `limit` is the field's buffer. Both -2 and -46 describe a string
  // that is too long and cut short at once; `ambiguous` says so.
  bool String(size_t limit, std::string& out, bool& ambiguous) {
    if (error != 0) return false;
    if (at >= size) return Fail(-46);
    const uint8_t first = data[at];
    size_t header = 1;
    uint64_t length = first;
    if (first == 255) return Fail(-26);
    if (first == 253 || first == 254) {
      header = first == 253 ? 5 : 9;
      if (size - at < header) return Fail(-46);
      uint64_t high = 0, low = 0;
      for (size_t i = 0; i < 4; ++i) low = low << 8 | data[at + 1 + i];
      if (first == 254) {
        high = low;
        low = 0;
        for (size_t i = 0; i < 4; ++i) low = low << 8 | data[at + 5 + i];
        if (high != 0) return Fail(-26);
      }
      length = low;
    }
    const bool cut = header + length > size - at;
    if (cut && length > limit) ambiguous = true;
    if (cut) return Fail(-46);
    if (length > limit) return Fail(-2);
    out.assign(reinterpret_cast<const char*>(data + at + header), length);
    at += header + length;
    return true;
  }
  bool Fail(int code) {
    error = code;
    return false;
  }
};

// The reply's layout: id, first, second, result, third, fourth, byte field, text field.
std::optional<Reply> ParseReply(const uint8_t* data, size_t size, int& error, bool& ambiguous) {
  Cursor cursor{data, size};
  Reply reply;
  uint64_t value = 0;
  if (cursor.Fixed(4, value)) reply.first = static_cast<uint32_t>(value);
  if (cursor.Fixed(4, value)) reply.second = static_cast<uint32_t>(value);
  if (cursor.Fixed(4, value)) reply.result = static_cast<int32_t>(static_cast<uint32_t>(value));
  if (cursor.Fixed(1, value)) reply.third = static_cast<uint8_t>(value);
  if (cursor.Fixed(1, value)) reply.fourth = static_cast<uint8_t>(value);
  cursor.String(CAllFilesCheckerSocket::kMaxReplyBytes, reply.bytes, ambiguous);
  cursor.String(CAllFilesCheckerSocket::kMaxReplyText, reply.text, ambiguous);
  error = cursor.error;
  if (error != 0) return std::nullopt;
  return reply;
}

// The number before ">" as atoi reads it; nullopt when it does not fit an int.
std::optional<long long> LeadingNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > INT_MAX) return std::nullopt;
  }
  return negative ? -value : value;
}

struct Expected {
  LONG result;
  std::optional<std::string> url;  // nullopt: unchanged
  bool known = true;               // false when atoi's overflow leaves the outcome open
};

Expected ExpectedLogin(const Reply& reply) {
  switch (reply.result) {
    case -100:
    case -98:
      if (reply.third != reply.fourth) return {LOGIN_RESULT_WAITING, std::nullopt};
      return {reply.result == -100 ? LOGIN_RESULT_MAINTENANCE : LOGIN_RESULT_BUSY, std::nullopt};
    case -3:
      return {LOGIN_RESULT_UPDATED, std::nullopt};
    case -1:
      return {LOGIN_RESULT_NO_SERVICE, std::nullopt};
    case 1: {
      const std::string text = reply.bytes.substr(0, reply.bytes.find('\0'));
      const size_t mark = text.find('>');
      if (mark == std::string::npos) return {LOGIN_RESULT_URL, text};
      const std::optional<long long> number = LeadingNumber(text.substr(0, mark));
      if (!number) return {0, std::nullopt, false};
      if (*number > 4) return {LOGIN_RESULT_UNUSABLE, std::nullopt};
      return {LOGIN_RESULT_URL, text.substr(mark + 1)};
    }
    default:
      return {LOGIN_RESULT_UNUSABLE, std::nullopt};
  }
}

struct Event {
  int kind, messageId, code;
  std::optional<Reply> reply;
};

// The install page's socket, with every event seen on its way to the real handler.
class RecordingSocket : public CMxOnlineSocket {
 public:
  void OnEvent(int kind, int messageId, int reserved, int code, void* data) override {
    Event event{kind, messageId, code, std::nullopt};
    if (kind == eventReply && data != nullptr) {
      const auto* object = static_cast<const CVersionNotifyObj*>(data);
      Reply reply;
      reply.first = object->m_dwFirst;
      reply.second = object->m_dwSecond;
      reply.third = static_cast<uint8_t>(object->m_dwThird);
      reply.fourth = static_cast<uint8_t>(object->m_dwFourth);
      reply.bytes.assign(reinterpret_cast<const char*>(object->GetBytes()), static_cast<size_t>(object->GetBytesSize()));
      reply.text.assign(object->m_strText.GetString(), static_cast<size_t>(object->m_strText.GetLength()));
      event.reply = reply;
    }
    events.push_back(event);
    CMxOnlineSocket::OnEvent(kind, messageId, reserved, code, data);
  }
  std::vector<Event> events;
};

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
    FUZZ_CHECK(g_loginResult == expected.result, "login result %ld, expected %ld", static_cast<long>(g_loginResult),
               static_cast<long>(expected.result));
    FUZZ_CHECK(url == expected.url.value_or(kUnchangedUrl), "URL \"%s\"", url.c_str());
  }
  FUZZ_CHECK(!g_loginError, "a reply set the login error");
  return 0;
}
