// The package container through both decoders. The stream decoder gets the bytes in pieces the
// input chooses, as a download delivers them; the whole-container decoder gets them at once. What
// must hold for any bytes:
// - the stream decoder's output is what zlib makes of the stream, whatever the pieces, up to its
//   end or its first error, in pieces of at most the decoder's block size;
// - nothing is delivered after the stream's end, and no bytes after an error;
// - the whole-container decoder hands back exactly the declared size and never more decoded bytes
//   than declared; its result agrees with zlib's verdict on the stream.
// Input: one byte for the slicing, then the container.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_check.h"
#include "install/package_constants.h"
#include "install/xvd_decoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The whole-container decoder is told its output size by the header and allocates it (the worker
// bounds it first); larger declared sizes are the file-information target's concern.
constexpr uint32_t kLargestDeclaredSize = 64u << 20;

struct Reference {
  Bytes output;
  int code = Z_OK;  // Z_STREAM_END, or the first negative code
};

// zlib on the whole stream in one go.
Reference Inflate(const uint8_t* stream, size_t size) {
  Reference reference;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) std::abort();
  z.next_in = const_cast<uint8_t*>(stream);
  z.avail_in = static_cast<uInt>(size);
  uint8_t block[65536];
  while (true) {
    z.next_out = block;
    z.avail_out = sizeof block;
    int code = inflate(&z, Z_NO_FLUSH);
    reference.output.insert(reference.output.end(), block, block + (sizeof block - z.avail_out));
    if (code == Z_NEED_DICT) code = Z_DATA_ERROR;
    // No progress with all the input given: the input ends inside the stream.
    if (code == Z_BUF_ERROR) break;
    if (code == Z_STREAM_END || code < 0) {
      reference.code = code;
      break;
    }
    if (z.avail_in == 0 && z.avail_out != 0) break;  // the input ends inside the stream
  }
  inflateEnd(&z);
  return reference;
}

class Recorder : public IXvdReceiver {
 public:
  int OnData(const BYTE* block, DWORD count, UINT_PTR cookie) override {
    FUZZ_CHECK(cookie == kCookie, "cookie %lu", static_cast<unsigned long>(cookie));
    FUZZ_CHECK(!ended, "%u bytes after the end", static_cast<unsigned>(count));
    FUZZ_CHECK(count <= kXvdOutputBlockSize, "a piece of %u bytes", static_cast<unsigned>(count));
    FUZZ_CHECK(error == 0 || count == 0, "%u bytes after error %d", static_cast<unsigned>(count), error);
    output.insert(output.end(), block, block + count);
    return 0;
  }
  int OnEnd(UINT_PTR) override {
    FUZZ_CHECK(!ended && error == 0, "a second end, or an end after error %d", error);
    ended = true;
    return 0;
  }
  int OnError(int code, UINT_PTR) override {
    FUZZ_CHECK(!ended, "error %d after the end", code);
    FUZZ_CHECK(code < 0, "error code %d", code);
    if (error == 0) error = code;
    return 0;
  }

  static constexpr UINT_PTR kCookie = 0x5A17;
  Bytes output;
  bool ended = false;
  int error = 0;
};

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

