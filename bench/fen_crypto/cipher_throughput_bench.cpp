// Block throughput of fen's table-driven Blowfish and Rijndael against OpenSSL's EVP for the same
// cipher and mode, in one run. OpenSSL uses the best code its CPU detection allows; its AES cases
// run once more in a child process with OPENSSL_ia32cap="~0x200000200000000" (AES-NI and PCLMULQDQ
// off), so both figures come from one run. Run by hand with "~0x200020200000000" to turn SSSE3 off
// as well, which leaves OpenSSL's plain x86-64 AES. The label of each OpenSSL case shows the setting.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/peer_ratios.h"
#include "fen/lib/blowfish.h"
#include "fen/lib/rijndael_coder.h"

namespace {

// The largest Blowfish record's ciphertext, rounded to whole AES blocks.
constexpr std::size_t kChunk = 32768;

std::vector<unsigned char> Pattern(std::size_t n) {
  std::vector<unsigned char> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(i * 131 + 7);
  return v;
}

const unsigned char kKey[32] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6, 0xab, 0xf7, 0x15,
                                0x88, 0x09, 0xcf, 0x4f, 0x3c, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab,
                                0xcd, 0xef, 0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};

void CountBytes(benchmark::State& state, std::size_t bytes_per_iteration) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes_per_iteration));
  state.counters["MB"] =
      benchmark::Counter(double(bytes_per_iteration) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

std::string OpenSslLabel() {
  const char* caps = std::getenv("OPENSSL_ia32cap");
  return caps ? std::string("OPENSSL_ia32cap=") + caps : "OpenSSL default capabilities";
}

// Blowfish lives in OpenSSL 3's legacy provider; the default provider stays loaded for AES.
void LoadOpenSslProviders() {
  static const bool loaded = [] {
    return OSSL_PROVIDER_load(nullptr, "legacy") != nullptr &&
           OSSL_PROVIDER_load(nullptr, "default") != nullptr;
  }();
  if (!loaded) throw std::runtime_error("OpenSSL legacy provider not available");
}

void OpenSslEcb(benchmark::State& state, const char* name, int key_length, bool encrypt) {
  LoadOpenSslProviders();
  std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> cipher(EVP_CIPHER_fetch(nullptr, name, nullptr),
                                                                 EVP_CIPHER_free);
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  if (!cipher || !ctx ||
      EVP_CipherInit_ex(ctx.get(), cipher.get(), nullptr, nullptr, nullptr, encrypt) != 1 ||
      EVP_CIPHER_CTX_set_key_length(ctx.get(), key_length) != 1 ||
      EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, kKey, nullptr, encrypt) != 1) {
    state.SkipWithError("OpenSSL cipher not available");
    return;
  }
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  std::vector<unsigned char> in = Pattern(kChunk);
  std::vector<unsigned char> out(kChunk + 32);
  for (auto _ : state) {
    int n = 0;
    EVP_CipherUpdate(ctx.get(), out.data(), &n, in.data(), int(in.size()));
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  CountBytes(state, kChunk);
  state.SetLabel(OpenSslLabel());
}

void BM_FenBlowfishEncrypt(benchmark::State& state) {
  blowfish_context context;
  blowfish_init(&context, kKey, 16);
  std::vector<unsigned char> data = Pattern(kChunk);
  for (auto _ : state) {
    blowfish_encrypt_blocks(&context, data.data(), data.size());
    benchmark::ClobberMemory();
  }
  CountBytes(state, kChunk);
}

void BM_FenBlowfishDecrypt(benchmark::State& state) {
  blowfish_context context;
  blowfish_init(&context, kKey, 16);
  std::vector<unsigned char> data = Pattern(kChunk);
  for (auto _ : state) {
    blowfish_decrypt_blocks(&context, data.data(), data.size());
    benchmark::ClobberMemory();
  }
  CountBytes(state, kChunk);
}

void BM_OpenSslBlowfishEncrypt(benchmark::State& state) { OpenSslEcb(state, "BF-ECB", 16, true); }
void BM_OpenSslBlowfishDecrypt(benchmark::State& state) { OpenSslEcb(state, "BF-ECB", 16, false); }

// The record stream's path: one 128-bit block call of the instance interface per block.
void FenRijndael(benchmark::State& state, int direction) {
  fen_rijndael_state coder;
  if (fen_rijndael_coder_init(&coder, kKey, 16, direction) != 0) {
    state.SkipWithError("Rijndael state not made");
    return;
  }
  std::vector<unsigned char> data = Pattern(kChunk);
  for (auto _ : state) {
    int rc = direction == RIJNDAEL_DIR_ENCRYPT
                 ? fen_rijndael_encrypt_blocks(&coder, data.data(), data.size())
                 : fen_rijndael_decrypt_blocks(&coder, data.data(), data.size());
    benchmark::DoNotOptimize(rc);
    benchmark::ClobberMemory();
  }
  CountBytes(state, kChunk);
}

void BM_FenRijndael128Encrypt(benchmark::State& state) { FenRijndael(state, RIJNDAEL_DIR_ENCRYPT); }
void BM_FenRijndael128Decrypt(benchmark::State& state) { FenRijndael(state, RIJNDAEL_DIR_DECRYPT); }
void BM_OpenSslAes128Encrypt(benchmark::State& state) { OpenSslEcb(state, "AES-128-ECB", 16, true); }
void BM_OpenSslAes128Decrypt(benchmark::State& state) { OpenSslEcb(state, "AES-128-ECB", 16, false); }

void BM_FenBlowfishKeySchedule(benchmark::State& state) {
  blowfish_context context;
  for (auto _ : state) {
    blowfish_init(&context, kKey, 16);
    benchmark::DoNotOptimize(context.p[0]);
  }
}

BENCHMARK(BM_FenBlowfishEncrypt);
BENCHMARK(BM_OpenSslBlowfishEncrypt);
BENCHMARK(BM_FenBlowfishDecrypt);
BENCHMARK(BM_OpenSslBlowfishDecrypt);
BENCHMARK(BM_FenRijndael128Encrypt);
BENCHMARK(BM_OpenSslAes128Encrypt);
BENCHMARK(BM_FenRijndael128Decrypt);
BENCHMARK(BM_OpenSslAes128Decrypt);
BENCHMARK(BM_FenBlowfishKeySchedule);

[[maybe_unused]] const int kPeers[] = {
    bench::ComparePeers("BM_FenBlowfishEncrypt", "BM_OpenSslBlowfishEncrypt"),
    bench::ComparePeers("BM_FenBlowfishDecrypt", "BM_OpenSslBlowfishDecrypt"),
    bench::ComparePeers("BM_FenRijndael128Encrypt", "BM_OpenSslAes128Encrypt", &bench::kOpenSslWithoutAesNi),
    bench::ComparePeers("BM_FenRijndael128Decrypt", "BM_OpenSslAes128Decrypt", &bench::kOpenSslWithoutAesNi),
};

}  // namespace
