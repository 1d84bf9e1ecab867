// Send-copy functions: append one record to a connection's send buffer, compacting it only when
// the room at its end is too small. A failure leaves the buffer's bytes as they were.
#include <cstring>

#include "tarn/lib/framing.h"
#include "tarn/lib/suite.h"

namespace {

constexpr uint64_t kMaxResult = 0x7FFFFFFF;

bool MakeRoom(tarn_buffer* buffer, uint64_t need) {
  if (tarn_buffer_room(buffer) >= need) return true;
  tarn_buffer_compact(buffer);
  return tarn_buffer_room(buffer) >= need;
}

int32_t SendPlain(tarn_conn* conn, const uint8_t* data, uint32_t length, uint32_t header) {
  if (header == 2 && length > 0xFFFF) return TARN_E_TOO_LONG;
  if (header + uint64_t{length} > kMaxResult) return TARN_E_TOO_LONG;
  tarn_buffer* buffer = tarn_conn_send_buffer(conn);
  if (!MakeRoom(buffer, header + uint64_t{length})) return TARN_E_NO_ROOM;
  if (header == 2)
    tarn_write_be16(buffer->write, length);
  else
    tarn_write_be32(buffer->write, length);
  if (length > 0) std::memcpy(buffer->write + header, data, length);
  buffer->write += header + length;
  return static_cast<int32_t>(header + length);
}

// An empty body would encipher to a lone pad byte that no receiver accepts, so it is refused.
int32_t SendCiphered(tarn_conn* conn, const uint8_t* data, uint32_t length, uint32_t header) {
  if (length == 0) return TARN_E_ENCIPHER;
  tarn_context* context = conn->context;
  const tarn_suite* suite = context->suite;
  tarn_buffer* buffer = tarn_conn_send_buffer(conn);
  const uint64_t enciphered = suite->enciphered_size(context->suite_context, tarn_conn_cipher_state(conn),
                                                     buffer->write + header, length);
  if (header == 2 && enciphered > 0xFFFF) return TARN_E_TOO_LONG;
  if (header + enciphered > kMaxResult) return TARN_E_TOO_LONG;
  if (!MakeRoom(buffer, header + enciphered)) return TARN_E_NO_ROOM;
  uint32_t out_length = tarn_buffer_room(buffer) - header;
  if (!suite->encipher(context->suite_context, tarn_conn_cipher_state(conn), data, length, buffer->write + header,
                       &out_length))
    return TARN_E_ENCIPHER;
  if (header == 2)
    tarn_write_be16(buffer->write, out_length);
  else
    tarn_write_be32(buffer->write, out_length);
  buffer->write += header + out_length;
  return static_cast<int32_t>(header + length);
}

}  // namespace

int32_t tarn_send_bin16(tarn_conn* conn, const uint8_t* data, uint32_t length) {
  return SendPlain(conn, data, length, 2);
}

int32_t tarn_send_bin32(tarn_conn* conn, const uint8_t* data, uint32_t length) {
  return SendPlain(conn, data, length, 4);
}

int32_t tarn_send_bin16_ciphered(tarn_conn* conn, const uint8_t* data, uint32_t length) {
  return SendCiphered(conn, data, length, 2);
}

int32_t tarn_send_bin32_ciphered(tarn_conn* conn, const uint8_t* data, uint32_t length) {
  return SendCiphered(conn, data, length, 4);
}

// A line feed inside the text would end the record early and start another one on the peer's
// side, so such a text is refused.
int32_t tarn_send_text(tarn_conn* conn, const uint8_t* data, uint32_t length) {
  if (length == 0) length = static_cast<uint32_t>(std::strlen(reinterpret_cast<const char*>(data)));
  if (std::memchr(data, 0x0A, length) != nullptr) return TARN_E_TOO_LONG;
  if (uint64_t{length} + 1 > kMaxResult) return TARN_E_TOO_LONG;
  tarn_buffer* buffer = tarn_conn_send_buffer(conn);
  if (!MakeRoom(buffer, uint64_t{length} + 1)) return TARN_E_NO_ROOM;
  std::memcpy(buffer->write, data, length);
  buffer->write[length] = 0x0A;
  buffer->write += length + 1;
  return static_cast<int32_t>(length + 1);
}

int32_t tarn_send_raw(tarn_conn* conn, const uint8_t* data, uint32_t length) {
  if (length > kMaxResult) return TARN_E_TOO_LONG;
  tarn_buffer* buffer = tarn_conn_send_buffer(conn);
  if (!MakeRoom(buffer, length)) return TARN_E_NO_ROOM;
  if (length > 0) std::memcpy(buffer->write, data, length);
  buffer->write += length;
  return static_cast<int32_t>(length);
}

// The hello is the first thing a connection sends. It goes out at once; what the socket does not
// take stays queued, so a partly sent hello is completed by the next flushes.
int32_t tarn_send_hello(tarn_conn* conn, const uint8_t* payload, uint32_t length) {
  if (length > 0xFFFF) return TARN_E_TOO_LONG;
  tarn_buffer* buffer = tarn_conn_send_buffer(conn);
  if (tarn_buffer_room(buffer) < 2 + length) return TARN_E_NO_ROOM;
  const bool queue_was_empty = tarn_buffer_held(buffer) == 0;
  uint8_t* hello = buffer->write;
  tarn_write_be16(hello, length);
  std::memcpy(hello + 2, payload, length);
  buffer->write += 2 + length;
  if (!queue_was_empty) {
    tarn_conn_queue_write(conn);
    return static_cast<int32_t>(2 + length);
  }
  const int sent = tarn_sock_send(conn->socket, hello, 2 + length);
  if (sent < 0) {
    const int32_t error = tarn_last_error();
    if (error != TARN_E_WOULD_BLOCK && error != TARN_E_NO_BUFFERS) {
      buffer->write = hello;
      return sent;
    }
  } else {
    buffer->read += sent;
  }
  if (tarn_buffer_held(buffer) > 0) tarn_conn_queue_write(conn);
  return static_cast<int32_t>(2 + length);
}
