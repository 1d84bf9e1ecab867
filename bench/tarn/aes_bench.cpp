// AES-128-CBC throughput, each way: the library's own AES against OpenSSL's EVP. The EVP cases run
// a second time in a child process with AES-NI masked off, so both OpenSSL figures come from one run.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <vector>

#include "bench/support/peer_ratios.h"
#include "tarn/lib/aes.h"

namespace {

// Times CBC over one 16 KiB buffer per iteration, 1024 whole AES blocks, with key setup left
// outside the timed loop. The Tarn and OpenSSL cases use the same key, IV and input bytes, so a
// ratio compares like with like. Both OpenSSL cases share one helper that differs only in its
// direction flag. The pairs are registered by a static initialiser, before main runs.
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

void OpenSslEvpAes128Cbc(benchmark::State& state, int encrypt) {
  // EVP_CipherUpdate may write up to one block more than it is given, hence the 16 spare bytes.
  std::vector<uint8_t> key(16, 0x2B), iv(16, 0), in(kBuffer, 0x61), out(kBuffer + 16);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (ctx == nullptr || EVP_CipherInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key.data(), iv.data(), encrypt) != 1) {
    EVP_CIPHER_CTX_free(ctx);
    state.SkipWithError("OpenSSL cipher not available");
    return;
  }
  // With padding on, decryption would hold back the last block of each update. With it off, 16384
  // bytes in give 16384 bytes out.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  // The context carries the CBC chain from one update to the next, so the iterations form one long
  // stream and need no finalising call.
  for (auto _ : state) {
    int n = 0;
    EVP_CipherUpdate(ctx, out.data(), &n, in.data(), kBuffer);
    benchmark::DoNotOptimize(out.data());
  }
  EVP_CIPHER_CTX_free(ctx);
  state.SetBytesProcessed(state.iterations() * kBuffer);
  // The label depends on the variable being set at all, whatever its value.
  state.SetLabel(std::getenv("OPENSSL_ia32cap") != nullptr ? "without AES-NI" : "as the CPU allows");
}

void BM_OpenSslEvpAes128Cbc(benchmark::State& state) { OpenSslEvpAes128Cbc(state, 1); }
void BM_OpenSslEvpAes128CbcDecrypt(benchmark::State& state) { OpenSslEvpAes128Cbc(state, 0); }
BENCHMARK(BM_OpenSslEvpAes128Cbc);
BENCHMARK(BM_OpenSslEvpAes128CbcDecrypt);

// The names must match the registered functions exactly. The array exists only so that its
// initialisers run.
[[maybe_unused]] const int kPeers[] = {
    bench::ComparePeers("BM_TarnAes128Cbc", "BM_OpenSslEvpAes128Cbc", &bench::kOpenSslWithoutAesNi),
    bench::ComparePeers("BM_TarnAes128CbcDecrypt", "BM_OpenSslEvpAes128CbcDecrypt", &bench::kOpenSslWithoutAesNi),
};

}  // namespace
