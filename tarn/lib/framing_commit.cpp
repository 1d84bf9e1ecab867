// Commit functions: frame a body that the caller has already placed after the header room at the
// send buffer's write position. Nothing in the library calls them; they check no room.
#include <cstring>

#include "tarn/lib/framing.h"
#include "tarn/lib/suite.h"

namespace {

int32_t CommitPlain(tarn_conn* conn, uint32_t length, uint32_t header) {
  if (header == 2 && length > 0xFFFF) return TARN_E_TOO_LONG;
  if (header + uint64_t{length} > 0x7FFFFFFF) return TARN_E_TOO_LONG;
  tarn_buffer* buffer = tarn_conn_send_buffer(conn);
  if (header == 2)
    tarn_write_be16(buffer->write, length);
  else
    tarn_write_be32(buffer->write, length);
  buffer->write += header + length;
  return static_cast<int32_t>(header + length);
}

int32_t CommitCiphered(tarn_conn* conn, uint32_t length, uint32_t header) {
  if (length == 0) return TARN_E_ENCIPHER;
  tarn_context* context = conn->context;
  const tarn_suite* suite = context->suite;
  tarn_buffer* buffer = tarn_conn_send_buffer(conn);
  uint8_t* body = buffer->write + header;
  const uint64_t enciphered =
      suite->enciphered_size(context->suite_context, tarn_conn_cipher_state(conn), body, length);
  if (header == 2 && enciphered > 0xFFFF) return TARN_E_TOO_LONG;
  if (header + enciphered > 0x7FFFFFFF) return TARN_E_TOO_LONG;
  // CBC reads each plain block before it writes its ciphertext there, so it works in place; the
  // pad byte must still fit in the buffer.
  uint32_t out_length = tarn_buffer_room(buffer) < header ? 0 : tarn_buffer_room(buffer) - header;
  if (!suite->encipher(context->suite_context, tarn_conn_cipher_state(conn), body, length, body, &out_length))
    return TARN_E_ENCIPHER;
  if (header == 2)
    tarn_write_be16(buffer->write, out_length);
  else
    tarn_write_be32(buffer->write, out_length);
  buffer->write += header + out_length;
  return static_cast<int32_t>(header + length);
}

}  // namespace

int32_t tarn_commit_bin16(tarn_conn* conn, uint32_t length) { return CommitPlain(conn, length, 2); }
int32_t tarn_commit_bin32(tarn_conn* conn, uint32_t length) { return CommitPlain(conn, length, 4); }
int32_t tarn_commit_bin16_ciphered(tarn_conn* conn, uint32_t length) { return CommitCiphered(conn, length, 2); }
int32_t tarn_commit_bin32_ciphered(tarn_conn* conn, uint32_t length) { return CommitCiphered(conn, length, 4); }

int32_t tarn_commit_text(tarn_conn* conn, uint32_t length) {
  tarn_buffer* buffer = tarn_conn_send_buffer(conn);
  if (length == 0) {
    // The text must end inside the send buffer.
    const void* end = std::memchr(buffer->write, 0, tarn_buffer_room(buffer));
    if (end == nullptr) return TARN_E_TOO_LONG;
    length = static_cast<uint32_t>(static_cast<const uint8_t*>(end) - buffer->write);
  }
  if (std::memchr(buffer->write, 0x0A, length) != nullptr) return TARN_E_TOO_LONG;
  buffer->write[length] = 0x0A;
  buffer->write += length + 1;
  return static_cast<int32_t>(length + 1);
}

int32_t tarn_commit_raw(tarn_conn* conn, uint32_t length) {
  tarn_conn_send_buffer(conn)->write += length;
  return static_cast<int32_t>(length);
}
