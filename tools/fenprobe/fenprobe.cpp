// fenprobe: talks bin16 records over the fen library.
//
//   fenprobe connect HOST PORT [--records N] [--linger-ms MS] [--timeout S] [CIPHER OPTIONS]
//       Sends every line of standard input (hexadecimal bytes, blanks ignored) as one record and
//       prints every record received as a hexadecimal line. After the input ended and was sent it
//       closes once N records arrived, or else once nothing arrived for MS milliseconds (200).
//       The library closes the connection after S seconds without input (120).
//   fenprobe listen PORT [--once] [CIPHER OPTIONS]
//       Prints "listening on PORT" (the real port when PORT is 0) and echoes every record back.
//       With --once it ends when its first connection ends.
//
// Cipher options (both sides of a connection must agree on them):
//   --cipher-flags FLAGS   the context's cipher flags, decimal or 0x hexadecimal: 0x1 Blowfish,
//                          0x2 Rijndael, 0x2000 decipher only what is received, 0x4000 encipher
//                          only what is sent. Any nonzero value runs the key exchange first.
//   --key-length N         key bytes (default 16): 4 to 56 for Blowfish, 16, 24 or 32 for Rijndael.
// A connection whose key exchange fails counts as one that could not be made.
//
// Exit status: 0 after a clean close (the local close drained, or the peer ended the stream);
// 2 when the connection could not be made; 3 when the peer stayed silent until the time-out
// closed the connection; 10 + the close reason for any other close; 64 for a usage error, cipher
// settings the library refuses, or a line that is not hexadecimal; 65 for a line too long for
// one record (65,535 bytes or more: a record and its 2-byte header must fit the send buffer).
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fen/lib/fen.h"

