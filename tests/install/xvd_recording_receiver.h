// A receiver that records every call of a CXvdStreamDecoder, grouped by the Decode call it came from.
#pragma once

#include <algorithm>
#include <vector>

#include "install/xvd_decoder.h"
#include "install/xvd_fixtures.h"

namespace xvdtest {

struct Call {
  enum Kind { kData, kEnd, kError } kind;
  DWORD count;  // kData: bytes; kError: unused
  int code;     // kError
  UINT_PTR cookie;
  size_t decodeCall;
};

class RecordingReceiver : public IXvdReceiver {
 public:
  int OnData(const BYTE* block, DWORD count, UINT_PTR cookie) override {
    calls.push_back({Call::kData, count, 0, cookie, decodeCall});
    output.insert(output.end(), block, block + count);
    return 0;
  }
  int OnEnd(UINT_PTR cookie) override {
    calls.push_back({Call::kEnd, 0, 0, cookie, decodeCall});
    return 0;
  }
  int OnError(int code, UINT_PTR cookie) override {
    calls.push_back({Call::kError, 0, code, cookie, decodeCall});
    return 0;
  }

  // Feeds the bytes from `from` in chunks of `chunk` bytes (the first one of `first` bytes) and
  // answers every Decode result.
  std::vector<int> Feed(CXvdStreamDecoder& decoder, const Bytes& bytes, size_t first, size_t chunk) {
    std::vector<int> results;
    size_t at = 0;
    while (at < bytes.size()) {
      const size_t n = std::min(at == 0 ? first : chunk, bytes.size() - at);
      // An exact copy lets ASan see a read past the chunk.
      Bytes piece(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + n));
      ++decodeCall;
      results.push_back(decoder.Decode(piece.data(), static_cast<UINT>(piece.size())));
      at += n;
    }
    return results;
  }

  size_t Count(Call::Kind kind) const {
    size_t n = 0;
    for (const Call& c : calls) n += c.kind == kind;
    return n;
  }

  std::vector<Call> calls;
  Bytes output;
  size_t decodeCall = 0;
};

}  // namespace xvdtest
