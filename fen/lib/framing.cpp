// Parsers and senders of the four framings.
#include "fen/lib/framing.h"

#include "fen/lib/buf.h"
#include "fen/lib/conn.h"
#include "fen/lib/error.h"

namespace {

// Hands one record to the callback and only then shifts rb, because payload points into rb's own
// memory. consumed covers header or line ending as well as the payload. Without a callback the
// record is dropped and the result is 0. The callback's result, negative or not, goes back to the
// caller, while the last error becomes FEN_OK whatever the callback left there.
int32_t deliver(fen_conn* rec, uint32_t serial, const unsigned char* payload, int32_t length, int32_t consumed) {
  int32_t result = 0;
  if (rec->record_callback != nullptr) result = rec->record_callback(rec, serial, payload, length);
  fen_buf_shift(&rec->rb, nullptr, consumed);
  fen_set_last_error(FEN_OK);
  return result;
}

// Room test for a framed record on a valid handle; 0 when both header and payload fit, else the
// sender's code. A closed connection takes no new record, whatever room it has left: the
// application must not be told that bytes were queued which will never leave.
int32_t check_room(fen_conn* rec, uint32_t serial, int64_t needed) {
  int32_t writable = fen_conn_writable(rec, serial);
  if (writable < 0) return writable;
  if (rec->closed) return fen_set_last_error(FEN_EWRITECLOSED);
  // needed counts header and payload together, so a header is never queued without room for its
  // payload.
  if (writable < needed) return fen_set_last_error(FEN_ESENDROOM);
  return 0;
}

// Header and payload after a successful room test; the first refusal is the sender's result.
int32_t write_record(fen_conn* rec, uint32_t serial, const void* first, int32_t first_length, const void* second,
                     int32_t second_length) {
  if (first_length > 0) {
    int32_t written = conn_write(rec, serial, first, first_length);
    if (written < 0) return written;
  }
  // An empty payload is skipped, so the null pointer that the senders accept with length 0 never
  // reaches conn_write.
  if (second_length > 0) {
    int32_t written = conn_write(rec, serial, second, second_length);
    if (written < 0) return written;
  }
  return fen_set_last_error(FEN_OK);
}

}  // namespace

// A result of 0 for an incomplete record leaves rb untouched, so the next call reads the same
// header again. Bytes 01 02 announce 258 payload bytes, and nothing is delivered until 260 are
// held.
int32_t fen_parser_bin16(fen_conn* rec, uint32_t serial) {
  unsigned char* front = nullptr;
  int32_t held = 0;
  fen_buf_peek(&rec->rb, &front, &held);
  if (held < 2) return 0;
  int32_t length = front[0] << 8 | front[1];
  if (held < length + 2) return 0;
  return deliver(rec, serial, front + 2, length, length + 2);
}

int32_t fen_parser_bin32(fen_conn* rec, uint32_t serial) {
  unsigned char* front = nullptr;
  int32_t held = 0;
  fen_buf_peek(&rec->rb, &front, &held);
  if (held < 4) return 0;
  uint32_t length = static_cast<uint32_t>(front[0]) << 24 | static_cast<uint32_t>(front[1]) << 16 |
                    static_cast<uint32_t>(front[2]) << 8 | front[3];
  // Tested before waiting for the payload, so an oversized length fails at once instead of letting
  // the connection wait for it. It also keeps the later casts to int32_t, and the + 4, in range.
  if (length > FEN_BIN32_MAX_PAYLOAD) return fen_set_last_error(FEN_ELENGTH);
  if (static_cast<int64_t>(held) < static_cast<int64_t>(length) + 4) return 0;
  return deliver(rec, serial, front + 4, static_cast<int32_t>(length), static_cast<int32_t>(length) + 4);
}