namespace fenprobe {

constexpr int kUsage = 64;
constexpr int kConnectFailed = 2;
constexpr int kPeerSilent = 3;
constexpr int kReasonBase = 10;
constexpr int kLineTooLong = 65;

// Bytes of each connection's send and receive buffers.
constexpr int32_t kBufferBytes = 65536;
constexpr int32_t kDefaultTimeout = 120;

volatile sig_atomic_t stop_requested = 0;
std::optional<int32_t> close_reason;
int records_received = 0;
std::chrono::steady_clock::time_point last_receive = std::chrono::steady_clock::now();

void OnSignal(int) { stop_requested = 1; }

int Usage() {
  std::fprintf(stderr,
               "usage: fenprobe connect HOST PORT [--records N] [--linger-ms MS] [--timeout S] [cipher options]\n"
               "       fenprobe listen PORT [--once] [cipher options]\n"
               "cipher options: --cipher-flags FLAGS (0x1 Blowfish, 0x2 Rijndael, 0x2000 receive only,\n"
               "                0x4000 send only) --key-length N (default 16)\n");
  return kUsage;
}

struct CipherSettings {
  uint32_t flags = 0;
  int32_t key_length = 16;
};

std::optional<long long> ParseNumber(const char* text) {
  char* end = nullptr;
  errno = 0;
  long long value = std::strtoll(text, &end, 0);
  if (end == text || *end != '\0' || errno != 0) return std::nullopt;
  return value;
}

// Takes a cipher option at argv[*i] (and its value): false when argv[*i] is none or is malformed.
bool TakeCipherOption(int argc, char** argv, int* i, CipherSettings* settings) {
  std::string option = argv[*i];
  if ((option != "--cipher-flags" && option != "--key-length") || *i + 1 >= argc) return false;
  auto value = ParseNumber(argv[++*i]);
  if (option == "--cipher-flags") {
    if (!value || *value < 0 || *value > 0xFFFFFFFFLL) return false;
    settings->flags = static_cast<uint32_t>(*value);
  } else {
    if (!value || *value < 0 || *value > 0x7FFFFFFFLL) return false;
    settings->key_length = static_cast<int32_t>(*value);
  }
  return true;
}

// The context, or null after telling why the library refused it.
tcpcontext* MakeContext(uint32_t server, uint16_t port, int32_t max_conns, int32_t timeout, uint32_t nonblock,
                        const CipherSettings& cipher) {
  tcpcontext* ctx = fen_tcpcontext_create(server, nullptr, port, max_conns, kBufferBytes, kBufferBytes, timeout,
                                          cipher.flags, cipher.key_length, nonblock, 0, 0);
  if (ctx == nullptr) std::fprintf(stderr, "fenprobe: the library refused the context (%d)\n", fen_get_last_error());
  return ctx;
}

int32_t PrintRecord(fen_conn*, uint32_t, const unsigned char* data, int32_t length) {
  for (int32_t i = 0; i < length; ++i) std::printf("%02x", data[i]);
  std::printf("\n");
  std::fflush(stdout);
  ++records_received;
  last_receive = std::chrono::steady_clock::now();
  return 0;
}

int32_t EchoRecord(fen_conn* rec, uint32_t serial, const unsigned char* data, int32_t length) {
  return fen_send_bin16(rec, serial, data, length) < 0 ? -1 : 0;
}

int32_t RememberClose(fen_conn*, uint32_t, int32_t reason) {
  close_reason = reason;
  return 0;
}

int ExitForReason(int32_t reason) {
  if (reason == FEN_CLOSE_EOF_OR_IO_ERROR || reason == FEN_CLOSE_DRAINED) return 0;
  std::fprintf(stderr, "fenprobe: connection closed, reason %d\n", reason);
  return kReasonBase + reason;
}

// A close the client did not ask for: the library closes only for inactivity, so reasons 2 and 3
// mean that the peer stayed silent.
int ExitForUnaskedClose(int32_t reason) {
  if (reason != FEN_CLOSE_DRAINED && reason != FEN_CLOSE_TIMEOUT) return ExitForReason(reason);
  std::fprintf(stderr, "fenprobe: the peer sent nothing until the time-out closed the connection\n");
  return kPeerSilent;
}

std::optional<std::vector<unsigned char>> ParseHexLine(const std::string& line) {
  std::string digits;
  for (char ch : line) {
    if (std::isspace(static_cast<unsigned char>(ch))) continue;
    if (!std::isxdigit(static_cast<unsigned char>(ch))) return std::nullopt;
    digits += ch;
  }
  if (digits.size() % 2 != 0) return std::nullopt;
  std::vector<unsigned char> bytes;
  for (size_t i = 0; i < digits.size(); i += 2) {
    bytes.push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

bool StartLibrary() {
  fen_limit limits;
  fen_limit_clear(&limits);
  limits.max_tcpcontexts = 1;
  limits.max_taskworlds = 0;
  limits.max_conns = 64;
  limits.max_hashtables = 0;
  if (fen_initialize_limited(&limits) < 0) {
    std::fprintf(stderr, "fenprobe: the library did not start (%d)\n", fen_get_last_error());
    return false;
  }
  return true;
}

// Reads whatever standard input holds now; complete lines go to lines, the end sets *ended.
void ReadInput(std::string* partial, std::vector<std::string>* lines, bool* ended) {
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  while (!*ended && poll(&fd, 1, 0) > 0) {
    char chunk[4096];
    ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
    if (n <= 0) {
      *ended = true;
      if (!partial->empty()) lines->push_back(*partial);
      partial->clear();
      break;
    }
    partial->append(chunk, static_cast<size_t>(n));
    size_t newline;
    while ((newline = partial->find('\n')) != std::string::npos) {
      lines->push_back(partial->substr(0, newline));
      partial->erase(0, newline + 1);
    }
  }
}

void IdleBriefly() { poll(nullptr, 0, 1); }

int Connect(const char* host, uint16_t port, int expected_records, int linger_ms, int32_t timeout,
            const CipherSettings& cipher) {
  if (!StartLibrary()) return kConnectFailed;
  tcpcontext* ctx = MakeContext(0, 0, 1, timeout, 1, cipher);
  if (ctx == nullptr) {
    fen_finalize();
    return kUsage;
  }
  fen_tcpcontext_set_conn_parser(ctx, fen_parser_bin16, PrintRecord);
  fen_tcpcontext_set_conn_parse_count(ctx, 16);
  fen_tcpcontext_set_conn_closewatcher(ctx, RememberClose);
  conn_t c = fen_tcpcontext_connect(ctx, host, port);

  int status = 0;
  bool connected = false;
  bool input_ended = false;
  bool closing = false;
  std::string partial;
  std::vector<std::string> lines;
  size_t next_line = 0;
  int line_number = 0;
  for (;;) {
    if (close_reason) {
      status = closing ? ExitForReason(*close_reason) : ExitForUnaskedClose(*close_reason);
      break;
    }
    if (!fen_conn_is_valid(c.rec, c.serial)) {
      std::fprintf(stderr, "fenprobe: connect to %s:%u failed (%d)\n", host, port, fen_get_last_error());
      status = kConnectFailed;
      break;
    }
    if (!connected && fen_conn_writable(c.rec, c.serial) > 0) connected = true;
    if (connected && !closing) {
      ReadInput(&partial, &lines, &input_ended);
      while (next_line < lines.size()) {
        auto bytes = ParseHexLine(lines[next_line]);
        if (!bytes) {
          std::fprintf(stderr, "fenprobe: input line %d is not hexadecimal\n", line_number + 1);
          fen_tcpcontext_cleanup(ctx);
          fen_finalize();
          return kUsage;
        }
        // Waiting for room would never end for a record that cannot fit the send buffer at all.
        if (static_cast<int64_t>(bytes->size()) + 2 > kBufferBytes) {
          std::fprintf(stderr, "fenprobe: input line %d is too long for one record (%zu bytes)\n", line_number + 1,
                       bytes->size());
          fen_tcpcontext_cleanup(ctx);
          fen_finalize();
          return kLineTooLong;
        }
        if (fen_send_bin16(c.rec, c.serial, bytes->data(), static_cast<int32_t>(bytes->size())) < 0) break;
        ++next_line;
        ++line_number;
      }
      bool all_sent = input_ended && next_line == lines.size() && fen_conn_is_write_done(c.rec, c.serial);
      auto quiet = std::chrono::steady_clock::now() - last_receive;
      bool done = expected_records > 0 ? records_received >= expected_records
                                       : quiet >= std::chrono::milliseconds(linger_ms);
      if (all_sent && done) {
        fen_conn_close(c.rec, c.serial);
        closing = true;
      }
    }
    fen_heartbeat();
    IdleBriefly();
  }
  fen_tcpcontext_cleanup(ctx);
  fen_finalize();
  return status;
}

int Listen(uint16_t port, bool once, const CipherSettings& cipher) {
  if (!StartLibrary()) return kConnectFailed;
  tcpcontext* ctx = MakeContext(1, port, 63, 3600, 0, cipher);
  if (ctx == nullptr) {
    int32_t code = fen_get_last_error();
    fen_finalize();
    return code == FEN_EBIND || code == FEN_ESOCKET || code == FEN_ELISTEN ? kConnectFailed : kUsage;
  }
  fen_tcpcontext_set_conn_parser(ctx, fen_parser_bin16, EchoRecord);
  fen_tcpcontext_set_conn_parse_count(ctx, 16);
  fen_tcpcontext_set_conn_closewatcher(ctx, RememberClose);
  std::printf("listening on %u\n", fen_tcpcontext_get_listen_port(ctx));
  std::fflush(stdout);
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);

  int status = 0;
  while (!stop_requested) {
    fen_heartbeat();
    if (once && close_reason) {
      status = ExitForUnaskedClose(*close_reason);
      break;
    }
    IdleBriefly();
  }
  fen_tcpcontext_cleanup(ctx);
  fen_finalize();
  return status;
}

std::optional<uint16_t> ParsePort(const char* text) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 0 || value > 65535) return std::nullopt;
  return static_cast<uint16_t>(value);
}

