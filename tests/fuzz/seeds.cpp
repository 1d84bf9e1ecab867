// fuzz_seeds OUTPUT [RELEASE...]: writes the seed corpus of every fuzz target into OUTPUT/<target>/,
// made with the project's own writers: the file-information and container fixtures of the install
// tests, reply 36 as the test peers build it, fen's key-exchange arithmetic, the Tarn suites' own
// hellos, and, for each release folder made by the release builder that is given, its file
// information and its parts.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <openssl/bn.h>

#include "fen/lib/keyex_group.h"
#include "fen/lib/keyexchange_math.h"
#include "install/filelist_writer.h"
#include "install/xvd_fixtures.h"
#include "peers/login_reply.h"
#include "tarn/lib/suite.h"
#include "tarn/lib/tarn.h"

namespace fs = std::filesystem;

namespace {

fs::path output;
int written = 0;

void Seed(const std::string& target, const std::string& bytes) {
  const fs::path folder = output / target;
  fs::create_directories(folder);
  std::ofstream(folder / ("seed-" + std::to_string(++written)), std::ios::binary) << bytes;
}

std::string Text(const xvdtest::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
xvdtest::Bytes BytesOf(const std::string& text) { return xvdtest::Bytes(text.begin(), text.end()); }

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void FileInformationSeeds() {
  using namespace filelist_fixture;
  FileList plain;
  plain.files = {SimpleFile("data\\map.bin", 70000), SimpleFile("readme.txt", 12)};
  FileList longForm;
  File file = SimpleFile("data\\\x83\x51\x81\x5B\x83\x80.dat", 300);  // a code page 932 name
  file.shortForm = false;
  file.flags = 0x60;
  file.parts = {Part{.flags = 0x40, .value1 = 1, .size1 = 100, .value2 = 2, .downloadSize = 100, .name = "a.1"},
                Part{.value1 = 3, .size1 = 200, .value2 = 4, .downloadSize = 150, .name = "a.2"}};
  longForm.files = {file, SimpleFile("sound\\se.wav", 1u << 20)};
  longForm.extra = {ExtraRecord{1, 2, "extra"}, ExtraRecord{3, 4, ""}};
  for (const FileList& list : {plain, longForm}) {
    const std::string bytes = list.Build();
    Seed("file_information", std::string(1, '\0') + bytes);
    Seed("file_information", std::string(1, '\1') + Text(xvdtest::ContainerOf(BytesOf(bytes))));
  }
  // A small container that declares a decoded size far above any real list: refused, not allocated.
  Seed("file_information",
       std::string(1, '\1') + Text(xvdtest::Container(xvdtest::ZlibCompress(BytesOf(plain.Build())), 0xF0000000u)));
}

void ContainerSeeds() {
  const xvdtest::Bytes data = xvdtest::GameLikeData(300000);
  const xvdtest::Bytes container = xvdtest::ContainerOf(data);
  for (uint8_t slicing : {0x06, 0x04, 0x02})
    Seed("container", std::string(1, static_cast<char>(slicing)) + Text(container));
  Seed("container", std::string(1, '\x05') + Text(xvdtest::ContainerOf(xvdtest::GameLikeData(2000, 7))));
  // A stream that wants a preset dictionary, and one declared shorter than it decodes.
  Seed("container", std::string(1, '\x07') +
                        Text(xvdtest::Container(xvdtest::ZlibCompressWithDictionary(data, "dictionary"), 300000)));
  Seed("container", std::string(1, '\x07') + Text(xvdtest::Container(xvdtest::ZlibCompress(data), 1000)));
}

void LoginReplySeeds() {
  Seed("login_reply", testpeers::LoginReply(1, "http://127.0.0.1:8080/filelist.bin"));
  Seed("login_reply", testpeers::LoginReply(1, "4>http://127.0.0.1/list"));
  Seed("login_reply", testpeers::LoginReply(-100, "", 1, 1));
  Seed("login_reply", testpeers::LoginReply(-98, "", 1, 2));
  Seed("login_reply", testpeers::LoginReply(-3, "x"));
  Seed("login_reply", testpeers::LoginReply(1, std::string(300, 'u')));

  // The socket's stream: bin16 records, the slicing byte first.
  const auto framed = [](const std::string& payload) {
    return std::string{static_cast<char>(payload.size() >> 8), static_cast<char>(payload.size())} + payload;
  };
  const std::string url = framed(testpeers::LoginReply(1, "0>http://127.0.0.1:8080/filelist.bin"));
  Seed("login_socket", std::string(1, '\0') + url);
  Seed("login_socket", std::string(1, '\3') + framed("") + framed(testpeers::LoginReply(-100, "", 1, 2)) + url);
  Seed("login_socket", std::string(1, '\6') + url + framed("\x17") + url);
}

std::string Be(uint64_t value, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>(value >> (8 * i)));
  return out;
}

void FenSeeds() {
  // Context byte: 0 bin16, 1 bin32, 2 text, 3 key exchange; then the slicing byte.
  const std::string bin16 = Be(3, 2) + "abc" + Be(0, 2) + Be(5, 2) + "hello" + Be(509, 2) + std::string(509, 'z');
  const std::string bin32 = Be(3, 4) + "abc" + Be(0, 4) + Be(0x40000001, 4);
  const std::string text = "first line\r\nsecond\nthird\rstill third\n\xEE refused\nafter\n";
  for (uint8_t slicing : {0, 3, 6}) {
    Seed("fen_framing", std::string{'\0', static_cast<char>(slicing)} + bin16);
    Seed("fen_framing", std::string{'\1', static_cast<char>(slicing)} + bin32);
    Seed("fen_framing", std::string{'\2', static_cast<char>(slicing)} + text);
  }
  // The server's reply of the key exchange: status, generator, modulus, a public value of the group.
  char exponent[64] = {};
  char value[600] = {};
  if (keyex_private_exponent_hex(exponent, sizeof exponent) != 0 ||
      keyex_modexp_hex(FEN_KEYEX_SERVER_GENERATOR, FEN_KEYEX_SERVER_MODULUS, exponent, value, sizeof value) != 0) {
    std::cerr << "fuzz_seeds: no key-exchange value\n";
    std::exit(1);
  }
  const auto text32 = [](const std::string& t) { return Be(t.size(), 4) + t; };
  const std::string reply =
      Be(0, 4) + text32(FEN_KEYEX_SERVER_GENERATOR) + text32(FEN_KEYEX_SERVER_MODULUS) + text32(value);
  Seed("fen_framing", std::string{'\3', '\6'} + reply + Be(17, 2) + std::string(17, '\x5A'));
  Seed("fen_framing", std::string{'\3', '\2'} + reply);
}

void TarnSeeds() {
  if (tarn_crypto_init(3, 256) != 1) std::exit(1);
  BIGNUM* prime = BN_get_rfc2409_prime_1024(nullptr);
  std::string p(static_cast<size_t>(BN_num_bytes(prime)), '\0');
  BN_bn2bin(prime, reinterpret_cast<unsigned char*>(p.data()));
  BN_free(prime);
  const std::string params = std::string{static_cast<char>(p.size() - 1), '\0'} + p + '\x02';
  const std::string body(33, '\x11');
  // Mode byte: 3 suite 1 server side, 4 suite 1 client side, 5 and 6 the same for suite 2; 7 and 8 a
  // client connection of suite 1 and 2.
  const tarn_suite* suites[] = {&tarn_suite_dh_aes, &tarn_suite_dh_aes_iv};
  for (int s = 0; s < 2; ++s) {
    const tarn_suite* suite = suites[s];
    std::unique_ptr<uint8_t[]> server(new uint8_t[suite->context_size]()), client(new uint8_t[suite->context_size]());
    std::unique_ptr<uint8_t[]> serverState(new uint8_t[suite->state_size]()), clientState(new uint8_t[suite->state_size]());
    if (suite->init(4096, 16, server.get(), reinterpret_cast<const uint8_t*>(params.data()),
                    static_cast<uint32_t>(params.size())) != 1 ||
        suite->init(4096, 16, client.get(), nullptr, 0) != 1)
      std::exit(1);
    suite->state_init(server.get(), serverState.get());
    suite->state_init(client.get(), clientState.get());
    uint8_t hello[1024];
    uint32_t length = sizeof hello;
    if (suite->build_hello(server.get(), serverState.get(), hello, &length) != 1) std::exit(1);
    const std::string serverHello(reinterpret_cast<char*>(hello), length);
    if (suite->accept_hello(client.get(), clientState.get(), hello, length) == 0) std::exit(1);
    length = sizeof hello;
    if (suite->build_hello(client.get(), clientState.get(), hello, &length) != 1) std::exit(1);
    const std::string clientHello(reinterpret_cast<char*>(hello), length);
    Seed("tarn", std::string(1, static_cast<char>(3 + 2 * s)) + clientHello + body);
    Seed("tarn", std::string(1, static_cast<char>(4 + 2 * s)) + serverHello + body);
    // The server's hello record and two enciphered bin16 records after it, for a client connection.
    const std::string record = std::string{'\0', '\x21'} + body;
    const std::string helloRecord =
        std::string{static_cast<char>(serverHello.size() >> 8), static_cast<char>(serverHello.size())} + serverHello;
    for (uint8_t slicing : {0, 6})
      Seed("tarn", std::string{static_cast<char>(7 + s), static_cast<char>(slicing)} + helloRecord + record + record);
    suite->free(server.get());
    suite->free(client.get());
  }
  tarn_crypto_finish();
  const std::string bin16 = Be(3, 2) + "abc" + Be(0, 2) + Be(509, 2) + std::string(509, 'z') + Be(1, 2) + "\xEE";
  const std::string bin32 = Be(3, 4) + "abc" + Be(0x80000000u, 4);
  const std::string text = "one\r\ntwo\nthree\rand\n";
  for (uint8_t slicing : {0, 3, 6}) {
    Seed("tarn", std::string{'\0', static_cast<char>(slicing)} + bin16);
    Seed("tarn", std::string{'\1', static_cast<char>(slicing)} + bin32);
    Seed("tarn", std::string{'\2', static_cast<char>(slicing)} + text);
  }
}

// The release builder's file information (plain or packed) and its parts.
void ReleaseSeeds(const fs::path& release) {
  for (const fs::directory_entry& entry : fs::directory_iterator(release)) {
    if (!entry.is_regular_file()) continue;
    Seed("file_information", std::string(1, '\1') + ReadFile(entry.path()));
  }
  const fs::path parts = release / "parts";
  if (!fs::is_directory(parts)) return;
  int count = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(parts)) {
    if (!entry.is_regular_file() || ++count > 8) continue;
    Seed("container", std::string(1, '\x05') + ReadFile(entry.path()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: fuzz_seeds OUTPUT [RELEASE...]\n";
    return 2;
  }
  output = argv[1];
  FileInformationSeeds();
  ContainerSeeds();
  LoginReplySeeds();
  FenSeeds();
  TarnSeeds();
  for (int i = 2; i < argc; ++i) ReleaseSeeds(argv[i]);
  std::cout << "fuzz_seeds: " << written << " seeds in " << output << "\n";
  return 0;
}
