// The plain coders and the choice of a context's coders from its cipher flags.
#include "fen/lib/coders.h"

#include "fen/lib/buf.h"
#include "fen/lib/cipher_state.h"
#include "fen/lib/conn.h"
#include "fen/lib/error.h"
#include "fen/lib/log.h"
#include "fen/lib/tcp.h"

namespace {

// Moves bytes unchanged between raw and plain buffers, and sets a context's decoder and encoder
// from its flags. Selection first assigns a matching pair, then checks the key length, and finally
// swaps one side for the plain coder when a single direction is to be enciphered.
constexpr int32_t kMaxPlainMove = 8192;

// Returns 0 whether or not bytes moved, so a plain coder does not end a connection.
int32_t move_plain(fen_buf* from, fen_buf* to) {
  int32_t room = fen_buf_space(to);
  if (room <= 0) return 0;
  unsigned char* front = nullptr;
  int32_t held = 0;
  fen_buf_peek(from, &front, &held);
  int32_t n = room < kMaxPlainMove ? room : kMaxPlainMove;
  if (held < n) n = held;
  if (n <= 0) return 0;
  // front points into the source buffer, so the bytes are copied before they are dropped there. n
  // is at most the room in the target.
  fen_buf_push(to, front, n);
  fen_buf_shift(from, nullptr, n);
  return 0;
}

}  // namespace

int32_t fen_decoder_none(fen_conn* rec, uint32_t) { return move_plain(&rec->erb, &rec->rb); }
int32_t fen_encoder_none(fen_conn* rec, uint32_t) { return move_plain(&rec->wb, &rec->ewb); }

int32_t fen_coders_select(tcpcontext* ctx) {
  uint32_t flags = ctx->cipher_flags;
  // With several cipher flags set, Blowfish wins over Rijndael, and Rijndael over Twofish.
  if (flags & FEN_CIPHER_BLOWFISH) {
    ctx->decoder = fen_decoder_blowfish;
    ctx->encoder = fen_encoder_blowfish;
  } else if (flags & FEN_CIPHER_RIJNDAEL) {
    ctx->decoder = fen_decoder_rijndael;
    ctx->encoder = fen_encoder_rijndael;
  } else if (flags & FEN_CIPHER_TWOFISH) {
    fen_errout("Fatal: Twofish algorithm is not supported now\n");
    return fen_set_last_error(FEN_EUNSUPPORTED);
  } else {
    ctx->decoder = fen_decoder_none;
    ctx->encoder = fen_encoder_none;
  }
  // Runs for the plain pair as well. On a refusal here the coders are already assigned, so the
  // caller must go by the result.
  if (fen_check_cipher_key_length(flags, ctx->key_len) != 0) {
    fen_errout("Fatal:1201 tcp: bad secret key length: %d\n", ctx->key_len);
    return fen_set_last_error(FEN_EKEYLEN);
  }
  // Both bits together equal neither single flag but are not 0, which leads to the refusal in the
  // last branch.
  const uint32_t directions = flags & (FEN_BLOCK_CIPHER_ONLY_RECV | FEN_BLOCK_CIPHER_ONLY_SEND);
  if (directions == FEN_BLOCK_CIPHER_ONLY_RECV) {
    ctx->encoder = fen_encoder_none;
  } else if (directions == FEN_BLOCK_CIPHER_ONLY_SEND) {
    ctx->decoder = fen_decoder_none;
  } else if (directions != 0) {
    fen_errout("Fatal: cannot use FEN_BLOCK_CIPHER_ONLY_RECV and FEN_BLOCK_CIPHER_ONLY_SEND at the same time\n");
    return fen_set_last_error(FEN_EINVAL);
  }
  return fen_set_last_error(FEN_OK);
}
