// Builds what the login server sends: reply 36 payloads and their bin16 framing as the hex text
// that framed_peer.py takes for --reply-raw.
#pragma once

#include <cstdint>
#include <string>

namespace testpeers {

inline std::string HexOf(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char c : bytes) {
    text += digits[c >> 4];
    text += digits[c & 15];
  }
  return text;
}

inline std::string BigEndian32(uint32_t value) {
  return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                     static_cast<char>(value)};
}

// A byte string with its 1-byte length header (below 253 bytes) or its 5-byte header.
inline std::string LengthPrefixed(const std::string& bytes) {
  if (bytes.size() < 253) return std::string(1, static_cast<char>(bytes.size())) + bytes;
  return std::string(1, '\xFD') + BigEndian32(static_cast<uint32_t>(bytes.size())) + bytes;
}

// Reply 36: numbers 1 and 2, the result, the third and fourth number, the byte field (the URL
// text) and an empty text field.
inline std::string LoginReply(int32_t result, const std::string& byteField, uint8_t third = 0, uint8_t fourth = 0) {
  return std::string(1, '\x24') + BigEndian32(1) + BigEndian32(2) + BigEndian32(static_cast<uint32_t>(result)) +
         std::string{static_cast<char>(third), static_cast<char>(fourth)} + LengthPrefixed(byteField) +
         LengthPrefixed("");
}

// One bin16 record as hex.
inline std::string FramedHex(const std::string& payload) {
  return HexOf(std::string{static_cast<char>(payload.size() >> 8), static_cast<char>(payload.size())} + payload);
}

}  // namespace testpeers
