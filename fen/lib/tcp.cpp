// Tcp contexts: creation with their pools, the settings copied into new connections, and cleanup.
#include "fen/lib/tcp.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "fen/lib/array.h"
#include "fen/lib/buf.h"
#include "fen/lib/coders.h"
#include "fen/lib/conn.h"
#include "fen/lib/error.h"
#include "fen/lib/fen.h"
#include "fen/lib/log.h"
#include "fen/lib/osdep.h"
#include "fen/lib/stat.h"

namespace {

// Builds and tears down tcp contexts. Creation takes an element from this pool, fills it with
// defaults, selects the coders, opens the listener of a server and reserves the buffer pools; a
// failing step gives back what the earlier ones took. Connect and accept then call fen_conn_setup,
// which copies the context's settings into a connection record. Cleanup runs the other way:
// connections, listener, buffer pools, context. The pool must exist before the first context is
// created.
int32_t tcpctx_pool = -1;

// A null bind address means any address; the log says so rather than print a null text.
const char* bind_text(const char* bind_address) { return fen_text_or(bind_address, "0.0.0.0"); }

// Puts -1 in the socket and pool fields, the mark for "none" that the release code tests. It has
// to run before open_listener and make_context_pools, because it would wipe the socket and the
// pool indexes they store.
void set_initial_values(tcpcontext* ctx) {
  ctx->conns_in_use = 0;
  ctx->state_buf_pool = -1;
  ctx->rb_pool = ctx->wb_pool = ctx->erb_pool = ctx->ewb_pool = -1;
  ctx->accepting = 1;
  ctx->listen_sock = -1;
  ctx->decoder = nullptr;
  ctx->parser = nullptr;
  ctx->encoder = nullptr;
  ctx->acceptwatcher = nullptr;
  ctx->hiwater_acceptwatcher = nullptr;
  ctx->closewatcher = nullptr;
  ctx->circ_closewatcher = nullptr;
  ctx->record_callback = nullptr;
  ctx->finalizer = nullptr;
  ctx->circ_finalizer = nullptr;
  ctx->hiwater = 999999999;
  ctx->circ_hashtable = -1;
  ctx->circ_pool = -1;
  ctx->circ_count = -1;
  ctx->circ_scan = 0;
  ctx->ipv4_rule_count = 0;
  ctx->parse_gate = 0;
  ctx->min_latency = -1;
  ctx->max_latency = -1;
  ctx->latency_skew_steps = 0;
  ctx->circ_buf_source = nullptr;
  ctx->parse_count = 1;
  ctx->activity_on_recv = 1;
  ctx->activity_on_send = 0;
}

// Socket, options, bind and listen of a server context: 0, or the code after its log text.
int32_t open_listener(tcpcontext* ctx, const char* bind_address, uint16_t port) {
  int32_t sock = fen_socket_create();
  if (sock < 0) {
    fen_errout("Fatal:1204 socket() fail addr:%s port:%d os_err:%s\n", bind_text(bind_address), port,
               fen_os_error_string());
    return fen_set_last_error(FEN_ESOCKET);
  }
  // Must come before bind to have an effect on it: on Unix it lets a restarted server bind its
  // port while old connections are still in TIME_WAIT.
  if (fen_socket_set_reuseaddr(sock) < 0) {
    fen_errout("Fatal:1277 setsockopt(SO_REUSEADDR) fail:%s\n", fen_os_error_string());
    fen_socket_close(sock);
    return fen_set_last_error(FEN_ESOCKOPT);
  }
  if (fen_socket_set_keepalive(sock) < 0) {
    fen_errout_verbose("warning: fen_socket_set_keepalive fail (%s)\n", fen_os_error_string());
  }
  if (fen_socket_bind(sock, bind_address, port) < 0) {
    fen_errout("Fatal:1207 bind() error. os_err:%s addr:%s port:%d\n", fen_os_error_string(), bind_text(bind_address),
               port);
    fen_socket_close(sock);
    return fen_set_last_error(FEN_EBIND);
  }
  fen_errout_verbose("fen_tcpcontext bound to local port %d\n", port);
  if (fen_socket_listen(sock) != 0) {
    fen_errout("Fatal:1208 listen() error. os_err:%s addr:%s port:%d\n", fen_os_error_string(),
               bind_text(bind_address), port);
    fen_socket_close(sock);
    return fen_set_last_error(FEN_ELISTEN);
  }
  if (fen_set_so_sndbuf(sock) < 0) fen_errout("fen_tcpcontext_create warning: cannot set SNDBUF size. ignoring.\n");
  // Stored only when every required step has succeeded. Each failing path above closes the socket
  // itself, and the context keeps its -1, so the caller has nothing to close.
  ctx->listen_sock = sock;
  return 0;
}

// The index goes back to -1, so ending a pool a second time, or one that was never made, does
// nothing.
void end_pool(int32_t* pool) {
  if (*pool >= 0) fen_end_array(*pool);
  *pool = -1;
}

void end_context_pools(tcpcontext* ctx) {
  end_pool(&ctx->rb_pool);
  end_pool(&ctx->erb_pool);
  end_pool(&ctx->wb_pool);
  end_pool(&ctx->ewb_pool);
  end_pool(&ctx->state_buf_pool);
}

int32_t make_pool(uint32_t element_size, int32_t count, const char* kind, uint16_t port) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%d", kind, static_cast<int>(port));
  return init_array(element_size, static_cast<uint32_t>(count), name);
}

