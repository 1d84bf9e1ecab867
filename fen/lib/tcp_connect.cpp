// Opening a connection from a client context.
#include <cstring>

#include "fen/lib/array.h"
#include "fen/lib/buf.h"
#include "fen/lib/conn.h"
#include "fen/lib/error.h"
#include "fen/lib/keyex.h"
#include "fen/lib/log.h"
#include "fen/lib/osdep.h"
#include "fen/lib/stat.h"
#include "fen/lib/tcp.h"

namespace {

// Opens an outgoing connection and answers a handle of record and serial; the null handle made
// here stands for failure, with the reason in the last error. The socket is created and connected
// before a record is taken, so early failures close the socket directly. Once fen_conn_setup has
// given the socket to the record, failures go through fail_setup. The key exchange starts last, on
// a fully equipped record.
conn_t null_handle() { return conn_t{nullptr, 0}; }

// Gives back everything a half-made connection took (its socket included) and stores the code.
conn_t fail_setup(fen_conn* rec, int32_t code) {
  // Released before the code is stored, so that an error set during the release cannot replace the
  // one the caller should see.
  conn_free(rec, 0, -1);
  fen_set_last_error(code);
  return null_handle();
}

// Stops at the first shortage and leaves the buffers already taken in the record, where fail_setup
// finds them.
int32_t take_buffers(fen_conn* rec, const tcpcontext* ctx) {
  if (fen_buf_init(&rec->rb, ctx->rb_pool) < 0) return -1;
  if (fen_buf_init(&rec->erb, ctx->erb_pool) < 0) return -1;
  if (fen_buf_init(&rec->wb, ctx->wb_pool) < 0) return -1;
  if (fen_buf_init(&rec->ewb, ctx->ewb_pool) < 0) return -1;
  return 0;
}

}  // namespace

conn_t fen_tcpcontext_connect(tcpcontext* ctx, const char* host, uint16_t port) {
  if (ctx == nullptr) {
    fen_set_last_error(FEN_EINVAL);
    return null_handle();
  }
  int32_t sock = fen_socket_create();
  if (sock < 0) {
    fen_set_last_error(FEN_ESOCKET);
    return null_handle();
  }
  // Set before connecting, so that the connect call does not wait for the peer. The poll then
  // watches the socket for writing until the record is marked connected.
  if (ctx->nonblock_connect && fen_socket_set_nonblock(sock) < 0) {
    fen_socket_close(sock);
    fen_set_last_error(FEN_ESOCKOPT);
    return null_handle();
  }
  if (fen_socket_set_keepalive(sock) < 0) fen_errout("warning: failed to set KEEPALIVE socket option\n");
  // Checked before the peer is contacted: with max_conns 100 and 100 in use, the attempt ends here
  // without any traffic.
  if (ctx->conns_in_use >= ctx->max_conns) {
    fen_socket_close(sock);
    fen_errout("error: cannot over max conn, conn_in_use=%d, max_conn=%d\n", ctx->conns_in_use, ctx->max_conns);
    fen_set_last_error(FEN_ENOROOM);
    return null_handle();
  }

  unsigned char remote[16] = {};
  unsigned char local[16] = {};
  uint32_t remote_length = 0;
  uint32_t local_length = 0;
  uint16_t local_port = 0;
  if (fen_socket_connect(sock, host, port, remote, &remote_length, local, &local_length, &local_port, ctx) < 0) {
    fen_socket_close(sock);
    fen_errout_verbose("tcp.c : connect: returning null_ct %p, %d\n", static_cast<void*>(nullptr), 0);
    fen_set_last_error(FEN_ECONNECT);
    return null_handle();
  }
  fen_errout_verbose("Note:10202 connect ok on %d\n", sock);

  fen_conn* rec = conn_alloc();
  if (rec == nullptr) {
    fen_socket_close(sock);
    fen_set_last_error(FEN_ENOROOM);
    return null_handle();
  }
  fen_conn_setup(rec, ctx, sock);
  ++ctx->conns_in_use;

  if (ctx->state_buf_pool >= 0) {
    void* block = fen_alloc_array_object(ctx->state_buf_pool);
    if (block == nullptr) {
      fen_errout("Bug:7112 connect: statebuf shortage\n");
      return fail_setup(rec, FEN_ENOMEM);
    }
    // Blocks are reused from the pool, so the bytes of an earlier connection are cleared before
    // this one can read them.
    std::memset(block, 0, ctx->state_buf_size);
    rec->state_buf = block;
    rec->state_buf_pool = ctx->state_buf_pool;
    rec->state_buf_size = ctx->state_buf_size;
  }

  std::memcpy(rec->remote_addr, remote, sizeof remote);
  rec->remote_addr_len = remote_length;
  // The port the caller asked for; fen_socket_connect reports only the local one.
  rec->remote_port = port;
  std::memcpy(rec->local_addr, local, sizeof local);
  rec->local_addr_len = local_length;
  rec->local_port = local_port;
  rec->pool_index = fen_conn_pool_index(rec);
  rec->serial = fen_new_serial();

  if (take_buffers(rec, ctx) < 0) {
    fen_errout_verbose("connect: cannot allocate send/recv buf\n");
    return fail_setup(rec, FEN_ENOMEM);
  }
  if (ctx->nodelay && fen_socket_set_nodelay(sock) < 0) {
    fen_errout_verbose("Fatal:1213 setsockopt() fail: %s\n", fen_os_error_string());
    return fail_setup(rec, FEN_ESOCKOPT);
  }
  if (fen_set_so_sndbuf(sock) < 0) fen_errout_verbose("tcpcontext_connect: cannot set so_sndbuf. ignoring.\n");
  if (fen_set_so_sndlowat(sock) < 0) fen_errout_verbose("tcpcontext_connect: cannot set so_sndlowat. ignoring.\n");
  // Runs after take_buffers and the serial, so the exchange finds a complete record. Its own error
  // code is passed on to the caller.
  if (rec->cipher_flags != 0) {
    int32_t result = keyex_start_client(rec);
    if (result < 0) {
      fen_errout("Fatal:1214 keyex_start_client fail on fd:%d\n", sock);
      return fail_setup(rec, result);
    }
  }
  fen_stat_tcpcontext_connect(ctx);
  fen_set_last_error(FEN_OK);
  // Records are reused, so the pointer alone could later mean another connection; the serial tells
  // the two apart.
  return conn_t{rec, rec->serial};
}
