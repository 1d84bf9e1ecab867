// The key exchange's three steps over a connection's raw buffers: the client's opening, the
// server's two steps (reply, then the client's answer) and the client's step on the reply.
//
// Everything a peer sends is checked before it is used: lengths against the fields that keep the
// texts, the modulus and public values against the group (0, 1, p - 1 and non-hexadecimal texts
// are refused), so a hostile peer ends the exchange instead of overrunning a field or steering the
// shared secret.
#include "fen/lib/keyex.h"

#include <cstring>

#include "fen/lib/buf.h"
#include "fen/lib/cipher_state.h"
#include "fen/lib/conn.h"
#include "fen/lib/error.h"
#include "fen/lib/fen.h"
#include "fen/lib/keyex_group.h"
#include "fen/lib/keyexchange_math.h"
#include "fen/lib/log.h"
#include "fen/lib/tcp.h"

namespace {

constexpr int32_t kOpeningSize = 8;
constexpr int32_t kReplyHeaderSize = 16;  // status, G, M, Y
constexpr int32_t kAnswerHeaderSize = 4;
constexpr int32_t kServerMinRoom = 800;
constexpr int32_t kPrivateTextSize = 64;
// G may run past the generator field (15 characters): the computation uses the received text.
constexpr int32_t kMaxGeneratorLength = 62;
// Modulus and public values are kept in fields of this many characters; longer ones are refused.
constexpr int32_t kMaxValueLength = FEN_KEYEX_VALUE_SIZE - 1;
// The largest message either side writes: a reply with the longest texts it can hold.
constexpr int32_t kMaxMessageSize = kReplyHeaderSize + kMaxGeneratorLength + 2 * kMaxValueLength;

int32_t fail(int32_t code) { return fen_set_last_error(code); }

int32_t read_s32(const unsigned char* at) {
  uint32_t value = uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | uint32_t{at[3]};
  return static_cast<int32_t>(value);
}

// Builds a message: u32 numbers and texts, each text preceded by its length.
class Message {
 public:
  void PutU32(uint32_t value) {
    bytes_[size_++] = static_cast<unsigned char>(value >> 24);
    bytes_[size_++] = static_cast<unsigned char>(value >> 16);
    bytes_[size_++] = static_cast<unsigned char>(value >> 8);
    bytes_[size_++] = static_cast<unsigned char>(value);
  }
  void PutText(const char* text) {
    const auto length = static_cast<int32_t>(std::strlen(text));
    PutU32(static_cast<uint32_t>(length));
    std::memcpy(bytes_ + size_, text, static_cast<size_t>(length));
    size_ += length;
  }
  const unsigned char* Bytes() const { return bytes_; }
  int32_t Size() const { return size_; }

