// The package decoders: XvdDecompressBuffer unpacks a whole container held in memory,
// CXvdStreamDecoder unpacks one that arrives in chunks and hands its output to an IXvdReceiver.
#pragma once

#include <memory>

#include <zlib.h>

#include "platform/base/base.h"

// Decodes a whole container into a new block of the process heap. On 0 and on a negative zlib code
// the block and the header's decompressed size are handed back; release the block with
// XvdFreeBuffer. Other results (2 no memory, 3 no magic, 6 bad arguments or sizes) hand back nothing.
// When a window is given, the message (parameters 0) is sent to it as progress.
int XvdDecompressBuffer(const void* data, size_t size, BYTE** outBlock, DWORD* outSize, HWND window = nullptr,
                        UINT message = 0);

// Releases a block of XvdDecompressBuffer: 0, or 6 when the heap refuses it. A null block gives 0.
int XvdFreeBuffer(void* block);

// Receives the output of a CXvdStreamDecoder. The results are ignored by the decoder. The cookie is the
// value the decoder's owner gave it (pointer-sized, so an owner can pass itself).
class IXvdReceiver {
 public:
  virtual ~IXvdReceiver() = default;
  // Decoded bytes; the block belongs to the decoder and is reused after the call.
  virtual int OnData(const BYTE* block, DWORD count, UINT_PTR cookie) = 0;
  // The zlib stream has ended.
  virtual int OnEnd(UINT_PTR cookie) = 0;
  // Inflation failed with this (negative) zlib code.
  virtual int OnError(int code, UINT_PTR cookie) = 0;
};

// Decodes one container fed in chunks. Every Decode delivers its output before it returns: one OnData
// per full output block and one more at the end of the chunk.
class CXvdStreamDecoder {
 public:
  CXvdStreamDecoder(IXvdReceiver* receiver, UINT_PTR cookie);
  ~CXvdStreamDecoder();
  CXvdStreamDecoder(const CXvdStreamDecoder&) = delete;
  CXvdStreamDecoder& operator=(const CXvdStreamDecoder&) = delete;

  // 0, -1 when zlib could not be started, -2 when the first chunk is not a container header.
  int Decode(const void* chunk, UINT length);

  // Whether a chunk begins with a whole container header.
  static BOOL CheckHeader(const BYTE* chunk, UINT length);

 private:
  enum State { kNoInflater = 0, kWaitingForHeader = 1, kInflating = 2, kEnded = 3 };

  IXvdReceiver* m_pReceiver;
  UINT_PTR m_cookie;
  z_stream m_stream{};
  std::unique_ptr<BYTE[]> m_pOutput;
  State m_state = kNoInflater;
};
