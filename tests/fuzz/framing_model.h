// The records a received stream holds under bin16, bin32 or text framing, read independently of
// the transport libraries, for the framing targets of fen and Tarn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fuzzsupport {

using Bytes = std::vector<uint8_t>;

enum class Framing { kBin16, kBin32, kText };

struct FramingRules {
  Framing framing;
  size_t receiveBytes;     // a record and its header (or line feed) must fit in this many bytes
  uint64_t largestBin32;   // a bin32 length above this is a protocol error
  uint8_t refusedFirst;    // a record beginning with this byte is refused by the application
};

struct FramedRecords {
  std::vector<Bytes> records;  // every record up to the first that cannot be delivered
  bool protocolError = false;  // the connection must end as a protocol error after them
  bool stalled = false;        // a record that can never fit the receive buffer waits
};

inline FramedRecords ReadFramed(const FramingRules& rules, const uint8_t* data, size_t size) {
  FramedRecords out;
  size_t at = 0;
  while (true) {
    Bytes record;
    if (rules.framing == Framing::kText) {
      const void* end = std::memchr(data + at, '\n', size - at);
      const size_t lineFeed = end == nullptr ? size : static_cast<size_t>(static_cast<const uint8_t*>(end) - data);
      if (lineFeed - at >= rules.receiveBytes) {
        out.stalled = true;
        break;
      }
      if (end == nullptr) break;
      // A carriage return before the line feed goes with it.
      size_t lineEnd = lineFeed;
      if (lineEnd > at && data[lineEnd - 1] == '\r') --lineEnd;
      record.assign(data + at, data + lineEnd);
      at = lineFeed + 1;
    } else {
      const size_t header = rules.framing == Framing::kBin16 ? 2 : 4;
      if (size - at < header) break;
      uint64_t length = 0;
      for (size_t i = 0; i < header; ++i) length = length << 8 | data[at + i];
      if (rules.framing == Framing::kBin32 && length > rules.largestBin32) {
        out.protocolError = true;
        break;
      }
      if (header + length > rules.receiveBytes) {
        out.stalled = true;
        break;
      }
      if (size - at < header + length) break;
      record.assign(data + at + header, data + at + header + length);
      at += header + length;
    }
    out.records.push_back(record);
    if (!record.empty() && record[0] == rules.refusedFirst) {
      out.protocolError = true;
      break;
    }
  }
  return out;
}

}  // namespace fuzzsupport
