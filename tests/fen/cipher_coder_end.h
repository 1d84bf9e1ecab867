// One end of an enciphered stream without a socket: a connection record with its four buffers from
// pools of its own, so the coders can be driven directly and their buffers inspected.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cipher_reference.h"
#include "fen/lib/coders.h"
#include "fen/lib/fen.h"

namespace ciphertest {

class CoderEnd {
 public:
  // Plain buffers of plain_size bytes (the raw ones 8 more), the key in both directions.
  CoderEnd(Cipher cipher, int32_t plain_size, const Bytes& key, int32_t key_length)
      : cipher_(cipher), rec_(std::make_unique<fen_conn>()) {
    rec_->sock = -1;
    rec_->key_len = key_length;
    std::memcpy(rec_->recv_key, key.data(), std::min(key.size(), sizeof rec_->recv_key));
    std::memcpy(rec_->send_key, key.data(), std::min(key.size(), sizeof rec_->send_key));
    const auto size = static_cast<uint32_t>(plain_size);
    TakeBuffer(&rec_->rb, size, "trb");
    TakeBuffer(&rec_->erb, size + 8, "terb");
    TakeBuffer(&rec_->wb, size, "twb");
    TakeBuffer(&rec_->ewb, size + 8, "tewb");
  }

  ~CoderEnd() {
    for (fen_buf* buf : {&rec_->rb, &rec_->erb, &rec_->wb, &rec_->ewb}) fen_buf_free(buf);
    for (int32_t pool : pools_) fen_end_array(pool);
  }

  CoderEnd(const CoderEnd&) = delete;
  CoderEnd& operator=(const CoderEnd&) = delete;

  fen_conn* rec() { return rec_.get(); }

  int32_t Decode() {
    return cipher_ == Cipher::kBlowfish ? fen_decoder_blowfish(rec(), 0) : fen_decoder_rijndael(rec(), 0);
  }
  int32_t Encode() {
    return cipher_ == Cipher::kBlowfish ? fen_encoder_blowfish(rec(), 0) : fen_encoder_rijndael(rec(), 0);
  }

  // Bytes arriving from the peer (into erb) and bytes the application writes (into wb).
  void Arrive(const Bytes& bytes) { ASSERT_EQ(Push(&rec_->erb, bytes), static_cast<int32_t>(bytes.size())); }
  void Write(const Bytes& bytes) { ASSERT_EQ(Push(&rec_->wb, bytes), static_cast<int32_t>(bytes.size())); }
  void FillPlainReceive(const Bytes& bytes) { ASSERT_EQ(Push(&rec_->rb, bytes), static_cast<int32_t>(bytes.size())); }

  // What a buffer holds; Take* also consume it.
  static Bytes Held(const fen_buf* buf) {
    unsigned char* front = nullptr;
    int32_t count = 0;
    fen_buf_peek(buf, &front, &count);
    return Bytes(front, front + count);
  }
  Bytes TakeSent() { return Take(&rec_->ewb); }
  Bytes TakeDelivered() { return Take(&rec_->rb); }

 private:
  static int32_t Push(fen_buf* buf, const Bytes& bytes) {
    return fen_buf_push(buf, bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  static Bytes Take(fen_buf* buf) {
    Bytes bytes = Held(buf);
    fen_buf_shift(buf, nullptr, static_cast<int32_t>(bytes.size()));
    return bytes;
  }
  void TakeBuffer(fen_buf* buf, uint32_t size, const char* name) {
    int32_t pool = init_array(size, 1, name);
    ASSERT_GE(pool, 0);
    pools_.push_back(pool);
    ASSERT_EQ(fen_buf_init(buf, pool), 0);
  }

  Cipher cipher_;
  std::unique_ptr<fen_conn> rec_;
  std::vector<int32_t> pools_;
};

inline Bytes Pattern(size_t count, unsigned seed = 1) {
  Bytes bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>((i * 131 + seed * 17 + 7) & 0xff);
  return bytes;
}

inline const Bytes& Key56() {
  static const Bytes key = Pattern(56, 5);
  return key;
}

}  // namespace ciphertest