// Scans from the front on each call and takes the first line. "ab\r\n" delivers 2 bytes and
// consumes 4; a lone carriage return stays in the payload, and an empty line is delivered with
// length 0.
int32_t fen_parser_text(fen_conn* rec, uint32_t serial) {
  unsigned char* front = nullptr;
  int32_t held = 0;
  fen_buf_peek(&rec->rb, &front, &held);
  for (int32_t i = 0; i < held; ++i) {
    // A carriage return that is the last byte held ends the scan without a delivery, so the line
    // feed that may follow it is still recognised next time.
    if (front[i] == '\r' && i + 1 < held && front[i + 1] == '\n') return deliver(rec, serial, front, i, i + 2);
    if (front[i] == '\n') return deliver(rec, serial, front, i, i + 1);
  }
  return 0;
}

int32_t fen_parser_raw(fen_conn* rec, uint32_t serial) {
  unsigned char* front = nullptr;
  int32_t held = 0;
  fen_buf_peek(&rec->rb, &front, &held);
  // All bytes held form one record, so its size depends on what has arrived; this test keeps the
  // callback from seeing empty ones.
  if (held <= 0) return 0;
  return deliver(rec, serial, front, held, held);
}

// On success the result counts the header too: a 5-byte payload gives 7. Length and pointer are
// checked before anything is queued, and 65535 is the most two length bytes can express.
int32_t fen_send_bin16(fen_conn* rec, uint32_t serial, const void* payload, int32_t length) {
  if (!fen_conn_is_valid(rec, serial)) return fen_set_last_error(FEN_EINVAL);
  if (length < 0 || length > 65535) return fen_set_last_error(FEN_ETOOLONG);
  if (payload == nullptr && length > 0) return fen_set_last_error(FEN_EINVAL);
  int32_t room = check_room(rec, serial, static_cast<int64_t>(length) + 2);
  if (room < 0) return room;
  unsigned char header[2] = {static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)};
  int32_t written = write_record(rec, serial, header, 2, payload, length);
  return written < 0 ? written : length + 2;
}

int32_t fen_send_bin32(fen_conn* rec, uint32_t serial, const void* payload, int32_t length) {
  if (!fen_conn_is_valid(rec, serial)) return fen_set_last_error(FEN_EINVAL);
  if (length < 0 || static_cast<uint32_t>(length) > FEN_BIN32_MAX_PAYLOAD) return fen_set_last_error(FEN_ETOOLONG);
  if (payload == nullptr && length > 0) return fen_set_last_error(FEN_EINVAL);
  // Widened to 64 bits before adding the header size, to match check_room's parameter and the
  // comparison there.
  int32_t room = check_room(rec, serial, static_cast<int64_t>(length) + 4);
  if (room < 0) return room;
  auto n = static_cast<uint32_t>(length);
  unsigned char header[4] = {static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
                             static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
  int32_t written = write_record(rec, serial, header, 4, payload, length);
  return written < 0 ? written : length + 4;
}

// The payload is not searched for line feeds; one inside it makes fen_parser_text see two records.
// The result includes the added line feed.
int32_t fen_send_text(fen_conn* rec, uint32_t serial, const void* payload, int32_t length) {
  int32_t writable = fen_conn_writable(rec, serial);
  if (!fen_conn_is_valid(rec, serial)) return fen_set_last_error(FEN_EINVAL);
  if (writable < 0) return writable;
  if (payload == nullptr && length > 0) return fen_set_last_error(FEN_EINVAL);
  if (rec->closed) return fen_set_last_error(FEN_EWRITECLOSED);
  // A negative length shares the no-room code here, where the binary senders answer FEN_ETOOLONG.
  if (length < 0 || writable < static_cast<int64_t>(length) + 1) return fen_set_last_error(FEN_ESENDROOM);
  int32_t written = write_record(rec, serial, payload, length, "\n", 1);
  return written < 0 ? written : length + 1;
}

// Adds no header and makes no room test of its own: conn_write's result is handed on as it is.
int32_t fen_send_raw(fen_conn* rec, uint32_t serial, const void* payload, int32_t length) {
  if (!fen_conn_is_valid(rec, serial)) return fen_set_last_error(FEN_EINVAL);
  return conn_write(rec, serial, payload, length);
}
