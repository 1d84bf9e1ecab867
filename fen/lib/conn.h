// Connections: the record behind a conn_t handle, its operations and the I/O pass that moves its
// bytes socket -> erb -> decoder -> rb -> parser and wb -> encoder -> ewb -> socket.
#pragma once

#include <cstdint>

#include "fen/lib/cipher_state.h"
#include "fen/lib/stat.h"
#include "fen/lib/types.h"

struct fen_conn {
  uint32_t cipher_flags;
  int32_t sock;
  uint32_t closed;
  uint32_t connected;  // read only while the context uses non-blocking connect
  unsigned char remote_addr[16];
  uint32_t remote_addr_len;
  uint16_t remote_port;  // host byte order
  unsigned char local_addr[16];
  uint32_t local_addr_len;
  uint16_t local_port;
  int32_t key_len;
  unsigned char recv_key[FEN_KEYEX_KEY_SIZE];
  unsigned char send_key[FEN_KEYEX_KEY_SIZE];
  uint32_t encoder_ready;
  uint32_t decoder_ready;
  fen_cipher_state encoder_state;
  fen_cipher_state decoder_state;
  fen_keyex_texts keyex;
  int32_t last_activity;  // library clock seconds
  int32_t timeout;        // inactivity time-out in seconds
  fen_buf rb;
  fen_buf wb;
  fen_buf erb;
  fen_buf ewb;
  tcpcontext* ctx;
  int32_t pool_index;
  uint32_t server;
  // The application's own area. Pointer-sized at least wherever the application keeps a pointer.
  void* state_buf;
  uint32_t state_buf_size;
  int32_t state_buf_pool;
  fen_conn_op decoder;
  fen_conn_op parser;
  fen_conn_op encoder;
  fen_acceptwatcher acceptwatcher;
  fen_hiwater_acceptwatcher hiwater_acceptwatcher;
  fen_closewatcher closewatcher;
  fen_circ_closewatcher circ_closewatcher;
  fen_record_callback record_callback;
  int32_t keyex_state;
  uint32_t serial;
  int32_t circ_hashtable;
  int32_t circ_pool;
  uint64_t next_parse_time;  // library clock microseconds
  fen_stat_conn stat;
  fen_buf circ_buf;
  int32_t parse_count;
};

int fen_conn_is_valid(fen_conn* rec, uint32_t serial);
void fen_conn_close(fen_conn* rec, uint32_t serial);
void fen_conn_set_timeout(fen_conn* rec, uint32_t serial, int32_t seconds);
void* fen_conn_get_state_buffer(fen_conn* rec, uint32_t serial, uint32_t* size);
int32_t conn_write(fen_conn* rec, uint32_t serial, const void* data, int32_t length);
int32_t fen_conn_writable(fen_conn* rec, uint32_t serial);
int fen_conn_is_write_done(fen_conn* rec, uint32_t serial);
void fen_conn_get_remote_addr(fen_conn* rec, uint32_t serial, unsigned char* address, uint16_t* port);
void fen_conn_get_local_addr(fen_conn* rec, uint32_t serial, unsigned char* address, uint16_t* port);
void fen_conn_get_remote_addr6(fen_conn* rec, uint32_t serial, unsigned char* address, uint16_t* port);
char* fen_conn_get_remote_addr_string(fen_conn* rec, uint32_t serial, char* text, int32_t size);
void fen_conn_set_parser(fen_conn* rec, uint32_t serial, fen_conn_op parser, fen_record_callback callback);
void fen_conn_clear(conn_t* handle);
void fen_conn_close_tcpcontext_all(tcpcontext* ctx);
void fen_conn_io(fen_conn* rec, int readable, int writable);

// Library-internal record handling.
int32_t fen_conn_pool_init();
int32_t fen_conn_pool_fini();
int32_t fen_conn_pool();  // the index of the pool "conn", -1 when there is none
int32_t fen_conn_pool_index(const fen_conn* rec);
uint32_t fen_new_serial();
fen_conn* conn_alloc();
void conn_release(fen_conn* rec);
void fen_conn_free(fen_conn* rec);
void conn_free(fen_conn* rec, int tell, int32_t reason);
// Cipher flags set and the key exchange not finished.
inline bool fen_conn_cipher_pending(const fen_conn* rec) {
  return rec->cipher_flags != 0 && rec->keyex_state != FEN_KEYEX_DONE;
}
