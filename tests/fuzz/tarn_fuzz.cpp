// Bytes from a Tarn peer. The first input byte chooses what takes them:
// - 0 to 2: a plain client connection with bin16, bin32 or text framing, the bytes written to its
//   socket in pieces the input chooses and taken in by tarn_poll. Exactly the records an
//   independent reading of the stream finds are delivered, in order, up to a record that cannot
//   fit the receive buffer (which then ends the connection as broken once the buffer is full); a
//   bin32 length above the limit or a refused record ends the connection as a protocol error and
//   nothing after it is delivered; nothing else closes it.
// - 3 to 6: a hello of suite 1 or 2, taken by a server-side context (with the parameter block) or
//   a client-side one (without). An accepted hello uses no more bytes than it has, exactly its
//   layout's count, and leaves a connection state that deciphers what it enciphers; the bytes
//   after the hello, taken as an enciphered record body, decipher within the buffer or are refused.
// - 7 and 8: a client connection with suite 1 or 2 receiving the server's hello record and the
//   enciphered bin16 records after it, in pieces. No record is delivered before the hello was
//   taken, none is larger than the work buffer, the connection ends only as a rejected handshake,
//   a protocol error or a full buffer, and the client's own hello on the wire has its layout.
// The second byte chooses the slicing (connections) and is part of the hello otherwise.
#include <openssl/bn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include "framing_model.h"
#include "fuzz_check.h"
#include "tarn/lib/framing.h"
#include "tarn/lib/os.h"
#include "tarn/lib/suite.h"
#include "tarn/lib/tarn.h"
#include "tarn/lib/tarn_internal.h"

