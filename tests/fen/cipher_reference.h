// An independent rendering of the enciphered record stream on OpenSSL: records built and opened
// with OpenSSL's Blowfish and AES-128, the stream's byte order and key mapping written out here,
// so the library's coders are checked against code that is not theirs.
#pragma once

#include <gtest/gtest.h>
#include <openssl/blowfish.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ciphertest {

using Bytes = std::vector<unsigned char>;

enum class Cipher { kBlowfish, kRijndael };

inline int BlockSize(Cipher cipher) { return cipher == Cipher::kBlowfish ? 8 : 16; }

inline void PutU32(Bytes* out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<unsigned char>(value >> shift));
}

inline uint32_t GetU32(const unsigned char* at) {
  return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | uint32_t{at[3]};
}

// The stream lays a Blowfish block out as two little-endian halves; OpenSSL reads big-endian ones.
inline void SwapHalves(unsigned char* block) {
  std::reverse(block, block + 4);
  std::reverse(block + 4, block + 8);
}

// The AES-128 key of a connection key: each nibble n stays below ten and becomes n - 9 above.
inline Bytes MappedAesKey(const Bytes& key) {
  auto m = [](int n) { return n < 10 ? n : n - 9; };
  Bytes aes;
  for (size_t i = 0; i < 16; ++i) aes.push_back(static_cast<unsigned char>(16 * m(key[i] >> 4) + m(key[i] & 15)));
  return aes;
}

// ECB over whole blocks in place, with `key_length` bytes of `key`.
inline void Ecb(Cipher cipher, const Bytes& key, int key_length, Bytes* data, bool encrypt) {
  if (cipher == Cipher::kBlowfish) {
    // OpenSSL 3 keeps Blowfish behind its deprecated BF_* calls, which need no legacy provider.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    BF_KEY schedule;
    BF_set_key(&schedule, key_length, key.data());
    for (size_t at = 0; at + 8 <= data->size(); at += 8) {
      unsigned char* block = data->data() + at;
      SwapHalves(block);
      BF_ecb_encrypt(block, block, &schedule, encrypt ? BF_ENCRYPT : BF_DECRYPT);
      SwapHalves(block);
    }
#pragma GCC diagnostic pop
    return;
  }
  const Bytes aes_key = MappedAesKey(key);
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  ASSERT_EQ(EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, aes_key.data(), nullptr, encrypt ? 1 : 0), 1);
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  Bytes out(data->size());
  int n = 0;
  ASSERT_EQ(EVP_CipherUpdate(ctx.get(), out.data(), &n, data->data(), static_cast<int>(data->size())), 1);
  *data = out;
}

// One record: P and L, then the plain bytes padded with zeros to P = floor(L / B) * B + B.
inline Bytes SealRecord(Cipher cipher, const Bytes& key, int key_length, const Bytes& plain) {
  const int block = BlockSize(cipher);
  const auto padded = static_cast<uint32_t>(plain.size() / block * block + block);
  Bytes body = plain;
  body.resize(padded, 0);
  Ecb(cipher, key, key_length, &body, true);
  Bytes record;
  PutU32(&record, padded);
  PutU32(&record, static_cast<uint32_t>(plain.size()));
  record.insert(record.end(), body.begin(), body.end());
  return record;
}

// Opens every whole record at the front of `stream` (consuming them) and gives their plain bytes;
// nothing when a header is inconsistent.
inline std::optional<Bytes> OpenRecords(Cipher cipher, const Bytes& key, int key_length, Bytes* stream) {
  Bytes plain;
  while (stream->size() >= 8) {
    const uint32_t padded = GetU32(stream->data());
    const uint32_t length = GetU32(stream->data() + 4);
    if (padded % BlockSize(cipher) != 0 || length > padded) return std::nullopt;
    if (stream->size() < padded + 8) break;
    Bytes body(stream->begin() + 8, stream->begin() + 8 + padded);
    Ecb(cipher, key, key_length, &body, false);
    plain.insert(plain.end(), body.begin(), body.begin() + length);
    stream->erase(stream->begin(), stream->begin() + 8 + padded);
  }
  return plain;
}

}  // namespace ciphertest
