// A Tarn client facing malformed server hellos from a raw loopback server: each ends the
// connection with close reason 9 and error -112, and no client hello is ever sent.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "suite_fixture.h"
#include "tarn/lib/suite.h"

namespace {

using Bytes = std::vector<uint8_t>;
using tarntest::Events;
using tarntest::PollUntil;

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The length byte holds the size less one, so 1 to 256 bytes can be written: 3 bytes give 02 and
// 256 give FF. The value must not be empty, as 0 would wrap round to FF.
Bytes PublicValue(const Bytes& value) { return Concat({{static_cast<uint8_t>(value.size() - 1)}, value}); }

// Adds a small signed amount to a big-endian number. The result has no leading zero bytes, so it
// can be shorter than the input.
Bytes Offset(const Bytes& number, int delta) {
  BIGNUM* n = BN_bin2bn(number.data(), static_cast<int>(number.size()), nullptr);
  if (delta >= 0)
    BN_add_word(n, static_cast<BN_ULONG>(delta));
  else
    BN_sub_word(n, static_cast<BN_ULONG>(-delta));
  Bytes out(static_cast<size_t>(BN_num_bytes(n)));
  BN_bn2bin(n, out.data());
  BN_free(n);
  return out;
}

struct HelloCase {
  std::string name;
  const tarn_suite* suite;
  // Holds the hello without its two-byte record length, which the test puts in front.
  Bytes payload;
};

std::vector<HelloCase> Cases() {
  const Bytes p = tarntest::Prime1024();
  const Bytes block = tarntest::ParamBlock(p, {2});
  const Bytes good_public = PublicValue({0x02, 0x03, 0x04});
  Bytes even = p;
  // The prime is odd, so taking one from its last byte makes the number even without a borrow.
  even.back() = static_cast<uint8_t>(even.back() - 1);
  const Bytes iv(16, 0x11);
  // Each payload departs from a good hello in one respect. 0x7F announces 128 bytes where 10
  // follow. The values 0, 1, p - 1 and p are refused because they confine the shared secret to 0,
  // 1 or p - 1, whatever the client's private key. Suite 2 expects 16 more bytes after the block,
  // so 8 are too few.
  return {
      {"empty payload", &tarn_suite_dh_aes, {}},
      {"public value longer than the payload", &tarn_suite_dh_aes, Concat({{0x7F}, Bytes(10, 0x05)})},
      {"no parameter block", &tarn_suite_dh_aes, good_public},
      {"parameter block of one byte", &tarn_suite_dh_aes, Concat({good_public, {0x7F}})},
      {"parameter lengths past the end", &tarn_suite_dh_aes, Concat({good_public, {0x7F, 0x00}, Bytes(100, 0xFF)})},
      {"even modulus", &tarn_suite_dh_aes, Concat({good_public, tarntest::ParamBlock(even, {2})})},
      {"768-bit modulus", &tarn_suite_dh_aes, Concat({good_public, tarntest::ParamBlock(tarntest::Prime768(), {2})})},
      {"public value 0", &tarn_suite_dh_aes, Concat({PublicValue({0x00}), block})},
      {"public value 1", &tarn_suite_dh_aes, Concat({PublicValue({0x01}), block})},
      {"public value p - 1", &tarn_suite_dh_aes, Concat({PublicValue(Offset(p, -1)), block})},
      {"public value p", &tarn_suite_dh_aes, Concat({PublicValue(p), block})},
      {"public value of 256 bytes above p", &tarn_suite_dh_aes, Concat({PublicValue(Bytes(256, 0xFF)), block})},
      {"suite 2 without its vector", &tarn_suite_dh_aes_iv, Concat({good_public, block})},
      {"suite 2 with half a vector", &tarn_suite_dh_aes_iv, Concat({good_public, block, Bytes(8, 0x22)})},
  };
}

class HelloTest : public tarntest::SuiteLinkTest {};

TEST_F(HelloTest, MalformedServerHellosEndWithReason9AndNoClientHello) {
  for (const HelloCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    uint16_t port = 0;
    const int listener = tarntest::ListenLoopback(&port);
    ASSERT_GE(listener, 0);
    int32_t error_at_close = 0;
    // The error is read inside the callback, while it still belongs to this close; later library
    // calls may replace it.
    Events().on_close = [&](tarn_handle, int32_t) { error_at_close = tarn_last_error(); };
    StartClient(c.suite, 16, port);
    const int server = tarntest::AcceptWithin(listener, 2000);
    ASSERT_GE(server, 0);
    std::string record;
    // The length goes high byte first: the second case has 1 + 10 = 11 bytes and so starts with 00
    // 0B.
    record += static_cast<char>(c.payload.size() >> 8);
    record += static_cast<char>(c.payload.size() & 0xFF);
    record.append(c.payload.begin(), c.payload.end());
    ASSERT_TRUE(tarntest::WriteAll(server, record));
    EXPECT_TRUE(PollUntil([&] { return !Events().closes.empty(); }));
    // The wait ends at the first close; this makes sure that the failure was not reported twice.
    ASSERT_EQ(Events().closes.size(), 1u);
    EXPECT_EQ(Events().closes[0].reason, TARN_CLOSE_HANDSHAKE);
    EXPECT_EQ(error_at_close, TARN_E_HELLO_REJECTED);
    // The server must see the end of the stream with no bytes before it, which shows that no
    // client hello was sent.
    EXPECT_TRUE(tarntest::PeerClosedSilently(server));
    close(server);
    close(listener);
  }
}

TEST_F(HelloTest, AWellFormedHelloFromTheRawServerIsAnsweredWithTheClientHello) {
  uint16_t port = 0;
  const int listener = tarntest::ListenLoopback(&port);
  StartClient(&tarn_suite_dh_aes, 16, port);
  const int server = tarntest::AcceptWithin(listener, 2000);
  ASSERT_GE(server, 0);
  const Bytes p = tarntest::Prime1024();
  const Bytes payload = Concat({PublicValue({0x02, 0x03, 0x04}), tarntest::ParamBlock(p, {2})});
  std::string record = {static_cast<char>(payload.size() >> 8), static_cast<char>(payload.size() & 0xFF)};
  record.append(payload.begin(), payload.end());
  ASSERT_TRUE(tarntest::WriteAll(server, record));
  const std::string header = tarntest::ReadBytes(server, 2);
  ASSERT_EQ(header.size(), 2u);
  // The casts are needed where char is signed. A 128-byte public value makes a hello of 129 bytes,
  // and its length byte 0x81 would otherwise count as -127.
  const size_t length = (static_cast<uint8_t>(header[0]) << 8) | static_cast<uint8_t>(header[1]);
  const std::string hello = tarntest::ReadBytes(server, length);
  ASSERT_EQ(hello.size(), length);
  EXPECT_EQ(static_cast<size_t>(static_cast<uint8_t>(hello[0])) + 2, length);  // only the public value
  // The server sends nothing further, so the client must be ready once its own hello has gone out.
  EXPECT_TRUE(ClientReady());
  close(server);
  close(listener);
}

TEST_F(HelloTest, AHelloTheSocketCannotTakeAtOnceIsCompletedByLaterFlushes) {
  // The configuration points into this member, which outlives the context created from it.
  params_ = tarntest::ParamBlock(tarntest::Prime1024(), {2});
  tarn_config config = SuiteConfig(&tarn_suite_dh_aes, 16);
  config.params = params_.data();
  config.params_length = static_cast<uint32_t>(params_.size());
  tarn_context* context = tarn_context_create(&config);
  ASSERT_NE(context, nullptr);
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  // The connection is built by hand on one end of a socket pair, so the test can fill that end
  // before the hello is sent. From tarn_conn_set_socket on, the test leaves fds[0] to the library
  // and closes just the other end.
  tarn_conn* conn = tarn_conn_alloc(context);
  ASSERT_NE(conn, nullptr);
  tarn_sock_set_nonblocking(fds[0]);
  tarn_conn_set_socket(conn, fds[0]);
  // Fill the socket until it takes nothing more.
  std::string filler;
  const std::string chunk(4096, 'f');
  for (;;) {
    const ssize_t n = send(fds[0], chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0) break;
    // The last send may take part of a chunk, so the count returned decides what the peer should
    // see.
    filler.append(chunk, 0, static_cast<size_t>(n));
  }
  ASSERT_GE(tarn_conn_send_hello(conn), 0);
  // The hello was accepted but could not leave, so the connection must be marked as having bytes
  // to flush.
  EXPECT_NE(conn->pending, TARN_NONE);

  Bytes payload(config.receive_bytes);
  uint32_t length = config.receive_bytes;
  tarn_cipher_state scratch{};
  // Builds the hello a second time for comparison, which works because the same suite context
  // gives the same bytes. The length goes in as the space available and comes back as the size
  // used.
  ASSERT_EQ(tarn_suite_dh_aes.build_hello(context->suite_context, &scratch, payload.data(), &length), 1);
  std::string expected = filler;
  expected += static_cast<char>(length >> 8);
  expected += static_cast<char>(length & 0xFF);
  expected.append(payload.begin(), payload.begin() + length);
  // Reading the filler makes room in the socket, and the waiting hello has to be flushed
  // meanwhile.
  const std::string received = tarntest::ReadBytes(fds[1], expected.size(), 5000);
  EXPECT_EQ(received.size(), expected.size());
  // Compared as a truth value, so a mismatch does not print the whole filler.
  EXPECT_TRUE(received == expected);
  EXPECT_EQ(conn->pending, TARN_NONE);
  tarn_context_destroy(context);
  close(fds[1]);
}

}  // namespace