// The state-buffer and buffer pools: 0, or -79 with every pool made so far ended.
int32_t make_context_pools(tcpcontext* ctx, uint16_t port) {
  if (ctx->state_buf_size > 0) {
    ctx->state_buf_pool = make_pool(ctx->state_buf_size, ctx->max_conns, "stateb", port);
    if (ctx->state_buf_pool < 0) {
      fen_errout("Fatal:1265 Memory shortage when creating tcpcontext state buffer\n");
      ctx->state_buf_pool = -1;
      return FEN_EPOOL;
    }
    fen_errout_verbose("Note:10345 fen_tcpcontext_create could allocate state buffer.\n");
  }
  // Sizes are 64-bit so that adding 8 cannot wrap: 0xFFFFFFFF + 8 would become 7 in 32 bits and
  // pass the check below. A size of 0x7FFFFFFF is accepted for "rb" but refused for "erb", which
  // would need 0x80000007. A negative size given to fen_tcpcontext_create arrives here as a huge
  // unsigned one and is refused as well.
  struct {
    int32_t* pool;
    uint64_t size;
    const char* kind;
  } buffers[] = {{&ctx->rb_pool, ctx->recv_buf_size, "rb"},
                 {&ctx->erb_pool, uint64_t{ctx->recv_buf_size} + 8, "erb"},
                 {&ctx->wb_pool, ctx->send_buf_size, "wb"},
                 {&ctx->ewb_pool, uint64_t{ctx->send_buf_size} + 8, "ewb"}};
  for (auto& buffer : buffers) {
    // Buffer offsets are signed 32-bit numbers.
    int32_t pool = buffer.size > 0x7FFFFFFF ? FEN_EINVAL
                                            : make_pool(static_cast<uint32_t>(buffer.size), ctx->max_conns,
                                                        buffer.kind, port);
    // The pools made before this one are still recorded in the context; fen_tcpcontext_create ends
    // them through end_context_pools.
    if (pool < 0) return FEN_EPOOL;
    *buffer.pool = pool;
  }
  return 0;
}

}  // namespace

int32_t fen_tcpcontext_pool_init() {
  tcpctx_pool = -1;
  uint32_t count = fen_library_limits().max_tcpcontexts;
  // A limit of 0 is no error: the library runs without tcp contexts and fen_tcpcontext_create
  // answers null with FEN_EINVAL.
  if (count == 0) return 0;
  int32_t pool = init_array(sizeof(tcpcontext), count, "tcpctx");
  if (pool < 0) return fen_set_last_error(FEN_EPOOL);
  tcpctx_pool = pool;
  return 0;
}

