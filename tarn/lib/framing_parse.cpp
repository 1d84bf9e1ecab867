// Receive parsers: take complete records out of a connection's unread bytes and hand each to the
// context's record callback. After every callback the connection is looked up again, because a
// callback may end it together with its context.
#include "tarn/lib/framing.h"
#include "tarn/lib/suite.h"

namespace {

// Length-prefixed records of a header of `header` bytes; deciphered through the suite when asked.
int32_t ParseLengthPrefixed(uint32_t second, uint32_t serial_index, uint8_t* data, uint32_t length,
                            uint32_t header, bool ciphered) {
  // Grows only by whole records that were found to fit, so length - consumed cannot wrap below
  // zero.
  uint32_t consumed = 0;
  while (length - consumed >= header) {
    tarn_conn* conn = tarn_conn_lookup(second, serial_index);
    if (conn == nullptr) return -1;
    const uint8_t* at = data + consumed;
    const uint32_t body = header == 2 ? tarn_read_be16(at) : tarn_read_be32(at);
    // Byte counts are returned as int32_t, so a larger length is treated as a broken stream and
    // not as a record still arriving.
    if (header == 4 && body > 0x7FFFFFFFu) return -1;
    // Subtracting on the right avoids the wrap that header + body could cause. With 10 bytes and a
    // 2-byte header, a body of 5 uses 7 bytes; if the next header asks for 4, only 1 remains, so
    // the loop ends and 7 is returned.
    if (body > length - consumed - header) break;
    tarn_context* context = conn->context;
    uint8_t* record = data + consumed + header;
    uint32_t record_length = body;
    if (ciphered) {
      const tarn_suite* suite = context->suite;
      uint8_t* work = suite->work_buffer(context->suite_context);
      uint32_t plain = suite->work_size(context->suite_context);
      // plain goes in as the room in the work buffer and comes back as the length of the
      // deciphered record.
      if (!suite->decipher(context->suite_context, tarn_conn_cipher_state(conn), record, body, work, &plain)) {
        tarn_set_error(TARN_E_DECIPHER);
        return -1;
      }
      record = work;
      record_length = plain;
    }
    const int32_t result = context->on_record(second, serial_index, record, record_length);
    if (result < 0) return result;
    // Advances by the length on the wire, not by record_length, which differs once a record has
    // been deciphered.
    consumed += header + body;
  }
  return static_cast<int32_t>(consumed);
}

// Null means the connection has ended, and its context must not be used either.
tarn_context* ContextOf(uint32_t second, uint32_t serial_index) {
  tarn_conn* conn = tarn_conn_lookup(second, serial_index);
  return conn == nullptr ? nullptr : conn->context;
}

}  // namespace

int32_t tarn_parser_bin16(uint32_t second, uint32_t serial_index, uint8_t* data, uint32_t length) {
  return ParseLengthPrefixed(second, serial_index, data, length, 2, false);
}

int32_t tarn_parser_bin32(uint32_t second, uint32_t serial_index, uint8_t* data, uint32_t length) {
  return ParseLengthPrefixed(second, serial_index, data, length, 4, false);
}

int32_t tarn_parser_bin16_ciphered(uint32_t second, uint32_t serial_index, uint8_t* data, uint32_t length) {
  return ParseLengthPrefixed(second, serial_index, data, length, 2, true);
}

int32_t tarn_parser_bin32_ciphered(uint32_t second, uint32_t serial_index, uint8_t* data, uint32_t length) {
  return ParseLengthPrefixed(second, serial_index, data, length, 4, true);
}

// The data lives in the connection's receive buffer, so the search for the next line stops as soon
// as a callback has ended the connection: the bytes after the line may already be freed.
int32_t tarn_parser_text(uint32_t second, uint32_t serial_index, uint8_t* data, uint32_t length) {
  // Marks the start of the first unfinished line. It is also the return value, so a partial line
  // is not counted as used.
  uint32_t line_start = 0;
  for (uint32_t i = 0; i < length; ++i) {
    if (data[i] != 0x0A) continue;
    tarn_context* context = ContextOf(second, serial_index);
    if (context == nullptr) return -1;
    // A carriage return before the line feed is cut off. The test against line_start keeps an
    // empty line from looking at the byte before it: "ab\r\n" gives length 2 and a lone "\n" gives
    // length 0.
    uint32_t end = i;
    if (end > line_start && data[end - 1] == 0x0D) --end;
    // Ends the text in place by overwriting the line feed or carriage return, so the callback gets
    // a zero-terminated string.
    data[end] = 0;
    if (context->on_record(second, serial_index, data + line_start, end - line_start) < 0) return -1;
    if (ContextOf(second, serial_index) == nullptr) return -1;
    line_start = i + 1;
  }
  return static_cast<int32_t>(line_start);
}

int32_t tarn_parser_raw(uint32_t second, uint32_t serial_index, uint8_t* data, uint32_t length) {
  tarn_context* context = ContextOf(second, serial_index);
  if (context == nullptr) return -1;
  const int32_t result = context->on_record(second, serial_index, data, length);
  return result < 0 ? result : static_cast<int32_t>(length);
}

// The callback's result is the number of bytes used, capped at length: with 10 bytes held, a
// result of 4 uses 4 and a result of 50 uses 10. A result of 0 uses none.
int32_t tarn_parser_raw_counted(uint32_t second, uint32_t serial_index, uint8_t* data, uint32_t length) {
  tarn_context* context = ContextOf(second, serial_index);
  if (context == nullptr) return -1;
  const int32_t result = context->on_record(second, serial_index, data, length);
  if (result < 0) return result;
  return static_cast<uint32_t>(result) > length ? static_cast<int32_t>(length) : result;
}

// Returns 0 until the two length bytes and the whole payload are there. With a payload of 3 and 9
// bytes held, the hello takes 5 and the other 4 go to the next parser; if that one uses them all,
// the result is 9.
int32_t tarn_parser_hello(uint32_t second, uint32_t serial_index, uint8_t* data, uint32_t length) {
  if (length < 2) return 0;
  const uint32_t payload = tarn_read_be16(data);
  if (length < 2 + payload) return 0;
  const int32_t accepted = tarn_conn_accept_hello(second, serial_index, data + 2, payload);
  // A result of 0 also covers a refused hello, for which tarn_conn_accept_hello has already closed
  // the connection.
  if (accepted <= 0) return accepted;
  tarn_conn* conn = tarn_conn_lookup(second, serial_index);
  if (conn == nullptr) return -1;
  const uint32_t rest = length - 2 - payload;
  if (rest == 0) return static_cast<int32_t>(2 + payload);
  // Accepting the hello has replaced the slot's parser with the enciphered one, so bytes that
  // arrived right behind the hello are deciphered and not read as another hello.
  const int32_t more = tarn_conn_slot(conn)->parser(second, serial_index, data + 2 + payload, rest);
  if (more < 0) return more;
  return static_cast<int32_t>(2 + payload) + more;
}
