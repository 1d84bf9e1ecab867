// The enciphered record stream's coders for Blowfish and Rijndael. One record per call, worked in
// a fixed buffer; a direction's cipher state is built from its key at that direction's first
// record and kept for the connection's life.
#include <cstring>

#include "fen/lib/blowfish.h"
#include "fen/lib/buf.h"
#include "fen/lib/cipher_state.h"
#include "fen/lib/coders.h"
#include "fen/lib/conn.h"
#include "fen/lib/error.h"
#include "fen/lib/log.h"
#include "fen/lib/rijndael_coder.h"

namespace {

// Turns enciphered bytes of erb into plain bytes of rb, and plain bytes of wb into records of ewb.
// decode_record and encode_record hold the framing, while the two cipher structs supply block
// size, limits and cipher calls as template arguments. Both directions of all connections share
// the static buffer work, so two calls must not run at the same time. A source buffer is consumed
// after the cipher step has succeeded; a coder that has to wait returns 0 and leaves the buffers
// as they were.
constexpr int32_t kHeaderSize = 8;

// The limits fit each other: 32752 plain bytes pad to 32752 / 8 * 8 + 8 = 32760, exactly
// kMaxPadded.
struct Blowfish {
  static constexpr int32_t kBlock = BLOWFISH_BLOCK_SIZE;
  static constexpr int32_t kMaxPadded = 32760;
  static constexpr int32_t kMaxPlain = 32752;

  static int32_t BuildDecoder(fen_conn* rec) {
    if (blowfish_init(&rec->decoder_state.blowfish, rec->recv_key, rec->key_len) != 0) return FEN_ECIPHER;
    fen_errout_verbose("Note:10010 init blowfish decoder on fd:%d\n", rec->sock);
    return 0;
  }
  static int32_t BuildEncoder(fen_conn* rec) {
    if (blowfish_init(&rec->encoder_state.blowfish, rec->send_key, rec->key_len) != 0) return FEN_ECIPHER;
    fen_errout_verbose("Note:10011 init blowfish encoder on fd:%d\n", rec->sock);
    return 0;
  }
  // Reports success unconditionally; the result exists so that the templates can treat both
  // ciphers alike.
  static int32_t Decipher(fen_conn* rec, unsigned char* data, int32_t length) {
    blowfish_decrypt_blocks(&rec->decoder_state.blowfish, data, static_cast<size_t>(length));
    return 0;
  }
  static int32_t Encipher(fen_conn* rec, unsigned char* data, int32_t length) {
    blowfish_encrypt_blocks(&rec->encoder_state.blowfish, data, static_cast<size_t>(length));
    return 0;
  }
};

// kMaxPadded is not a multiple of the 16-byte block. A full chunk of 8168 bytes pads to 510 * 16 +
// 16 = 8176, which stays below 8184.
struct Rijndael {
  static constexpr int32_t kBlock = RIJNDAEL_BLOCK_SIZE;
  static constexpr int32_t kMaxPadded = 8184;
  static constexpr int32_t kMaxPlain = 8168;

