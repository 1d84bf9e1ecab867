// The login server's reply 36 read independently of the installer, what a reply does to the login
// state, and the install page's login socket with every event recorded on its way to the real
// handler: shared by the fuzz targets of the login socket.
#pragma once

#include <cctype>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/mx_online_socket.h"

namespace loginmodel {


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
inline std::optional<Reply> ParseReply(const uint8_t* data, size_t size, int& error, bool& ambiguous) {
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
inline std::optional<long long> LeadingNumber(const std::string& text) {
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

// What a reply does to the login result and the URL (nullopt: leaves it as it was).
struct Expected {
  std::optional<LONG> result;
  std::optional<std::string> url;
  bool known = true;  // false when atoi's overflow leaves the outcome open
};

inline Expected ExpectedLogin(const Reply& reply) {
  switch (reply.result) {
    case -100:
    case -98:
      if (reply.third != reply.fourth) return {std::nullopt, std::nullopt};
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
      if (!number) return {std::nullopt, std::nullopt, false};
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
  // The connection's socket, while there is one.
  int Descriptor() const {
    if (m_pProtocol == nullptr || !fen_conn_is_valid(m_pProtocol->connection.rec, m_pProtocol->connection.serial))
      return -1;
    return m_pProtocol->connection.rec->sock;
  }
  // Whether the connection's receive buffer takes nothing more from its socket.
  bool Full() const { return Descriptor() >= 0 && fen_buf_space(&m_pProtocol->connection.rec->erb) == 0; }
  // The bytes the connection has received from its socket.
  uint64_t Received() const { return Descriptor() >= 0 ? m_pProtocol->connection.rec->stat.bytes_received : 0; }
  // The bytes the connection holds, received and not yet parsed.
  int32_t Held() const {
    if (Descriptor() < 0) return 0;
    const fen_conn* rec = m_pProtocol->connection.rec;
    return fen_buf_len(&rec->erb) + fen_buf_len(&rec->rb);
  }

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

}  // namespace loginmodel
