// Record framing inside the plain stream: bin16 (2-byte length), bin32 (4-byte length), text (lines
// ended by a line feed) and raw. A parser takes at most one whole record from rb and hands it to the
// connection's record callback; a sender queues one whole record into wb, or nothing.
#pragma once

#include <cstdint>

struct fen_conn;

enum : uint32_t { FEN_BIN32_MAX_PAYLOAD = 0x40000000u };

int32_t fen_parser_bin16(fen_conn* rec, uint32_t serial);
int32_t fen_parser_bin32(fen_conn* rec, uint32_t serial);
int32_t fen_parser_text(fen_conn* rec, uint32_t serial);
int32_t fen_parser_raw(fen_conn* rec, uint32_t serial);

int32_t fen_send_bin16(fen_conn* rec, uint32_t serial, const void* payload, int32_t length);
int32_t fen_send_bin32(fen_conn* rec, uint32_t serial, const void* payload, int32_t length);
int32_t fen_send_text(fen_conn* rec, uint32_t serial, const void* payload, int32_t length);
int32_t fen_send_raw(fen_conn* rec, uint32_t serial, const void* payload, int32_t length);
