// Accepting connections on a server context, and its IPv4 accept rules.
#include <arpa/inet.h>

#include <cstring>

#include "fen/lib/array.h"
#include "fen/lib/buf.h"
#include "fen/lib/conn.h"
#include "fen/lib/log.h"
#include "fen/lib/osdep.h"
#include "fen/lib/tcp.h"

// Decides whether a peer may connect and turns an accepted socket into a connection record. The
// poll calls tcpcontext_try_accept when a listener is readable; it takes one socket, applies the
// context's limits and this filter, fills a record, takes its buffers and tells the accept
// watcher. The filter answers 0 to admit and 1 to refuse. Until the record owns the socket a
// refusal closes the socket directly; after that, failures go through conn_free.
int ipv4filter_check(const fen_ipv4_rule* rules, int32_t rule_count, const unsigned char* address, uint32_t length,
                     const char* name) {
  // Without rules each peer is admitted, whatever its address length; with at least one rule, an
  // address that is not 4 bytes long is refused.
  if (rule_count == 0) return 0;
  uint32_t peer = 0;
  if (length == 4) std::memcpy(&peer, address, 4);
  for (int32_t i = 0; i < rule_count; ++i) {
    if (length != 4) {
      fen_errout("ipv4filter_check: fatal: only ipv4 is supported\n");
      return 1;
    }
    const fen_ipv4_rule& rule = rules[i];
    if ((peer & rule.mask) == (rule.address & rule.mask) && (rule.flags & FEN_IPRULE_ACCEPT)) {
      if (rule.flags & FEN_IPRULE_LOG) fen_errout("IP filter: ACCEPT %s %08x\n", name, ntohl(peer));
      return 0;
    }
  }
  fen_errout_verbose("ipv4filter_check: no match: %08x\n", ntohl(peer));
  return 1;
}

int fen_tcpcontext_check_ipfilter(tcpcontext* ctx, const unsigned char* address, uint32_t length) {
  return ipv4filter_check(ctx->ipv4_rules, ctx->ipv4_rule_count, address, length, "conn");
}

void tcpcontext_try_accept(tcpcontext* ctx) {
  unsigned char peer[16] = {};
  unsigned char local[16] = {};
  uint32_t peer_length = sizeof peer;
  uint32_t local_length = 0;
  uint16_t peer_port = 0;
  uint16_t local_port = 0;
  int32_t sock =
      fen_socket_accept(ctx->listen_sock, peer, &peer_length, &peer_port, local, &local_length, &local_port, ctx);
  if (sock < 0) return;
  // The connection is accepted first and then closed. Left in the backlog, it would keep the
  // listener readable at every poll and the peer waiting.
  if (!ctx->accepting) {
    fen_errout_verbose("Warning:4312 tcpcontext_try_accept: no more accept\n");
    fen_socket_close(sock);
    return;
  }
  if (ctx->conns_in_use >= ctx->max_conns) {
    fen_errout_verbose("Warning:4225 fen_tcpcontext_create: reached max connection num %d\n", ctx->max_conns);
    fen_socket_close(sock);
    return;
  }
  if (fen_tcpcontext_check_ipfilter(ctx, peer, peer_length) != 0) {
    fen_socket_close(sock);
    return;
  }
  fen_conn* rec = conn_alloc();
  if (rec == nullptr) {
    fen_errout_verbose("Warning:4102 tcp: conn_alloc fail no more accept. max:%d port:%d\n", ctx->max_conns,
                       static_cast<int>(ntohs(ctx->bound_port)));
    fen_socket_close(sock);
    return;
  }
  // From here on the record owns the socket, so the failures below call conn_free and must not
  // close the socket as well.
  fen_conn_setup(rec, ctx, sock);
  ++ctx->conns_in_use;

  // With a circuit pool the connection gets no state block of its own: state_buf stays null, and
  // only the pool and the size are noted.
  if (ctx->circ_pool >= 0) {
    rec->state_buf_pool = ctx->state_buf_pool;
    rec->state_buf_size = ctx->state_buf_size;
  } else if (ctx->state_buf_pool >= 0) {
    void* block = fen_alloc_array_object(ctx->state_buf_pool);
    if (block == nullptr) {
      fen_errout("Bug:7109 state buffer is full.(accept)\n");
      conn_free(rec, 0, -1);
      return;
    }
    rec->state_buf = block;
    rec->state_buf_pool = ctx->state_buf_pool;
    rec->state_buf_size = ctx->state_buf_size;
    std::memset(block, 0, ctx->state_buf_size);
    fen_errout_verbose("Note:10342 allocated state buffer for conn.\n");
  }

  rec->server = ctx->server;
  std::memcpy(rec->remote_addr, peer, sizeof peer);
  rec->remote_addr_len = peer_length;
  rec->remote_port = peer_port;
  std::memcpy(rec->local_addr, local, sizeof local);
  rec->local_addr_len = local_length;
  rec->local_port = local_port;
  rec->pool_index = fen_conn_pool_index(rec);
  rec->serial = fen_new_serial();

  // The chain stops at the first buffer that cannot be had. The rest are still the empty ones from
  // fen_conn_setup, so conn_free copes with a partly filled record.
  if (fen_buf_init(&rec->rb, ctx->rb_pool) < 0 || fen_buf_init(&rec->erb, ctx->erb_pool) < 0 ||
      fen_buf_init(&rec->wb, ctx->wb_pool) < 0 || fen_buf_init(&rec->ewb, ctx->ewb_pool) < 0 ||
      (ctx->circ_buf_source != nullptr && fen_buf_init(&rec->circ_buf, ctx->circ_buf_source->pool) < 0)) {
    fen_errout_verbose("accept: cannot allocate send/recv buf\n");
    conn_free(rec, 0, -1);
    return;
  }
  fen_errout_verbose("Note:10200 new connection fd:%d I:%d sbuflen:%d\n", sock, rec->pool_index, rec->rb.capacity);
  // A failure is only logged and the connection stays open, whereas fen_tcpcontext_connect gives
  // up in the same case.
  if (ctx->nodelay && fen_socket_set_nodelay(sock) < 0) {
    fen_errout("Fatal:1209 setsockopt() fail. os_err:%s\n", fen_os_error_string());
  }
  if (fen_set_so_sndlowat(sock) < 0) fen_errout_verbose("try_accept: cannot set sndlowat. ignoring.\n");
  if (rec->state_buf != nullptr) std::memset(rec->state_buf, 0, rec->state_buf_size);

  // With a cipher set, neither watcher is called here, since the connection is not yet ready for
  // use.
  if (rec->acceptwatcher == nullptr || rec->cipher_flags != 0) return;
  // conns_in_use already includes this connection. With hiwater 10 the normal watcher is told up
  // to the 8th connection, and from the 9th on the high-water watcher takes its place.
  if (ctx->conns_in_use < ctx->hiwater - 1) {
    if (rec->acceptwatcher(rec, rec->serial) < 0) {
      fen_errout_verbose("Warning:4103 tcp: acceptwatcher fail fd:%d\n", sock);
      conn_free(rec, 0, -1);
    }
    return;
  }
  fen_errout_verbose("try_accept: hiwater (now:%d hiw:%d)\n", ctx->conns_in_use, ctx->hiwater);
  if (rec->hiwater_acceptwatcher != nullptr && rec->hiwater_acceptwatcher(rec, rec->serial, ctx->conns_in_use) < 0) {
    fen_errout_verbose("Warning: 4106 tcp: hiwater acceptwatcher fail fd:%d\n", sock);
    conn_free(rec, 0, -1);
  }
}
