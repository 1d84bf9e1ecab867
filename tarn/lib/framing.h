// Record framing: a receive parser, a send-copy and a commit function for each record kind, in a
// plain and an enciphered variant, and the framing of the hello.
#pragma once

#include <cstdint>

#include "tarn/lib/tarn_internal.h"

// Declares the functions that turn bytes into records and back, and the selectors that pick them
// by record kind. Parsers get a connection's handle as two numbers and return how many bytes they
// used, or a negative value to stop. Send functions copy a record into the send buffer, while
// commit functions frame a body that already lies there. The hello has its own parser and sender,
// which run before the enciphered ones.
int32_t tarn_parser_bin16(uint32_t second, uint32_t serial_index, uint8_t* data, uint32_t length);
int32_t tarn_parser_bin32(uint32_t second, uint32_t serial_index, uint8_t* data, uint32_t length);
int32_t tarn_parser_bin16_ciphered(uint32_t second, uint32_t serial_index, uint8_t* data, uint32_t length);
int32_t tarn_parser_bin32_ciphered(uint32_t second, uint32_t serial_index, uint8_t* data, uint32_t length);
int32_t tarn_parser_text(uint32_t second, uint32_t serial_index, uint8_t* data, uint32_t length);
int32_t tarn_parser_raw(uint32_t second, uint32_t serial_index, uint8_t* data, uint32_t length);
// Here the record callback decides how many bytes are used; tarn_parser_raw uses them all whatever
// non-negative value it returns.
int32_t tarn_parser_raw_counted(uint32_t second, uint32_t serial_index, uint8_t* data, uint32_t length);
int32_t tarn_parser_hello(uint32_t second, uint32_t serial_index, uint8_t* data, uint32_t length);

int32_t tarn_send_bin16(tarn_conn* conn, const uint8_t* data, uint32_t length);
int32_t tarn_send_bin32(tarn_conn* conn, const uint8_t* data, uint32_t length);
// The enciphered senders and committers return the header plus the plain length, although the
// buffer grows by the header plus the enciphered length.
int32_t tarn_send_bin16_ciphered(tarn_conn* conn, const uint8_t* data, uint32_t length);
int32_t tarn_send_bin32_ciphered(tarn_conn* conn, const uint8_t* data, uint32_t length);
int32_t tarn_send_text(tarn_conn* conn, const uint8_t* data, uint32_t length);
int32_t tarn_send_raw(tarn_conn* conn, const uint8_t* data, uint32_t length);
int32_t tarn_send_hello(tarn_conn* conn, const uint8_t* payload, uint32_t length);

int32_t tarn_commit_bin16(tarn_conn* conn, uint32_t length);
int32_t tarn_commit_bin32(tarn_conn* conn, uint32_t length);
int32_t tarn_commit_bin16_ciphered(tarn_conn* conn, uint32_t length);
int32_t tarn_commit_bin32_ciphered(tarn_conn* conn, uint32_t length);
// A length of 0 makes this look for a zero byte in the buffer and take the text before it.
int32_t tarn_commit_text(tarn_conn* conn, uint32_t length);
int32_t tarn_commit_raw(tarn_conn* conn, uint32_t length);

// Selectors; a kind outside 0 to 4 gives null, and so does an enciphered kind 2, 3 or 4.
tarn_parser_fn tarn_plain_parser_for_kind(uint32_t kind);
tarn_parser_fn tarn_ciphered_parser_for_kind(uint32_t kind);
tarn_send_fn tarn_plain_sender_for_kind(uint32_t kind);
tarn_send_fn tarn_ciphered_sender_for_kind(uint32_t kind);
tarn_commit_fn tarn_plain_committer_for_kind(uint32_t kind);
tarn_commit_fn tarn_ciphered_committer_for_kind(uint32_t kind);
tarn_parser_fn tarn_hello_parser();
int32_t (*tarn_hello_sender())(tarn_conn*, const uint8_t*, uint32_t);

inline constexpr uint32_t TARN_KIND_COUNT = 5;

// Big-endian helpers of the length fields.
inline uint32_t tarn_read_be16(const uint8_t* p) { return (uint32_t{p[0]} << 8) | p[1]; }
// Each byte is widened before its shift, since a promoted int could overflow when a byte of 0x80
// or more moves up by 24. The bytes 00 01 02 03 give 66051.
inline uint32_t tarn_read_be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
// Higher bits are dropped silently: 0x12345 would be stored as 23 45. Lengths above 0xFFFF must be
// refused before this call.
inline void tarn_write_be16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void tarn_write_be32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