// Ends only the pool of contexts. Listeners and buffer pools are released by
// fen_tcpcontext_cleanup, which still needs this pool and so has to run before.
int32_t fen_tcpcontext_pool_fini() {
  if (tcpctx_pool >= 0) fen_end_array(tcpctx_pool);
  tcpctx_pool = -1;
  return 0;
}

int32_t fen_tcpcontext_pool() { return tcpctx_pool; }

// The lowest flag is tested first and decides alone, even when others are set. A length of 20
// passes with flag 0x1 (4 to 56) but fails with 0x2 or 0x4, which take exactly 16, 24 or 32. With
// none of the three flags the length is not looked at.
int32_t fen_check_cipher_key_length(uint32_t cipher_flags, int32_t key_len) {
  if (cipher_flags & 0x1) return key_len >= 4 && key_len <= 56 ? 0 : FEN_EINVAL;
  if (cipher_flags & (0x2 | 0x4)) return key_len == 16 || key_len == 24 || key_len == 32 ? 0 : FEN_EINVAL;
  return 0;
}

tcpcontext* fen_tcpcontext_create(uint32_t server, const char* bind_address, uint16_t port, int32_t max_conns,
                                  int32_t recv_buf_size, int32_t send_buf_size, int32_t timeout,
                                  uint32_t cipher_flags, int32_t key_len, uint32_t nonblock_connect,
                                  uint32_t nodelay, uint32_t state_buf_size) {
  if (tcpctx_pool < 0) {
    fen_set_last_error(FEN_EINVAL);
    return nullptr;
  }
  auto* ctx = static_cast<tcpcontext*>(fen_alloc_array_object(tcpctx_pool));
  if (ctx == nullptr) return nullptr;

  ctx->server = server;
  ctx->timeout = timeout;
  ctx->cipher_flags = cipher_flags;
  ctx->key_len = key_len;
  ctx->max_conns = max_conns;
  ctx->recv_buf_size = static_cast<uint32_t>(recv_buf_size);
  ctx->send_buf_size = static_cast<uint32_t>(send_buf_size);
  ctx->state_buf_size = state_buf_size;
  ctx->bound_port = htons(port);
  ctx->nonblock_connect = nonblock_connect;
  ctx->nodelay = nodelay;
  set_initial_values(ctx);

  // Each step runs only while result is still 0, so the first failure decides the code stored at
  // the end. A client context skips the listener and keeps listen_sock at -1.
  int32_t result = fen_coders_select(ctx);
  if (result == 0 && server) result = open_listener(ctx, bind_address, port);
  if (result == 0 && make_context_pools(ctx, port) < 0) {
    end_context_pools(ctx);
    if (ctx->listen_sock >= 0) fen_socket_close(ctx->listen_sock);
    ctx->listen_sock = -1;
    result = FEN_EPOOL;
  }
  if (result < 0) {
    fen_free_array_object(tcpctx_pool, ctx);
    fen_set_last_error(result);
    return nullptr;
  }
  fen_stat_tcpcontext_create();
  fen_set_last_error(FEN_OK);
  return ctx;
}

// Changes only the context. fen_conn_setup copies these fields into a record when the connection
// is made, so records set up earlier keep their old parser and callback. The same holds for the
// close watcher and the parse count set below.
void fen_tcpcontext_set_conn_parser(tcpcontext* ctx, fen_conn_op parser, fen_record_callback callback) {
  ctx->parser = parser;
  ctx->record_callback = callback;
}

void fen_tcpcontext_set_conn_closewatcher(tcpcontext* ctx, fen_closewatcher closewatcher) {
  ctx->closewatcher = closewatcher;
}

