// Tcp contexts: a listening server or a client from which connections are opened. A context fixes
// what its connections share and reserves one pool per buffer kind for them. The poll drives all.
#pragma once

#include <cstdint>

#include "fen/lib/stat.h"
#include "fen/lib/types.h"

struct fen_ipv4_rule {
  uint32_t flags;  // FEN_IPRULE_ACCEPT, FEN_IPRULE_LOG
  uint32_t unused;
  uint32_t address;  // network order
  uint32_t mask;     // network order
};

enum : uint32_t { FEN_IPRULE_ACCEPT = 1, FEN_IPRULE_LOG = 2 };
enum { FEN_MAX_IPV4_RULES = 64 };

struct tcpcontext {
  uint32_t server;
  int32_t timeout;
  uint32_t cipher_flags;
  int32_t key_len;
  int32_t max_conns;
  int32_t conns_in_use;
  uint32_t recv_buf_size;
  uint32_t send_buf_size;
  uint32_t state_buf_size;
  int32_t state_buf_pool;
  int32_t rb_pool;
  int32_t wb_pool;
  int32_t erb_pool;
  int32_t ewb_pool;
  fen_stat_tcpcontext stat;
  uint16_t bound_port;  // network byte order
  uint32_t accepting;
  int32_t listen_sock;
  uint32_t nonblock_connect;
  uint32_t nodelay;
  fen_conn_op decoder;
  fen_conn_op parser;
  fen_conn_op encoder;
  fen_acceptwatcher acceptwatcher;
  fen_hiwater_acceptwatcher hiwater_acceptwatcher;
  fen_closewatcher closewatcher;
  fen_circ_closewatcher circ_closewatcher;
  fen_record_callback record_callback;
  fen_finalizer finalizer;
  fen_circ_finalizer circ_finalizer;
  int32_t hiwater;
  int32_t circ_hashtable;
  int32_t circ_pool;
  int32_t circ_count;
  int32_t circ_scan;
  int32_t ipv4_rule_count;
  fen_ipv4_rule ipv4_rules[FEN_MAX_IPV4_RULES];
  int32_t parse_gate;
  int32_t min_latency;  // milliseconds; the setting is off while negative
  int32_t max_latency;
  int32_t latency_skew_steps;
  fen_buf* circ_buf_source;  // circuit buffers are taken from this buffer's pool
  int32_t parse_count;
  uint32_t activity_on_recv;
  uint32_t activity_on_send;
};

tcpcontext* fen_tcpcontext_create(uint32_t server, const char* bind_address, uint16_t port, int32_t max_conns,
                                  int32_t recv_buf_size, int32_t send_buf_size, int32_t timeout,
                                  uint32_t cipher_flags, int32_t key_len, uint32_t nonblock_connect,
                                  uint32_t nodelay, uint32_t state_buf_size);
void fen_tcpcontext_set_conn_parser(tcpcontext* ctx, fen_conn_op parser, fen_record_callback callback);
void fen_tcpcontext_set_conn_closewatcher(tcpcontext* ctx, fen_closewatcher closewatcher);
void fen_tcpcontext_set_conn_parse_count(tcpcontext* ctx, int32_t count);
conn_t fen_tcpcontext_connect(tcpcontext* ctx, const char* host, uint16_t port);
void fen_tcpcontext_cleanup(tcpcontext* ctx);
// The port a server context listens on, in host order (useful after binding port 0); 0 on failure.
uint16_t fen_tcpcontext_get_listen_port(const tcpcontext* ctx);

int32_t fen_check_cipher_key_length(uint32_t cipher_flags, int32_t key_len);
int fen_tcpcontext_check_ipfilter(tcpcontext* ctx, const unsigned char* address, uint32_t length);
int ipv4filter_check(const fen_ipv4_rule* rules, int32_t rule_count, const unsigned char* address, uint32_t length,
                     const char* name);

void fen_tcp_poll();
void tcpcontext_try_accept(tcpcontext* ctx);

int32_t fen_tcpcontext_pool_init();
int32_t fen_tcpcontext_pool_fini();
int32_t fen_tcpcontext_pool();  // the index of the pool "tcpctx", -1 when there is none

// Sets up a freshly taken connection record of the context: the fields every release relies on
// first, then the rest from the context. Shared by connect and accept.
void fen_conn_setup(fen_conn* rec, tcpcontext* ctx, int32_t sock);
