// Bytes a server sends to a fen client connection, written to the socket in pieces the input
// chooses and taken in by the library's real I/O pass (fen_heartbeat). Four contexts: bin16, bin32
// and text framing, and a bin16 context with the key exchange (Rijndael), where the bytes are the
// server's reply and whatever follows it. What must hold:
// - plain framings deliver exactly the records an independent reading of the stream finds, in
//   order, whatever the pieces: up to a record that cannot fit the receive buffer (which waits), a
//   bin32 length above the limit or a refused record (either ends the connection as a protocol
//   error, and nothing after it is delivered); no delivered record is larger than the buffer;
// - no connection closes for any other reason while the peer is still there;
// - with the key exchange, no record is delivered before the exchange is done, and the client's
//   answer on the wire is a length of at most 511 and that many hexadecimal digits.
// Input: a byte for the context, a byte for the slicing, then the stream.
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "fen/lib/fen.h"
#include "fen/lib/osdep.h"
#include "framing_model.h"
#include "fuzz_check.h"

namespace {

using fuzzsupport::Bytes;

enum Mode { kBin16 = 0, kBin32 = 1, kText = 2, kKeyExchange = 3, kModes = 4 };

constexpr int32_t kReceiveBytes = 512;
constexpr int32_t kKeyExchangeReceiveBytes = 2048;
// A record whose first byte is this is refused by the application (callback result -1).
constexpr uint8_t kRefusedRecord = 0xEE;

void FixedClock(int32_t* seconds, int32_t* milliseconds) {
  // Time stands still: no inactivity close during a run.
  *seconds = 1'700'000'000;
  *milliseconds = 0;
}

struct Run {
  std::vector<Bytes> records;
  std::vector<int32_t> closes;
  bool recordBeforeKeyExchange = false;
};
Run run;

int32_t OnRecord(fen_conn* rec, uint32_t, const unsigned char* data, int32_t length) {
  if (fen_conn_cipher_pending(rec)) run.recordBeforeKeyExchange = true;
  run.records.emplace_back(data, data + length);
  return length > 0 && data[0] == kRefusedRecord ? -1 : 0;
}

int32_t OnClose(fen_conn*, uint32_t, int32_t reason) {
  run.closes.push_back(reason);
  return 0;
}

tcpcontext* contexts[kModes];
int listener = -1;
uint16_t listenPort = 0;

void Start() {
  fen_os_set_clock(FixedClock);
  fen_log_set_level(0);
  fen_log_set_folder(getenv("TMPDIR") != nullptr ? getenv("TMPDIR") : "/tmp");
  fen_limit limits = {8, 8, 16, 16, 64, 8192, 8192};
  if (fen_initialize_limited(&limits) != 0) std::abort();
  const fen_conn_op parsers[kModes] = {fen_parser_bin16, fen_parser_bin32, fen_parser_text, fen_parser_bin16};
  for (int mode = 0; mode < kModes; ++mode) {
    const bool keyex = mode == kKeyExchange;
    contexts[mode] = fen_tcpcontext_create(0, nullptr, 0, 2, keyex ? kKeyExchangeReceiveBytes : kReceiveBytes, 4096,
                                           600, keyex ? FEN_CIPHER_RIJNDAEL : 0, keyex ? 16 : 0, 1, 0, 0);
    if (contexts[mode] == nullptr) std::abort();
    fen_tcpcontext_set_conn_parser(contexts[mode], parsers[mode], OnRecord);
    fen_tcpcontext_set_conn_closewatcher(contexts[mode], OnClose);
    fen_tcpcontext_set_conn_parse_count(contexts[mode], 1 + mode % 3);
  }

  listener = fuzzsupport::ListenLoopback(&listenPort);
}

// Reads what the client sent so far.
void Drain(int peer, std::string& sent) {
  char buffer[4096];
  while (fuzzsupport::Pending(peer) > 0) {
    const ssize_t got = recv(peer, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got <= 0) break;
    sent.append(buffer, static_cast<size_t>(got));
  }
}

// Heartbeats until the connection has taken in every byte sent to it (its byte count from `base`
// reaches `written`, or its buffers are full) and a pass changes nothing more, or it ended.
void Settle(conn_t connection, int peer, uint64_t base, uint64_t written, std::string& sent) {
  for (int pass = 0; pass < 10000; ++pass) {
    if (!fen_conn_is_valid(connection.rec, connection.serial)) return;
    const size_t records = run.records.size();
    const int32_t held = fen_buf_len(&connection.rec->erb) + fen_buf_len(&connection.rec->rb);
    fen_heartbeat();
    Drain(peer, sent);
    if (!fen_conn_is_valid(connection.rec, connection.serial)) return;
    const int32_t heldAfter = fen_buf_len(&connection.rec->erb) + fen_buf_len(&connection.rec->rb);
    const bool unchanged = records == run.records.size() && held == heldAfter;
    // A full receive buffer takes nothing more from the socket: what is still there stays.
    const bool full = fen_buf_space(&connection.rec->erb) == 0;
    if (unchanged && (full || connection.rec->stat.bytes_received - base == written)) return;
    if (unchanged) fuzzsupport::WaitReadable(connection.rec->sock, 1);  // bytes still on their way through the loopback
  }
  FUZZ_CHECK(false, "the connection never settled: %llu of %llu bytes received",
             static_cast<unsigned long long>(connection.rec->stat.bytes_received - base),
             static_cast<unsigned long long>(written));
}

void CheckAnswer(const std::string& sent) {
  // Opening (version, key length), then the answer: a u32 length and that many hex digits.
  FUZZ_CHECK(sent.size() >= 12, "the client sent %zu bytes after the exchange", sent.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(sent.data());
  const uint32_t length = uint32_t{bytes[8]} << 24 | uint32_t{bytes[9]} << 16 | uint32_t{bytes[10]} << 8 | bytes[11];
  FUZZ_CHECK(length <= 511, "answer length %u", length);
  FUZZ_CHECK(sent.size() >= 12 + length, "answer cut: %zu bytes for %u", sent.size(), length);
  for (uint32_t i = 0; i < length; ++i)
    FUZZ_CHECK(std::isxdigit(bytes[12 + i]), "answer byte %u is 0x%02x", i, bytes[12 + i]);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::IsolateEnvironmentOnce();
  Start();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 65536) return 0;
  const Mode mode = static_cast<Mode>(data[0] % kModes);
  const uint8_t* stream = data + 2;
  const size_t streamSize = size - 2;
  run = Run{};

  conn_t connection = fen_tcpcontext_connect(contexts[mode], "127.0.0.1", listenPort);
  FUZZ_CHECK(fen_conn_is_valid(connection.rec, connection.serial), "connect failed: %d", fen_get_last_error());
  const int peer = accept(listener, nullptr, nullptr);
  FUZZ_CHECK(peer >= 0, "accept failed");
  std::string sent;
  const uint64_t base = connection.rec->stat.bytes_received;  // the record's count is kept across connections
  Settle(connection, peer, base, 0, sent);

  size_t offset = 0;
  for (size_t piece : fuzzsupport::Slices(data[1], streamSize)) {
    if (!fen_conn_is_valid(connection.rec, connection.serial)) break;
    FUZZ_CHECK(send(peer, stream + offset, piece, MSG_NOSIGNAL) == static_cast<ssize_t>(piece), "send failed");
    offset += piece;
    Settle(connection, peer, base, offset, sent);
  }

  const bool open = fen_conn_is_valid(connection.rec, connection.serial);
  for (const Bytes& record : run.records)
    FUZZ_CHECK(record.size() <= static_cast<size_t>(mode == kKeyExchange ? kKeyExchangeReceiveBytes : kReceiveBytes),
               "a record of %zu bytes", record.size());
  if (mode == kKeyExchange) {
    FUZZ_CHECK(!run.recordBeforeKeyExchange, "a record before the key exchange was done");
    for (int32_t reason : run.closes)
      FUZZ_CHECK(reason == FEN_CLOSE_DECODER || reason == FEN_CLOSE_PARSER, "close reason %d", reason);
    if (open && connection.rec->keyex_state == FEN_KEYEX_DONE) CheckAnswer(sent);
  } else {
    static constexpr fuzzsupport::Framing kFramings[] = {fuzzsupport::Framing::kBin16, fuzzsupport::Framing::kBin32,
                                                         fuzzsupport::Framing::kText};
    const fuzzsupport::FramedRecords model = fuzzsupport::ReadFramed(
        {kFramings[mode], kReceiveBytes, FEN_BIN32_MAX_PAYLOAD, kRefusedRecord}, stream, streamSize);
    FUZZ_CHECK(run.records == model.records, "%zu records delivered, the stream holds %zu", run.records.size(),
               model.records.size());
    if (model.protocolError) {
      FUZZ_CHECK(!open && run.closes.size() == 1 && run.closes[0] == FEN_CLOSE_PARSER, "no protocol-error close");
    } else {
      FUZZ_CHECK(open && run.closes.empty(), "closed (reason %d) with the peer still there",
                 run.closes.empty() ? 0 : run.closes[0]);
    }
  }

  if (fen_conn_is_valid(connection.rec, connection.serial)) fen_conn_close(connection.rec, connection.serial);
  close(peer);
  for (int i = 0; i < 1000 && fen_conn_is_valid(connection.rec, connection.serial); ++i) fen_heartbeat();
  FUZZ_CHECK(!fen_conn_is_valid(connection.rec, connection.serial), "the connection outlived its close");
  return 0;
}