void fen_tcpcontext_set_conn_parse_count(tcpcontext* ctx, int32_t count) { ctx->parse_count = count; }

// Asks the socket instead of reading bound_port, which holds the requested number: after binding
// port 0 it is still 0 while the system has picked a real port. A client context answers 0.
uint16_t fen_tcpcontext_get_listen_port(const tcpcontext* ctx) {
  if (ctx == nullptr || ctx->listen_sock < 0) return 0;
  unsigned char address[16];
  uint32_t length = 0;
  uint16_t port = 0;
  if (fen_socket_get_local_addr(ctx->listen_sock, address, &length, &port) != 0) return 0;
  return port;
}

// Records go before the pools, since their buffers and state blocks come from those pools. The
// loop fetches the next record before conn_free releases the present one. The context returns to
// its pool last, so the caller's pointer must not be used afterwards.
void fen_tcpcontext_cleanup(tcpcontext* ctx) {
  fen_conn_close_tcpcontext_all(ctx);
  int32_t pool = fen_conn_pool();
  for (auto* rec = static_cast<fen_conn*>(fen_array_first(pool)); rec != nullptr;) {
    auto* next = static_cast<fen_conn*>(fen_array_next(pool, rec));
    if (rec->ctx == ctx) conn_free(rec, 0, -1);
    rec = next;
  }
  if (ctx->server && ctx->listen_sock >= 0) fen_socket_close(ctx->listen_sock);
  ctx->listen_sock = -1;
  end_context_pools(ctx);
  fen_free_array_object(tcpctx_pool, ctx);
  fen_stat_tcpcontext_cleanup();
  fen_set_last_error(FEN_OK);
}

void fen_conn_setup(fen_conn* rec, tcpcontext* ctx, int32_t sock) {
  // What a release touches comes first, so a failure anywhere later releases only what was taken.
  rec->ctx = ctx;
  rec->sock = sock;
  // An empty buffer without a pool, so that conn_free can be called on a record whose buffers have
  // not all been taken yet.
  rec->rb = fen_buf{nullptr, 0, 0, 0, -1};
  rec->wb = rec->rb;
  rec->erb = rec->rb;
  rec->ewb = rec->rb;
  rec->circ_buf = rec->rb;
  rec->state_buf = nullptr;
  rec->state_buf_size = 0;
  rec->state_buf_pool = -1;
  // A placeholder; connect and accept put in a number from fen_new_serial once the record is
  // further along.
  rec->serial = 0;

  rec->closed = 0;
  rec->connected = 0;
  rec->cipher_flags = ctx->cipher_flags;
  rec->key_len = ctx->key_len;
  rec->recv_key[0] = 0;
  rec->send_key[0] = 0;
  rec->keyex.generator[0] = 0;
  rec->keyex.modulus[0] = 0;
  rec->keyex.own_public[0] = 0;
  rec->keyex.peer_public[0] = 0;
  rec->encoder_ready = 0;
  rec->decoder_ready = 0;
  rec->server = 0;
  rec->decoder = ctx->decoder;
  rec->parser = ctx->parser;
  rec->encoder = ctx->encoder;
  rec->acceptwatcher = ctx->acceptwatcher;
  rec->hiwater_acceptwatcher = ctx->hiwater_acceptwatcher;
  rec->closewatcher = ctx->closewatcher;
  rec->circ_closewatcher = ctx->circ_closewatcher;
  rec->record_callback = ctx->record_callback;
  // Refreshes the clock first, so that the idle timeout counts from now and not from an earlier
  // update.
  fen_update_time();
  rec->last_activity = fen_time_sec();
  rec->timeout = ctx->timeout;
  rec->keyex_state = FEN_KEYEX_NOT_STARTED;
  rec->next_parse_time = 0;
  rec->circ_hashtable = ctx->circ_hashtable;
  rec->circ_pool = ctx->circ_pool;
  rec->parse_count = ctx->parse_count;
}