void CheckStreamDecoder(uint8_t slicing, const uint8_t* data, size_t size) {
  Recorder recorder;
  CXvdStreamDecoder decoder(&recorder, Recorder::kCookie);
  const std::vector<size_t> pieces = fuzzsupport::Slices(slicing, size);
  bool waiting = true;
  size_t streamStart = 0;
  size_t offset = 0;
  for (size_t piece : pieces) {
    const uint8_t* at = data + offset;
    // A copy of exactly the piece, so that a read past it is seen.
    const std::vector<uint8_t> copy(at, at + piece);
    const int result = decoder.Decode(copy.data(), static_cast<UINT>(copy.size()));
    const bool header = piece >= kXvdHeaderSize && Le32(at) == kXvdMagic;
    if (waiting) {
      FUZZ_CHECK(result == (header ? 0 : -2), "first piece of %zu bytes gave %d", piece, result);
      if (header) {
        waiting = false;
        streamStart = offset + kXvdHeaderSize;
      }
    } else {
      FUZZ_CHECK(result == 0, "piece of %zu bytes gave %d", piece, result);
    }
    offset += piece;
  }
  if (waiting) {
    FUZZ_CHECK(recorder.output.empty() && !recorder.ended && recorder.error == 0, "output before a header");
    return;
  }

  const Reference reference = Inflate(data + streamStart, size - streamStart);
  if (reference.code == Z_STREAM_END) {
    FUZZ_CHECK(recorder.ended, "the stream's end was not told");
    FUZZ_CHECK(recorder.output == reference.output, "%zu bytes decoded, zlib makes %zu", recorder.output.size(),
               reference.output.size());
  } else if (reference.code < 0) {
    FUZZ_CHECK(!recorder.ended, "an end told for a broken stream");
    FUZZ_CHECK(recorder.error < 0, "zlib's error %d was not told", reference.code);
    FUZZ_CHECK(recorder.output.size() <= reference.output.size() &&
                   std::equal(recorder.output.begin(), recorder.output.end(), reference.output.begin()),
               "output of a broken stream differs from zlib's");
  } else {
    // The input ends inside the stream: what is out so far is zlib's, the rest waits.
    FUZZ_CHECK(!recorder.ended && recorder.error == 0, "end %d or error %d on a cut stream", recorder.ended,
               recorder.error);
    FUZZ_CHECK(recorder.output.size() <= reference.output.size() &&
                   std::equal(recorder.output.begin(), recorder.output.end(), reference.output.begin()),
               "output of a cut stream differs from zlib's");
  }
}

void CheckWholeDecoder(const uint8_t* data, size_t size) {
  if (size >= kXvdHeaderSize && Le32(data) == kXvdMagic && Le32(data + kXvdDecompressedSizeOffset) > kLargestDeclaredSize)
    return;
  BYTE* block = nullptr;
  DWORD blockSize = 0;
  const int result = XvdDecompressBuffer(data, size, &block, &blockSize);
  if (size == 0) {
    FUZZ_CHECK(result == 6 && block == nullptr, "empty data gave %d", result);
    return;
  }
  if (size < 4 || Le32(data) != kXvdMagic) {
    FUZZ_CHECK(result == 3 && block == nullptr, "data without the magic gave %d", result);
    return;
  }
  if (size < kXvdHeaderSize || uint64_t{Le32(data + kXvdCompressedSizeOffset)} + kXvdHeaderSize != size) {
    FUZZ_CHECK(result == 6 && block == nullptr, "sizes that do not match gave %d", result);
    return;
  }
  const uint32_t declared = Le32(data + kXvdDecompressedSizeOffset);
  FUZZ_CHECK(result == 0 || result < 0, "result %d", result);
  FUZZ_CHECK(block != nullptr && blockSize == declared, "block of %u bytes for %u declared",
             static_cast<unsigned>(blockSize), declared);

  const Reference reference = Inflate(data + kXvdHeaderSize, size - kXvdHeaderSize);
  const size_t kept = std::min<size_t>(reference.output.size(), declared);
  if (result == 0) {
    // Success needs the declared bytes, all of them zlib's.
    FUZZ_CHECK(reference.output.size() >= declared, "success with %zu of %u bytes", reference.output.size(), declared);
    FUZZ_CHECK(kept == 0 || std::memcmp(block, reference.output.data(), kept) == 0, "decoded bytes differ from zlib's");
  } else {
    FUZZ_CHECK(reference.output.size() < declared || reference.code < 0, "failure %d on a stream zlib decodes", result);
  }
  FUZZ_CHECK(XvdFreeBuffer(block) == 0, "the block could not be released");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  CheckStreamDecoder(data[0], data + 1, size - 1);
  CheckWholeDecoder(data + 1, size - 1);
  return 0;
}
