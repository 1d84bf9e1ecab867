// The I/O pass of one connection: read, write, receive-side coding (or a key-exchange step),
// send-side coding, then parsing. Each step may end the connection; the pass then returns at once.
#include <cstdint>

#include "fen/lib/buf.h"
#include "fen/lib/conn.h"
#include "fen/lib/keyex.h"
#include "fen/lib/log.h"
#include "fen/lib/osdep.h"
#include "fen/lib/stat.h"
#include "fen/lib/tcp.h"
#include "fen/lib/textutil.h"

namespace {

// Carries received bytes through erb and the decoder into rb and on to the parser, and takes
// outgoing bytes from wb through the encoder into ewb. Sending comes before encoding, so what is
// encoded in one pass leaves in a later one, and replies written by the parser are encoded later
// still. A step that ends the connection has released the record, so the caller must return
// without reading rec again. The receive buffer is shared, which rules out two passes at once.
constexpr int32_t kMaxTransfer = 8192;
unsigned char receive_work[kMaxTransfer];

// The result points into the caller's array, which must outlive its use. The empty text keeps a
// null pointer away from the %s of the log calls.
const char* remote_text(fen_conn* rec, char (&text)[64]) {
  const char* result = fen_conn_get_remote_addr_string(rec, rec->serial, text, sizeof text);
  return result != nullptr ? result : "";
}

// An end of stream or an I/O failure: told with reason 1 unless the key exchange is unfinished.
void end_on_io_failure(fen_conn* rec) {
  // Both ways run the finalizer; before the keys are agreed, the closewatcher is left out.
  if (fen_conn_cipher_pending(rec)) {
    conn_free(rec, 0, -1);
  } else {
    conn_free(rec, 1, FEN_CLOSE_EOF_OR_IO_ERROR);
  }
}

// Returns false when the connection was ended.
bool read_step(fen_conn* rec) {
  int32_t room = fen_buf_space(&rec->erb);
  if (room > kMaxTransfer) room = kMaxTransfer;
  // With erb full, a receive of 0 bytes would return 0 and look like the end of the stream.
  if (room == 0) return true;
  int32_t would_block = 0;
  int32_t r = fen_socket_recv(rec->sock, receive_work, room, &would_block);
  // Tested before r, which would otherwise be taken for an error and end the connection.
  if (would_block) return true;
  char text[64];
  if (r > 0) {
    fen_buf_push(&rec->erb, receive_work, r);
    if (rec->ctx->activity_on_recv) rec->last_activity = fen_time_sec();
    fen_stat_recv(rec);
    fen_stat_recv_bytes(r, rec);
    if (fen_log_get_dump()) {
      fen_errout("\nread() %d bytes from %d (%s)\n", r, rec->sock, remote_text(rec, text));
      fen_dump_hex(receive_work, r);
    }
    return true;
  }
  if (r == 0) {
    fen_errout_verbose("Note:10320 conn_t detected EOF on fd %d addr:%s\n", rec->sock, remote_text(rec, text));
  } else {
    fen_errout_verbose("Note:10321 conn_t detected read error on fd %d addr:%s\n", rec->sock,
                       remote_text(rec, text));
  }
  fen_stat_recv_error(rec);
  end_on_io_failure(rec);
  return false;
}

bool write_step(fen_conn* rec) {
  // The first writable event completes a non-blocking connect; fen_conn_io has already ruled out a
  // socket error. The local address is fetched now, and queued bytes wait for the next writable
  // pass.
  if (rec->ctx->nonblock_connect && !rec->connected) {
    rec->connected = 1;
    rec->local_addr_len = 16;
    fen_socket_get_local_addr(rec->sock, rec->local_addr, &rec->local_addr_len, &rec->local_port);
    return true;
  }
  unsigned char* front = nullptr;
  int32_t n = 0;
  fen_buf_peek(&rec->ewb, &front, &n);
  if (n > kMaxTransfer) n = kMaxTransfer;
  if (n == 0) return true;
  int32_t would_block = 0;
  int32_t r = fen_socket_send(rec->sock, front, n, &would_block);
  if (would_block) return true;
  char text[64];
  if (r > 0) {
    if (fen_log_get_dump()) {
      fen_errout("\nwrite(%d,...,%d) returns %d (%s)\n", rec->sock, n, r, remote_text(rec, text));
      fen_dump_hex(front, r);
    }
    // Drops just what the socket took: if 3000 of 8192 bytes went out, the other 5192 stay at the
    // front of ewb. The dump above comes first because front points into that buffer.
    fen_buf_shift(&rec->ewb, nullptr, r);
    if (rec->ctx->activity_on_send) rec->last_activity = fen_time_sec();
    fen_stat_send(rec);
    fen_stat_send_bytes(r, rec);
    return true;
  }
  // Fetched before the log calls, which could change the system's last error.
  const char* os_error = fen_os_error_string();
  fen_errout_verbose("conn.c: os error is '%s' writelen is %d\n", os_error, n);
  fen_errout_verbose("Note:10322 conn_t detected write error on fd %d (%s) addr:%s\n", rec->sock, os_error,
                     remote_text(rec, text));
  fen_stat_send_error(rec);
  end_on_io_failure(rec);
  return false;
}

// Whether the parse-latency setting lets this pass parse.
bool latency_allows_parse(fen_conn* rec) {
  const tcpcontext* ctx = rec->ctx;
  // A negative minimum switches the delay off.
  if (ctx->min_latency < 0) return true;
  uint64_t now = fen_time_usec();
  if (rec->next_parse_time > now) return false;
  int64_t delay_ms = static_cast<int64_t>(ctx->max_latency) - ctx->min_latency;
  // Each step scales the extra delay by a random percentage, so more steps favour short delays.
  // With minimum 50, maximum 150 and one step that draws 40, the extra is 100 * 40 / 100 = 40 ms
  // and the next parse is due after 90 ms. Without steps it is the full 150 ms.
  for (int32_t i = 0; i < ctx->latency_skew_steps; ++i) delay_ms = delay_ms * (fen_rand() % 100) / 100;
  rec->next_parse_time = now + static_cast<uint64_t>(ctx->min_latency) * 1000u + static_cast<uint64_t>(delay_ms) * 1000u;
  return true;
}

}  // namespace