namespace {

using fuzzsupport::Bytes;

constexpr uint32_t kReceiveBytes = 512;
constexpr uint32_t kKeyLength = 16;
constexpr uint32_t kWorkBytes = 4096;
constexpr uint8_t kRefusedRecord = 0xEE;
constexpr int kFramings = 3;  // bin16, bin32, text
constexpr uint32_t kFramingKinds[kFramings] = {TARN_KIND_BIN16, TARN_KIND_BIN32, TARN_KIND_TEXT};

int64_t FixedClock() { return 1'700'000'000; }

struct Run {
  std::vector<Bytes> records;
  std::vector<int32_t> closes;
  bool recordBeforeHello = false;
};
Run run;

int32_t OnRecord(uint32_t second, uint32_t serial_index, uint8_t* data, uint32_t length) {
  const tarn_conn* conn = tarn_conn_lookup(second, serial_index);
  if (conn == nullptr || conn->state != TARN_STATE_ESTABLISHED) run.recordBeforeHello = true;
  run.records.emplace_back(data, data + length);
  return length > 0 && data[0] == kRefusedRecord ? -1 : 0;
}

int32_t OnClose(uint32_t, uint32_t, int32_t reason) {
  run.closes.push_back(reason);
  return 0;
}

tarn_context* framingContexts[kFramings];
tarn_context* cipheredContexts[2];  // suite 1, suite 2; client side, bin16
constexpr uint32_t kCipheredReceiveBytes = 2048;
int listener = -1;
uint16_t listenPort = 0;

// A suite context as the library keeps one, built through the suite's own operations.
struct SuiteSide {
  const tarn_suite* suite = nullptr;
  std::unique_ptr<uint8_t[]> context;
  bool server = false;
};
SuiteSide sides[4];  // suite 1 server, suite 1 client, suite 2 server, suite 2 client

Bytes ParamBlock() {
  BIGNUM* prime = BN_get_rfc2409_prime_1024(nullptr);
  Bytes p(static_cast<size_t>(BN_num_bytes(prime)));
  BN_bn2bin(prime, p.data());
  BN_free(prime);
  Bytes block{static_cast<uint8_t>(p.size() - 1), 0};
  block.insert(block.end(), p.begin(), p.end());
  block.push_back(2);
  return block;
}

void Stop() {
  for (SuiteSide& side : sides) {
    if (side.context) side.suite->free(side.context.get());
    side.context.reset();
  }
  tarn_finish();
  tarn_crypto_finish();
  tarn_socket_cleanup();
}

void Start() {
  std::atexit(Stop);
  tarn_set_clock(FixedClock);
  if (tarn_crypto_init(3, 256) != 1 || tarn_socket_startup() != 1 || tarn_init(8, 16) != 1) std::abort();
  for (int i = 0; i < kFramings; ++i) {
    tarn_config config{};
    config.max_connections = 2;
    config.receive_bytes = kReceiveBytes;
    config.send_bytes = 4096;
    config.idle_timeout = 600;
    framingContexts[i] = tarn_context_create(&config);
    if (framingContexts[i] == nullptr) std::abort();
    tarn_context_set_protocol(framingContexts[i], kFramingKinds[i], OnRecord);
    tarn_context_set_close_callback(framingContexts[i], OnClose);
  }

  for (int i = 0; i < 2; ++i) {
    tarn_config config{};
    config.max_connections = 2;
    config.receive_bytes = kCipheredReceiveBytes;
    config.send_bytes = 4096;
    config.idle_timeout = 600;
    config.suite = i == 0 ? &tarn_suite_dh_aes : &tarn_suite_dh_aes_iv;
    config.key_length = kKeyLength;
    cipheredContexts[i] = tarn_context_create(&config);
    if (cipheredContexts[i] == nullptr) std::abort();
    tarn_context_set_protocol(cipheredContexts[i], TARN_KIND_BIN16, OnRecord);
    tarn_context_set_close_callback(cipheredContexts[i], OnClose);
  }

  const Bytes params = ParamBlock();
  for (int i = 0; i < 4; ++i) {
    SuiteSide& side = sides[i];
    side.suite = i < 2 ? &tarn_suite_dh_aes : &tarn_suite_dh_aes_iv;
    side.server = i % 2 == 0;
    side.context.reset(new uint8_t[side.suite->context_size]());
    if (side.suite->init(kWorkBytes, kKeyLength, side.context.get(), side.server ? params.data() : nullptr,
                         side.server ? static_cast<uint32_t>(params.size()) : 0) != 1)
      std::abort();
  }

  listener = fuzzsupport::ListenLoopback(&listenPort);
}

bool Valid(tarn_handle h) { return tarn_conn_is_valid(h.second, h.serial_index) == 1; }

// Polls until the connection has taken in every byte sent to it and a pass changes nothing more (a
// connection whose buffer fills is closed). A small receive window can hold bytes back at the
// sender for a while: then the poll waits for them.
void Settle(tarn_handle handle, int peer) {
  int quiet = 0;  // passes in a row that found nothing to do; two settle it
  int wait_ms = 0;
  for (int pass = 0; pass < 20000; ++pass) {
    tarn_conn* conn = tarn_conn_lookup(handle.second, handle.serial_index);
    if (conn == nullptr) return;
    const size_t records = run.records.size();
    const int waiting = fuzzsupport::Pending(conn->socket);
    tarn_poll(wait_ms);
    conn = tarn_conn_lookup(handle.second, handle.serial_index);
    if (conn == nullptr) return;
    const bool unsent = fuzzsupport::Unsent(peer) > 0;
    const bool nothing = waiting == 0 && !unsent && fuzzsupport::Pending(conn->socket) == 0 &&
                         records == run.records.size();
    quiet = nothing ? quiet + 1 : 0;
    if (quiet == 2) return;
    wait_ms = unsent && waiting == 0 ? 1 : 0;
  }
  const tarn_conn* conn = tarn_conn_lookup(handle.second, handle.serial_index);
  FUZZ_CHECK(false, "the connection never settled: state %d, closing %d, %d bytes unread, %d unsent",
             conn->state, conn->closing, fuzzsupport::Pending(conn->socket), fuzzsupport::Unsent(peer));
}

struct Link {
  tarn_handle handle;
  int peer;
};

// A connection of the context to the loopback peer, once connected.
Link Connect(tarn_context* context) {
  run = Run{};
  tarn_addr address{};
  address.peer_ip[0] = 127;
  address.peer_ip[3] = 1;
  address.peer_port = listenPort;
  const tarn_handle handle = tarn_context_connect(context, &address);
  FUZZ_CHECK(Valid(handle), "connect failed: %d", tarn_last_error());
  const int peer = accept(listener, nullptr, nullptr);
  FUZZ_CHECK(peer >= 0, "accept failed");
  for (int i = 0; i < 1000 && Valid(handle) && tarn_conn_check_connected(handle.second, handle.serial_index) != 1; ++i)
    tarn_poll(1);
  FUZZ_CHECK(tarn_conn_check_connected(handle.second, handle.serial_index) == 1, "the connection never connected");
  return {handle, peer};
}

// Writes the stream to the connection in pieces, letting it settle after each.
void Deliver(const Link& link, uint8_t slicing, const uint8_t* stream, size_t size) {
  size_t offset = 0;
  for (size_t piece : fuzzsupport::Slices(slicing, size)) {
    if (!Valid(link.handle)) break;
    FUZZ_CHECK(send(link.peer, stream + offset, piece, MSG_NOSIGNAL) == static_cast<ssize_t>(piece), "send failed");
    offset += piece;
    Settle(link.handle, link.peer);
  }
}

void Disconnect(const Link& link) {
  if (Valid(link.handle)) tarn_conn_shutdown(link.handle.second, link.handle.serial_index);
  close(link.peer);
  for (int i = 0; i < 1000 && Valid(link.handle); ++i) tarn_poll(0);
}

void CheckFraming(int framing, uint8_t slicing, const uint8_t* stream, size_t size) {
  const Link link = Connect(framingContexts[framing]);
  const tarn_handle handle = link.handle;
  FUZZ_CHECK(tarn_conn_is_ready(handle.second, handle.serial_index) == 1, "a plain connection is not ready");
  Deliver(link, slicing, stream, size);

  const bool open = Valid(handle);
  static constexpr fuzzsupport::Framing kFramings[] = {fuzzsupport::Framing::kBin16, fuzzsupport::Framing::kBin32,
                                                       fuzzsupport::Framing::kText};
  const fuzzsupport::FramedRecords model =
      fuzzsupport::ReadFramed({kFramings[framing], kReceiveBytes, 0x7FFFFFFFu, kRefusedRecord}, stream, size);
  FUZZ_CHECK(run.records == model.records, "%zu records delivered, the stream holds %zu", run.records.size(),
             model.records.size());
  for (const Bytes& record : run.records) FUZZ_CHECK(record.size() <= kReceiveBytes, "a record of %zu bytes", record.size());
  if (model.protocolError) {
    FUZZ_CHECK(!open && run.closes.size() == 1 && run.closes[0] == TARN_CLOSE_PARSER, "no protocol-error close");
  } else if (model.stalled) {
    // It waits until the buffer is full, then the poll closes the connection as broken.
    FUZZ_CHECK(open ? run.closes.empty() : run.closes.size() == 1 && run.closes[0] == TARN_CLOSE_BROKEN,
               "a record too large for the buffer closed with reason %d", run.closes.empty() ? 0 : run.closes[0]);
  } else {
    FUZZ_CHECK(open && run.closes.empty(), "closed (reason %d) with the peer still there",
               run.closes.empty() ? 0 : run.closes[0]);
  }

  Disconnect(link);
}

void CheckCiphered(int suite, uint8_t slicing, const uint8_t* stream, size_t size) {
  const Link link = Connect(cipheredContexts[suite]);
  Deliver(link, slicing, stream, size);
  const bool ready = tarn_conn_is_ready(link.handle.second, link.handle.serial_index) == 1;

  FUZZ_CHECK(!run.recordBeforeHello, "a record before the server's hello was taken");
  for (const Bytes& record : run.records)
    FUZZ_CHECK(record.size() <= kCipheredReceiveBytes, "a record of %zu bytes", record.size());
  FUZZ_CHECK(run.closes.size() <= 1, "%zu closes", run.closes.size());
  for (int32_t reason : run.closes)
    FUZZ_CHECK(reason == TARN_CLOSE_HANDSHAKE || reason == TARN_CLOSE_PARSER || reason == TARN_CLOSE_BROKEN,
               "close reason %d", reason);
  if (ready) {
    // The client's hello: a u16 length, then L - 1 and a public value of L bytes.
    uint8_t hello[600];
    const ssize_t got = recv(link.peer, hello, sizeof hello, MSG_DONTWAIT);
    FUZZ_CHECK(got >= 3, "no client hello on the wire (%zd bytes)", got);
    const size_t length = size_t{hello[0]} << 8 | hello[1];
    FUZZ_CHECK(length == size_t{hello[2]} + 2 && static_cast<size_t>(got) >= 2 + length,
               "client hello of %zu bytes for a public value of %u", length, hello[2] + 1u);
  }
  Disconnect(link);
}

// The layout's count of bytes an accepted hello uses.
size_t HelloSize(const SuiteSide& side, const uint8_t* payload, size_t size) {
  const size_t publicValue = 1 + size_t{payload[0]} + 1;
  if (side.server) return publicValue;
  const size_t lp = size_t{payload[publicValue]} + 1;
  const size_t lg = size_t{payload[publicValue + 1]} + 1;
  return publicValue + 2 + lp + lg + (side.suite == &tarn_suite_dh_aes_iv ? 16 : 0);
}

void CheckHello(int which, const uint8_t* payload, size_t size) {
  const SuiteSide& side = sides[which];
  std::unique_ptr<uint8_t[]> state(new uint8_t[side.suite->state_size]());
  FUZZ_CHECK(side.suite->state_init(side.context.get(), state.get()) == 1, "state init failed");
  const std::vector<uint8_t> copy(payload, payload + size);  // exactly the hello, so a read past it is seen
  const uint32_t used = side.suite->accept_hello(side.context.get(), state.get(), copy.data(), static_cast<uint32_t>(size));
  if (used == 0) return;
  FUZZ_CHECK(used <= size, "%u bytes used of a hello of %zu", used, size);
  FUZZ_CHECK(used == HelloSize(side, payload, size), "%u bytes used, the layout says %zu", used,
             HelloSize(side, payload, size));

  // What the state enciphers, a copy of it deciphers.
  std::unique_ptr<uint8_t[]> peer(new uint8_t[side.suite->state_size]);
  std::memcpy(peer.get(), state.get(), side.suite->state_size);
  static const uint8_t kPlain[] = "a record of thirty-three bytes..";
  uint8_t enciphered[64];
  uint32_t encipheredLength = sizeof enciphered;
  FUZZ_CHECK(side.suite->encipher(side.context.get(), state.get(), kPlain, sizeof kPlain, enciphered,
                                  &encipheredLength) == 1,
             "encipher failed");
  uint8_t* work = side.suite->work_buffer(side.context.get());
  uint32_t plainLength = side.suite->work_size(side.context.get());
  FUZZ_CHECK(side.suite->decipher(side.context.get(), peer.get(), enciphered, encipheredLength, work, &plainLength) == 1 &&
                 plainLength == sizeof kPlain && std::memcmp(work, kPlain, sizeof kPlain) == 0,
             "the connection state does not decipher what it enciphers");

  // The rest, as a record body from the peer.
  const std::vector<uint8_t> body(payload + used, payload + size);
  plainLength = side.suite->work_size(side.context.get());
  const int deciphered = side.suite->decipher(side.context.get(), state.get(), body.data(),
                                              static_cast<uint32_t>(body.size()), work, &plainLength);
  if (body.size() < 17) FUZZ_CHECK(deciphered == 0, "a body of %zu bytes deciphered", body.size());
  if (deciphered == 1) FUZZ_CHECK(plainLength < body.size() && plainLength <= kWorkBytes, "%u plain bytes from %zu",
                                  plainLength, body.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::IsolateEnvironmentOnce();
  Start();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 65536) return 0;
  const int mode = data[0] % 9;
  if (mode < kFramings) {
    CheckFraming(mode, data[1], data + 2, size - 2);
  } else if (mode < 7) {
    CheckHello(mode - kFramings, data + 1, size - 1);
  } else {
    CheckCiphered(mode - 7, data[1], data + 2, size - 2);
  }
  return 0;
}
