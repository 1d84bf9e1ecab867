// The plain coders and the choice of a context's coders.
#include "fen/lib/coders.h"

#include "fen/lib/buf.h"
#include "fen/lib/cipher_state.h"
#include "fen/lib/conn.h"
#include "fen/lib/error.h"
#include "fen/lib/log.h"
#include "fen/lib/tcp.h"

namespace {

constexpr int32_t kMaxPlainMove = 8192;

int32_t move_plain(fen_buf* from, fen_buf* to) {
  int32_t room = fen_buf_space(to);
  if (room <= 0) return 0;
  unsigned char* front = nullptr;
  int32_t held = 0;
  fen_buf_peek(from, &front, &held);
  int32_t n = room < kMaxPlainMove ? room : kMaxPlainMove;
  if (held < n) n = held;
  if (n <= 0) return 0;
  fen_buf_push(to, front, n);
  fen_buf_shift(from, nullptr, n);
  return 0;
}

}  // namespace

int32_t fen_decoder_none(fen_conn* rec, uint32_t) { return move_plain(&rec->erb, &rec->rb); }
int32_t fen_encoder_none(fen_conn* rec, uint32_t) { return move_plain(&rec->wb, &rec->ewb); }

int32_t fen_coders_select(tcpcontext* ctx) {
  uint32_t flags = ctx->cipher_flags;
  ctx->decoder = fen_decoder_none;
  ctx->encoder = fen_encoder_none;
  if (!(flags & (FEN_CIPHER_BLOWFISH | FEN_CIPHER_RIJNDAEL)) && (flags & FEN_CIPHER_TWOFISH)) {
    fen_errout("Fatal: Twofish algorithm is not supported now\n");
    return fen_set_last_error(FEN_EUNSUPPORTED);
  }
  if (fen_check_cipher_key_length(flags, ctx->key_len) != 0) {
    fen_errout("Fatal:1201 tcp: bad secret key length: %d\n", ctx->key_len);
    return fen_set_last_error(FEN_EKEYLEN);
  }
  if ((flags & FEN_BLOCK_CIPHER_ONLY_RECV) && (flags & FEN_BLOCK_CIPHER_ONLY_SEND)) {
    fen_errout(
        "Fatal: cannot use FEN_BLOCK_CIPHER_ONLY_RECV and FEN_BLOCK_CIPHER_ONLY_SEND at the same time\n");
    return fen_set_last_error(FEN_EINVAL);
  }
  // Any cipher flag makes a connection run the key exchange and, with 0x1 or 0x2, the block-cipher
  // coders; neither is part of this build yet.
  if (flags != 0) {
    fen_errout("Fatal: enciphered connections are not supported by this build (cipher flags 0x%x)\n", flags);
    return fen_set_last_error(FEN_EUNSUPPORTED);
  }
  return fen_set_last_error(FEN_OK);
}