void fen_conn_io(fen_conn* rec, int readable, int writable) {
  // A non-blocking connect that the system refused shows up as a ready socket carrying an error.
  // It never became a connection: release it as a set-up failure, without the closewatcher.
  if (rec->ctx->nonblock_connect && !rec->connected && (readable || writable)) {
    int32_t error = fen_socket_connect_error(rec->sock);
    if (error != 0) {
      fen_errout_verbose("conn.c: connect failed on fd %d (%s)\n", rec->sock, fen_os_error_string());
      fen_stat_connect_error(rec->ctx);
      conn_free(rec, 0, -1);
      return;
    }
  }

  if (readable && !read_step(rec)) return;
  if (writable && !write_step(rec)) return;

  // Looks at what erb holds, not at whether this pass read anything, because a record may have
  // been left there for lack of room in rb.
  if (fen_buf_len(&rec->erb) > 0) {
    if (fen_conn_cipher_pending(rec)) {
      int32_t r = rec->server ? keyex_server_step(rec) : keyex_client_step(rec);
      if (r < 0) {
        fen_errout_verbose("Note:10323 conn_t detected encryption negotiation error on fd %d error code:%d\n",
                           rec->sock, r);
        conn_free(rec, 0, -1);
        return;
      }
    } else {
      // One decoder call more than there are parser calls; with a parse_count of 1 up to two
      // records are decoded. Surplus calls return 0.
      for (int32_t i = 0; i < rec->parse_count + 1; ++i) {
        int32_t r = rec->decoder(rec, rec->serial);
        if (r < 0) {
          fen_errout_verbose("Note:10324 conn_t detected decoding error on fd %d error code: %d\n", rec->sock, r);
          conn_free(rec, 1, FEN_CLOSE_DECODER);
          return;
        }
      }
    }
  }

  int32_t pending = fen_buf_len(&rec->wb);
  // The 8 bytes stand for a record header; padding is not counted. For 100 pending bytes 108 free
  // ones suffice here, while a Blowfish record needs 112, so the encoder makes its own check and
  // may still return 0.
  if (pending > 0 && fen_buf_space(&rec->ewb) >= pending + 8) {
    int32_t r = rec->encoder(rec, rec->serial);
    if (r < 0) {
      fen_errout_verbose("Note:10325 conn_t detected encoding error on fd %d error code: %d\n", rec->sock, r);
      conn_free(rec, 1, FEN_CLOSE_ENCODER);
      return;
    }
  }

  if (fen_buf_len(&rec->rb) == 0) return;
  if (rec->parser == nullptr) {
    fen_errout_verbose(
        "Warning:4300 fen_conn_io: conn does not have parser function. use fen_tcpcontext_set_conn_parser\n");
    return;
  }
  // Holds the parser back until wb has at least parse_gate bytes free for what it may write.
  if (fen_buf_space(&rec->wb) < rec->ctx->parse_gate) return;
  // Kept as the last gate because a positive answer also sets the next parse time; asked earlier,
  // it could use up a turn without parsing.
  if (!latency_allows_parse(rec)) return;
  // The loop does not look at rb again, so a parser must cope with a call when no complete record
  // is left.
  for (int32_t i = 0; i < rec->parse_count; ++i) {
    int32_t r = rec->parser(rec, rec->serial);
    if (r < 0) {
      fen_errout_verbose("Note:10326 conn_t detected protocol error on fd %d error code: %d\n", rec->sock, r);
      conn_free(rec, 1, FEN_CLOSE_PARSER);
      return;
    }
  }
}
