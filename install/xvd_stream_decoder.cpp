// CXvdStreamDecoder: decodes a container as a download delivers it, in output blocks of 0x80000 bytes.
#include <cstdint>
#include <new>

#include "install/package_constants.h"
#include "install/xvd_decoder.h"

CXvdStreamDecoder::CXvdStreamDecoder(IXvdReceiver* receiver, UINT_PTR cookie) : m_pReceiver(receiver), m_cookie(cookie) {
  if (inflateInit_(&m_stream, kXvdZlibVersion, static_cast<int>(sizeof(m_stream))) != Z_OK) {
    return;
  }
  m_pOutput.reset(new (std::nothrow) BYTE[kXvdOutputBlockSize]);
  if (!m_pOutput) {
    inflateEnd(&m_stream);
    return;
  }
  m_state = kWaitingForHeader;
}

CXvdStreamDecoder::~CXvdStreamDecoder() {
  if (m_state != kNoInflater) {
    inflateEnd(&m_stream);
  }
}

BOOL CXvdStreamDecoder::CheckHeader(const BYTE* chunk, UINT length) {
  if (chunk == nullptr || length < kXvdHeaderSize) {
    return FALSE;
  }
  const std::uint32_t magic = static_cast<std::uint32_t>(chunk[0]) | static_cast<std::uint32_t>(chunk[1]) << 8 |
                              static_cast<std::uint32_t>(chunk[2]) << 16 | static_cast<std::uint32_t>(chunk[3]) << 24;
  return magic == kXvdMagic;
}

int CXvdStreamDecoder::Decode(const void* chunk, UINT length) {
  if (m_state == kNoInflater) {
    return -1;
  }
  const BYTE* input = static_cast<const BYTE*>(chunk);
  if (m_state == kWaitingForHeader) {
    if (!CheckHeader(input, length)) {
      return -2;
    }
    // The sizes in the header are not needed: the stream itself says where it ends.
    m_state = kInflating;
    input += kXvdHeaderSize;
    length -= static_cast<UINT>(kXvdHeaderSize);
  }
  if (m_state == kEnded) {
    // Whatever follows the stream's end is not part of the container.
    return 0;
  }

  BYTE* const block = m_pOutput.get();
  m_stream.next_in = const_cast<BYTE*>(input);
  m_stream.avail_in = length;
  m_stream.next_out = block;
  m_stream.avail_out = static_cast<uInt>(kXvdOutputBlockSize);
  while (m_stream.avail_in > 0) {
    const uInt inBefore = m_stream.avail_in;
    const uInt outBefore = m_stream.avail_out;
    int code = inflate(&m_stream, Z_NO_FLUSH);
    if (code == Z_STREAM_END) {
      m_state = kEnded;
      m_pReceiver->OnData(block, static_cast<DWORD>(kXvdOutputBlockSize - m_stream.avail_out), m_cookie);
      m_pReceiver->OnEnd(m_cookie);
      return 0;
    }
    // A stream that wants a preset dictionary, or that stalls, would loop for ever: bad data.
    if (code == Z_NEED_DICT || (code == Z_OK && m_stream.avail_in == inBefore && m_stream.avail_out == outBefore)) {
      code = Z_DATA_ERROR;
    }
    if (code < 0) {
      m_pReceiver->OnError(code, m_cookie);
      return 0;
    }
    // A full block goes out at once, even when the chunk's input ends with it: the end of the
    // chunk still gets its own (then empty) delivery below.
    if (m_stream.avail_out == 0) {
      m_pReceiver->OnData(block, static_cast<DWORD>(kXvdOutputBlockSize), m_cookie);
      m_stream.next_out = block;
      m_stream.avail_out = static_cast<uInt>(kXvdOutputBlockSize);
    }
  }
  m_pReceiver->OnData(block, static_cast<DWORD>(kXvdOutputBlockSize - m_stream.avail_out), m_cookie);
  return 0;
}
