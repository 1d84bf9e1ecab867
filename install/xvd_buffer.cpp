// XvdDecompressBuffer and XvdFreeBuffer: the whole-container decoder used on the file information.
#include <algorithm>
#include <cstdint>

#include "install/package_constants.h"
#include "install/xvd_decoder.h"
#include "platform/ui/ui.h"

namespace {

std::uint32_t ReadLe32(const BYTE* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void SendProgress(HWND window, UINT message) {
  // The worker thread calls without a window; windows belong to the user-interface thread.
  if (window != nullptr) {
    SendMessage(window, message, 0, 0);
  }
}

// Inflates the stream into the whole block; the result is 0 or a negative zlib code.
int InflateInto(z_stream& stream, const BYTE* input, std::uint32_t inputSize, BYTE* block, std::uint32_t blockSize,
                HWND window, UINT message) {
  stream.next_in = const_cast<BYTE*>(input);
  stream.next_out = block;
  while (stream.total_out < blockSize) {
    const uLong inputLeft = inputSize - stream.total_in;
    stream.avail_in = static_cast<uInt>(std::min<uLong>(inputLeft, kXvdInflateStep));
    stream.avail_out = static_cast<uInt>(std::min<uLong>(blockSize - stream.total_out, kXvdInflateStep));
    const uLong inBefore = stream.total_in;
    const uLong outBefore = stream.total_out;
    const int code = inflate(&stream, Z_NO_FLUSH);
    if (code == Z_STREAM_END) {
      // A stream shorter than the header promised leaves the block's tail without decoded bytes.
      return stream.total_out < blockSize ? Z_BUF_ERROR : Z_OK;
    }
    if (code < 0) {
      return code;
    }
    // A stream that wants a preset dictionary, or that stalls, would never finish: bad data.
    if (code == Z_NEED_DICT || (stream.total_in == inBefore && stream.total_out == outBefore)) {
      return Z_DATA_ERROR;
    }
    SendProgress(window, message);
  }
  return Z_OK;
}

}  // namespace

int XvdDecompressBuffer(const void* data, size_t size, BYTE** outBlock, DWORD* outSize, HWND window, UINT message) {
  if (data == nullptr || outBlock == nullptr || outSize == nullptr || size == 0) {
    return 6;
  }
  const BYTE* bytes = static_cast<const BYTE*>(data);
  if (size < sizeof(kXvdMagic) || ReadLe32(bytes) != kXvdMagic) {
    return 3;
  }
  if (size < kXvdHeaderSize) {
    return 6;
  }
  const std::uint32_t decompressedSize = ReadLe32(bytes + kXvdDecompressedSizeOffset);
  const std::uint32_t compressedSize = ReadLe32(bytes + kXvdCompressedSizeOffset);
  if (static_cast<std::uint64_t>(compressedSize) + kXvdHeaderSize != size || decompressedSize > kXvdMostDecodedBytes) {
    return 6;
  }

  BYTE* block = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, decompressedSize));
  if (block == nullptr) {
    return 2;
  }

  z_stream stream{};
  int result = inflateInit_(&stream, kXvdZlibVersion, static_cast<int>(sizeof(stream)));
  if (result == Z_OK) {
    result = InflateInto(stream, bytes + kXvdHeaderSize, compressedSize, block, decompressedSize, window, message);
    const int endCode = inflateEnd(&stream);
    if (result == Z_OK) {
      result = endCode;
    }
  }

  SendProgress(window, message);
  *outBlock = block;
  *outSize = decompressedSize;
  return result;
}

int XvdFreeBuffer(void* block) {
  if (block == nullptr) {
    return 0;
  }
  return HeapFree(GetProcessHeap(), 0, block) ? 0 : 6;
}