  // The stream runs AES-128 whatever key length the context was made with.
  static int32_t Build(fen_conn* rec, fen_rijndael_state* state, const unsigned char* key, int direction) {
    // The cut is stored in the connection, so the other direction's build sees the shortened
    // length too. A shorter length is passed on as it is.
    if (rec->key_len > FEN_RIJNDAEL_STREAM_KEY_BYTES) rec->key_len = FEN_RIJNDAEL_STREAM_KEY_BYTES;
    return fen_rijndael_coder_init(state, key, rec->key_len, direction) == 0 ? 0 : FEN_ECIPHER;
  }
  static int32_t BuildDecoder(fen_conn* rec) {
    if (Build(rec, &rec->decoder_state.rijndael, rec->recv_key, RIJNDAEL_DIR_DECRYPT) != 0) return FEN_ECIPHER;
    fen_errout_verbose("Note:10012 init rijindael decoder on fd:%d\n", rec->sock);
    return 0;
  }
  static int32_t BuildEncoder(fen_conn* rec) {
    if (Build(rec, &rec->encoder_state.rijndael, rec->send_key, RIJNDAEL_DIR_ENCRYPT) != 0) return FEN_ECIPHER;
    fen_errout_verbose("Note:10013 init rijndael encoder on fd:%d\n", rec->sock);
    return 0;
  }
  static int32_t Decipher(fen_conn* rec, unsigned char* data, int32_t length) {
    return fen_rijndael_decrypt_blocks(&rec->decoder_state.rijndael, data, static_cast<size_t>(length)) == 0
               ? 0
               : FEN_ECIPHER;
  }
  static int32_t Encipher(fen_conn* rec, unsigned char* data, int32_t length) {
    return fen_rijndael_encrypt_blocks(&rec->encoder_state.rijndael, data, static_cast<size_t>(length)) == 0
               ? 0
               : FEN_ECIPHER;
  }
};

// Room for the largest record of either cipher with its header.
unsigned char work[kHeaderSize + Blowfish::kMaxPadded];
// work is sized by the Blowfish limit, yet decode_record copies up to Rijndael::kMaxPadded bytes
// into it. Raising that limit above Blowfish's must stop the build.
static_assert(Rijndael::kMaxPadded <= Blowfish::kMaxPadded);

// Big-endian. Bytes 00 00 01 10 give 272; a first byte of 0x80 or more gives a negative number,
// which decode_record refuses.
int32_t read_s32(const unsigned char* at) {
  uint32_t value = uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | uint32_t{at[3]};
  return static_cast<int32_t>(value);
}

void write_u32(unsigned char* at, uint32_t value) {
  at[0] = static_cast<unsigned char>(value >> 24);
  at[1] = static_cast<unsigned char>(value >> 16);
  at[2] = static_cast<unsigned char>(value >> 8);
  at[3] = static_cast<unsigned char>(value);
}

// Adds at least one byte and at most a whole block: with block 8, 13 becomes 16, but 16 becomes
// 24.
int32_t padded_length(int32_t plain, int32_t block) { return plain / block * block + block; }

template <class Cipher>
int32_t decode_record(fen_conn* rec) {
  const int32_t room = fen_buf_space(&rec->rb);
  unsigned char* front = nullptr;
  int32_t held = 0;
  fen_buf_peek(&rec->erb, &front, &held);
  if (held < kHeaderSize) return 0;
  const int32_t padded = read_s32(front);
  if (padded < 0) return fen_set_last_error(FEN_EPADNEG);
  // A record that erb can never hold whole would stall the connection: refuse it like an
  // oversized one, before it is complete.
  if (padded > Cipher::kMaxPadded || padded + kHeaderSize > rec->erb.capacity) return fen_set_last_error(FEN_ENOROOM);
  // Nothing is consumed while the record is incomplete, so the next call reads the same header
  // again. A padded length of 24 waits for 32 bytes. The limit test above keeps this sum from
  // overflowing.
  if (held < padded + kHeaderSize) return 0;
  if (padded % Cipher::kBlock != 0) return fen_set_last_error(FEN_EPADBLOCK);
  const int32_t plain = read_s32(front + 4);
  // plain is the count later copied from work into rb, so it must not reach past the deciphered
  // bytes.
  if (plain < 0 || plain > padded) return fen_set_last_error(FEN_ELENGTH);
  // The record stays in erb until the parser has made room in rb.
  if (plain > room) return 0;

  // The flag is set after a successful build, and conn_release clears it, so a new connection in
  // the same record builds from its own key.
  if (!rec->decoder_ready) {
    if (Cipher::BuildDecoder(rec) != 0) return fen_set_last_error(FEN_ECIPHER);
    rec->decoder_ready = 1;
  }
  // Deciphering a copy keeps the ciphertext in erb intact if the cipher step fails.
  std::memcpy(work, front + kHeaderSize, static_cast<size_t>(padded));
  if (Cipher::Decipher(rec, work, padded) != 0) return fen_set_last_error(FEN_ECIPHER);
  fen_buf_shift(&rec->erb, nullptr, padded + kHeaderSize);
  // Fits, because plain was checked against the room in rb and nothing has been added since.
  fen_buf_push(&rec->rb, work, plain);
  fen_set_last_error(FEN_OK);
  return plain;
}

// The largest chunk whose record fits into an empty ewb, so that a full wb never waits for good.
template <class Cipher>
int32_t chunk_limit(const fen_conn* rec) {
  // The one byte less leaves space for the padding that padded_length insists on. With a capacity
  // of 1024 and block 8, 1016 padded bytes fit and the limit is 1015; a chunk of 1016 would pad to
  // 1024 and need 1032.
  const int32_t fitting_padded = (rec->ewb.capacity - kHeaderSize) / Cipher::kBlock * Cipher::kBlock;
  const int32_t limit = fitting_padded - 1;
  return limit < Cipher::kMaxPlain ? limit : Cipher::kMaxPlain;
}

template <class Cipher>
int32_t encode_record(fen_conn* rec) {
  unsigned char* front = nullptr;
  int32_t held = 0;
  fen_buf_peek(&rec->wb, &front, &held);
  if (held == 0) return 0;
  const int32_t limit = chunk_limit<Cipher>(rec);
  // A send buffer smaller than one block can carry no record at all.
  if (limit < 1) return fen_set_last_error(FEN_ENOROOM);
  const int32_t chunk = held < limit ? held : limit;
  const int32_t padded = padded_length(chunk, Cipher::kBlock);
  if (fen_buf_space(&rec->ewb) < padded + kHeaderSize) return 0;

  unsigned char* body = work + kHeaderSize;
  std::memcpy(body, front, static_cast<size_t>(chunk));
  // work still holds bytes of an earlier record, perhaps another connection's; without the zeros
  // they would be sent as padding.
  std::memset(body + chunk, 0, static_cast<size_t>(padded - chunk));
  // The header is outside the range given to Encipher, so it travels in clear and the receiver can
  // find the record's end before deciphering.
  write_u32(work, static_cast<uint32_t>(padded));
  write_u32(work + 4, static_cast<uint32_t>(chunk));
  if (!rec->encoder_ready) {
    if (Cipher::BuildEncoder(rec) != 0) return fen_set_last_error(FEN_ECIPHER);
    rec->encoder_ready = 1;
  }
  if (Cipher::Encipher(rec, body, padded) != 0) return fen_set_last_error(FEN_ECIPHER);
  // Both calls are covered by earlier checks: chunk is at most what wb holds, and ewb has room for
  // the whole record. 100 plain bytes under Blowfish leave wb, and 104 + 8 = 112 enter ewb.
  fen_buf_shift(&rec->wb, nullptr, chunk);
  fen_buf_push(&rec->ewb, work, padded + kHeaderSize);
  fen_set_last_error(FEN_OK);
  return padded + kHeaderSize;
}

}  // namespace

// These wrappers give the templates the signature a context stores for its coders. The serial is
// ignored, so the caller must pass a live record.
int32_t fen_decoder_blowfish(fen_conn* rec, uint32_t) { return decode_record<Blowfish>(rec); }
int32_t fen_encoder_blowfish(fen_conn* rec, uint32_t) { return encode_record<Blowfish>(rec); }
int32_t fen_decoder_rijndael(fen_conn* rec, uint32_t) { return decode_record<Rijndael>(rec); }
int32_t fen_encoder_rijndael(fen_conn* rec, uint32_t) { return encode_record<Rijndael>(rec); }
