// Basic types shared by every part of the fen library: the connection handle, the callback
// signatures and the byte buffer record.
#pragma once

#include <cstddef>
#include <cstdint>

struct fen_conn;
struct tcpcontext;
struct fen_circ;

// A connection handle: the record's address and the serial it had when the handle was made. A
// handle whose serial no longer matches its record is refused.
struct conn_t {
  fen_conn* rec;
  uint32_t serial;
};

// Parser, decoder and encoder of a connection: negative is an error.
typedef int32_t (*fen_conn_op)(fen_conn* rec, uint32_t serial);
// One record's payload, valid only during the call; negative is a protocol error.
typedef int32_t (*fen_record_callback)(fen_conn* rec, uint32_t serial, const unsigned char* data, int32_t length);
// Told the close reason (1 to 6) when the library ends a connection; the result is ignored.
typedef int32_t (*fen_closewatcher)(fen_conn* rec, uint32_t serial, int32_t reason);
typedef int32_t (*fen_acceptwatcher)(fen_conn* rec, uint32_t serial);
typedef int32_t (*fen_hiwater_acceptwatcher)(fen_conn* rec, uint32_t serial, int32_t in_use);
// Called before every release of one of a context's connection records; the result is ignored.
typedef int32_t (*fen_finalizer)(fen_conn* rec, uint32_t serial);
typedef int32_t (*fen_circ_closewatcher)(fen_circ* circ, uint32_t serial, int32_t reason);
typedef int32_t (*fen_circ_finalizer)(fen_circ* circ, uint32_t serial);

// A linear window over one pool element: bytes are appended at end and consumed from start.
struct fen_buf {
  unsigned char* data;  // the pool element, null while the buffer has none
  int32_t start;
  int32_t end;
  int32_t capacity;
  int32_t pool;
};

// Close reasons handed to a closewatcher.
enum : int32_t {
  FEN_CLOSE_EOF_OR_IO_ERROR = 1,
  FEN_CLOSE_DRAINED = 2,
  FEN_CLOSE_TIMEOUT = 3,
  FEN_CLOSE_DECODER = 4,
  FEN_CLOSE_ENCODER = 5,
  FEN_CLOSE_PARSER = 6,
};