 private:
  unsigned char bytes_[kMaxMessageSize];
  int32_t size_ = 0;
};

// A received text of at most `limit` characters (checked by the caller), NUL-terminated.
template <int32_t limit>
struct ReceivedText {
  char text[limit + 1];
  ReceivedText(const unsigned char* bytes, int32_t length) { keyex_copy_text(text, sizeof text, bytes, length); }
};

// private exponent -> own public value = generator ^ private mod modulus, into `own_public`.
int32_t make_own_public(fen_conn* rec, const char* generator, const char* modulus,
                        char (&own_public)[FEN_KEYEX_RESULT_SIZE]) {
  if (fen_sha1_keygen(rec->keyex.private_exponent, kPrivateTextSize) < 0) return FEN_ECIPHER;
  return keyex_modexp_hex(generator, modulus, rec->keyex.private_exponent, own_public, sizeof own_public);
}

// secret = peer public ^ private mod modulus; sets both keys from it.
int32_t set_keys_from_peer(fen_conn* rec, const char* peer_public, const char* modulus) {
  char secret[FEN_KEYEX_RESULT_SIZE];
  int32_t result = keyex_modexp_hex(peer_public, modulus, rec->keyex.private_exponent, secret, sizeof secret);
  if (result == 0) fen_conn_set_keys_from_hex(rec, secret);
  std::memset(secret, 0, sizeof secret);
  return result;
}

int32_t server_opening(fen_conn* rec) {
  unsigned char* front = nullptr;
  int32_t held = 0;
  fen_buf_peek(&rec->erb, &front, &held);
  if (held < kOpeningSize) return 0;
  if (fen_buf_space(&rec->ewb) < kServerMinRoom) return fail(FEN_EKEYEX_ROOM);

  int32_t major = 0;
  fen_get_version(&major, nullptr, nullptr);
  const int32_t version = read_s32(front);
  const int32_t key_length = read_s32(front + 4);
  uint32_t status = FEN_KEYEX_STATUS_OK;
  if (version != major) {
    fen_errout_verbose("Note:10333 key exchange: bad encryption version %d\n", version);
    status = FEN_KEYEX_STATUS_BAD_VERSION;
  } else if (key_length != rec->key_len) {
    fen_errout_verbose("Note:10334 key exchange: bad secret key length: %d\n", key_length);
    status = FEN_KEYEX_STATUS_BAD_KEY_LENGTH;
  }

  char own_public[FEN_KEYEX_RESULT_SIZE];
  int32_t result = make_own_public(rec, FEN_KEYEX_SERVER_GENERATOR, FEN_KEYEX_SERVER_MODULUS, own_public);
  if (result < 0) return fail(result);
  keyex_copy_text(rec->keyex.generator, sizeof rec->keyex.generator, FEN_KEYEX_SERVER_GENERATOR,
                  static_cast<int>(std::strlen(FEN_KEYEX_SERVER_GENERATOR)));
  keyex_copy_text(rec->keyex.modulus, sizeof rec->keyex.modulus, FEN_KEYEX_SERVER_MODULUS,
                  static_cast<int>(std::strlen(FEN_KEYEX_SERVER_MODULUS)));
  keyex_copy_text(rec->keyex.own_public, sizeof rec->keyex.own_public, own_public,
                  static_cast<int>(std::strlen(own_public)));

  Message reply;
  reply.PutU32(status);
  reply.PutText(rec->keyex.generator);
  reply.PutText(rec->keyex.modulus);
  reply.PutText(rec->keyex.own_public);
  if (reply.Size() > fen_buf_space(&rec->ewb)) return fail(FEN_EKEYEX_ROOM);
  fen_buf_shift(&rec->erb, nullptr, kOpeningSize);
  fen_buf_push(&rec->ewb, reply.Bytes(), reply.Size());
  rec->keyex_state = FEN_KEYEX_UNDER_WAY;
  return fail(FEN_OK);
}

// The exchange is done: the accept callback sees the connection now, not at accept time.
int32_t tell_accepted(fen_conn* rec) {
  if (rec->acceptwatcher == nullptr) return 0;
  tcpcontext* ctx = rec->ctx;
  if (ctx->conns_in_use >= ctx->hiwater) {
    if (rec->hiwater_acceptwatcher == nullptr) return 0;
    return rec->hiwater_acceptwatcher(rec, rec->serial, ctx->conns_in_use);
  }
  return rec->acceptwatcher(rec, rec->serial);
}

int32_t server_answer(fen_conn* rec) {
  unsigned char* front = nullptr;
  int32_t held = 0;
  fen_buf_peek(&rec->erb, &front, &held);
  if (held < kAnswerHeaderSize) return 0;
  const int32_t x = read_s32(front);
  if (held < int64_t{x} + kAnswerHeaderSize) return 0;
  if (x < 0 || x > kMaxValueLength) {
    fen_errout_verbose("Note:10330 key exchange: bad client public key length: %d\n", x);
    return fail(FEN_EKEYEX_REFUSED);
  }
  keyex_copy_text(rec->keyex.peer_public, sizeof rec->keyex.peer_public, front + kAnswerHeaderSize, x);
  int32_t result = keyex_check_value_hex(rec->keyex.peer_public, rec->keyex.modulus);
  if (result == 0) result = set_keys_from_peer(rec, rec->keyex.peer_public, rec->keyex.modulus);
  if (result < 0) return fail(result);

  fen_buf_shift(&rec->erb, nullptr, x + kAnswerHeaderSize);
  rec->keyex_state = FEN_KEYEX_DONE;
  fen_errout_verbose("Note:10331 key exchange: encryption negotiation is done on fd %d\n", rec->sock);
  result = tell_accepted(rec);
  return result < 0 ? result : 0;
}

// Reads a u32 length at `at` of the reply: its value, or -1 for one outside 0..limit.
int32_t reply_length(const unsigned char* at, int32_t limit) {
  const int32_t length = read_s32(at);
  return length < 0 || length > limit ? -1 : length;
}

}  // namespace

int32_t fen_sha1_keygen(char* text, int32_t size) {
  if (size < FEN_KEYEX_PRIVATE_DIGITS + 1) {
    fen_errout_verbose(
        "Warning:4220 SHA-1 keygen output buffer is smaller than 40byte. It usually needs 40 byte. len:%d\n", size);
  }
  return keyex_private_exponent_hex(text, size) == 0 ? 0 : -1;
}

