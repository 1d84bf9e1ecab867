// AES-128-CBC throughput: the library's own AES against OpenSSL's EVP. bench_main.cpp runs the
// EVP case a second time with AES-NI switched off, so both OpenSSL figures come from one run.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <vector>

#include "tarn/lib/aes.h"

namespace {

constexpr int kBuffer = 16384;

void BM_TarnAes128Cbc(benchmark::State& state) {
  std::vector<uint8_t> key(16, 0x2B), iv(16, 0), in(kBuffer, 0x61), out(kBuffer);
  tarn_aes_key record;
  tarn_aes_set_encrypt_key(key.data(), 16, &record);
  for (auto _ : state) {
    tarn_aes_cbc_encrypt(&record, iv.data(), in.data(), kBuffer, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * kBuffer);
}
BENCHMARK(BM_TarnAes128Cbc);

void BM_TarnAes128CbcDecrypt(benchmark::State& state) {
  std::vector<uint8_t> key(16, 0x2B), iv(16, 0), in(kBuffer, 0x61), out(kBuffer);
  tarn_aes_key record;
  tarn_aes_set_decrypt_key(key.data(), 16, &record);
  for (auto _ : state) {
    tarn_aes_cbc_decrypt(&record, iv.data(), in.data(), kBuffer, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * kBuffer);
}
BENCHMARK(BM_TarnAes128CbcDecrypt);

void BM_OpenSslEvpAes128Cbc(benchmark::State& state) {
  std::vector<uint8_t> key(16, 0x2B), iv(16, 0), in(kBuffer, 0x61), out(kBuffer + 16);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key.data(), iv.data());
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  for (auto _ : state) {
    int n = 0;
    EVP_EncryptUpdate(ctx, out.data(), &n, in.data(), kBuffer);
    benchmark::DoNotOptimize(out.data());
  }
  EVP_CIPHER_CTX_free(ctx);
  state.SetBytesProcessed(state.iterations() * kBuffer);
  state.SetLabel(std::getenv("OPENSSL_ia32cap") != nullptr ? "without AES-NI" : "as the CPU allows");
}
BENCHMARK(BM_OpenSslEvpAes128Cbc);

}  // namespace