int Main(int argc, char** argv) {
  if (argc < 3) return Usage();
  std::string mode = argv[1];
  if (mode == "connect" && argc >= 4) {
    auto port = ParsePort(argv[3]);
    if (!port) return Usage();
    int records = 0;
    int linger_ms = 200;
    int32_t timeout = kDefaultTimeout;
    CipherSettings cipher;
    for (int i = 4; i < argc; ++i) {
      std::string option = argv[i];
      if (option == "--records" && i + 1 < argc) {
        records = std::atoi(argv[++i]);
      } else if (option == "--linger-ms" && i + 1 < argc) {
        linger_ms = std::atoi(argv[++i]);
      } else if (option == "--timeout" && i + 1 < argc) {
        auto seconds = ParseNumber(argv[++i]);
        if (!seconds || *seconds < 0 || *seconds > 0x7FFFFFFFLL) return Usage();
        timeout = static_cast<int32_t>(*seconds);
      } else if (!TakeCipherOption(argc, argv, &i, &cipher)) {
        return Usage();
      }
    }
    return Connect(argv[2], *port, records, linger_ms, timeout, cipher);
  }
  if (mode == "listen") {
    auto port = ParsePort(argv[2]);
    if (!port) return Usage();
    bool once = false;
    CipherSettings cipher;
    for (int i = 3; i < argc; ++i) {
      if (std::string(argv[i]) == "--once") {
        once = true;
      } else if (!TakeCipherOption(argc, argv, &i, &cipher)) {
        return Usage();
      }
    }
    return Listen(*port, once, cipher);
  }
  return Usage();
}

}  // namespace fenprobe

int main(int argc, char** argv) { return fenprobe::Main(argc, argv); }