void fen_conn_set_keys_from_hex(fen_conn* rec, const char* hex) {
  keyex_key_from_hex(rec->send_key, FEN_KEYEX_KEY_SIZE, rec->key_len, hex);
  keyex_key_from_hex(rec->recv_key, FEN_KEYEX_KEY_SIZE, rec->key_len, hex);
  fen_stat_set_keys(rec->ctx);
  fen_set_last_error(FEN_OK);
}

int32_t keyex_start_client(fen_conn* rec) {
  if (fen_buf_space(&rec->ewb) < kOpeningSize) return fail(FEN_ENOROOM);
  int32_t major = 0;
  fen_get_version(&major, nullptr, nullptr);
  Message opening;
  opening.PutU32(static_cast<uint32_t>(major));
  opening.PutU32(static_cast<uint32_t>(rec->key_len));
  fen_buf_push(&rec->ewb, opening.Bytes(), opening.Size());
  rec->keyex_state = FEN_KEYEX_UNDER_WAY;
  return fail(FEN_OK);
}

int32_t keyex_server_step(fen_conn* rec) {
  if (rec->keyex_state == FEN_KEYEX_NOT_STARTED) return server_opening(rec);
  if (rec->keyex_state == FEN_KEYEX_UNDER_WAY) return server_answer(rec);
  return fail(FEN_ESTATE);
}

int32_t keyex_client_step(fen_conn* rec) {
  if (rec->keyex_state != FEN_KEYEX_UNDER_WAY) return fail(FEN_ESTATE);
  unsigned char* front = nullptr;
  int32_t held = 0;
  fen_buf_peek(&rec->erb, &front, &held);
  if (held < kReplyHeaderSize) return 0;
  if (read_s32(front) != static_cast<int32_t>(FEN_KEYEX_STATUS_OK)) return fail(FEN_EKEYEX_REFUSED);

  // Each length is judged as soon as it is there, before waiting for the text it announces.
  const int32_t g = reply_length(front + 4, kMaxGeneratorLength);
  if (g < 0) return fail(FEN_ENOROOM);
  if (held < g + kReplyHeaderSize) return 0;
  const int32_t m = reply_length(front + 8 + g, kMaxValueLength);
  if (m < 0) return fail(FEN_ENOROOM);
  if (held < g + m + kReplyHeaderSize) return 0;
  const int32_t y = reply_length(front + 12 + g + m, kMaxValueLength);
  if (y < 0) return fail(FEN_ENOROOM);
  const int32_t reply_size = g + m + y + kReplyHeaderSize;
  if (held < reply_size) return 0;

  const ReceivedText<kMaxGeneratorLength> generator(front + 8, g);
  const ReceivedText<kMaxValueLength> modulus(front + 12 + g, m);
  const ReceivedText<kMaxValueLength> server_public(front + 16 + g + m, y);
  keyex_copy_text(rec->keyex.generator, sizeof rec->keyex.generator, generator.text, g);
  keyex_copy_text(rec->keyex.modulus, sizeof rec->keyex.modulus, modulus.text, m);
  keyex_copy_text(rec->keyex.peer_public, sizeof rec->keyex.peer_public, server_public.text, y);

  int32_t result = keyex_check_modulus_hex(modulus.text);
  if (result == 0) result = keyex_check_value_hex(generator.text, modulus.text);
  if (result == 0) result = keyex_check_value_hex(server_public.text, modulus.text);
  if (result < 0) return fail(result);

  char own_public[FEN_KEYEX_RESULT_SIZE];
  result = make_own_public(rec, generator.text, modulus.text, own_public);
  if (result == 0) result = set_keys_from_peer(rec, server_public.text, modulus.text);
  if (result < 0) return fail(result);
  const auto x = static_cast<int32_t>(std::strlen(own_public));
  // A modulus of 511 digits can give a value of 512 (whole bytes): more than a peer's field holds.
  if (keyex_copy_text(rec->keyex.own_public, sizeof rec->keyex.own_public, own_public, x) != x) {
    return fail(FEN_ENOROOM);
  }

  if (fen_buf_space(&rec->ewb) < x + kAnswerHeaderSize) return fail(FEN_EKEYEX_ROOM);
  Message answer;
  answer.PutText(rec->keyex.own_public);
  fen_buf_shift(&rec->erb, nullptr, reply_size);
  fen_buf_push(&rec->ewb, answer.Bytes(), answer.Size());
  rec->keyex_state = FEN_KEYEX_DONE;
  fen_errout_verbose("Note:10332 key exchange: encryption negotiation is done on fd %d\n", rec->sock);
  return fail(FEN_OK);
}
