// Both cipher suites between two Tarn contexts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "suite_fixture.h"

namespace {

using tarntest::Events;
using tarntest::PollUntil;

// Runs both cipher suites between a client and a server context in one process, with AES keys of
// 16, 24 and 32 bytes. The fixture starts the two ends, PollUntil() drives the library until the
// client is ready, and echoes then show that records pass in both directions. Other tests cover
// refusals: writes that are too early, empty or too long, groups that are too small, bad settings
// and record kinds with no enciphered form. Results are read from the shared Events() recorder and
// from tarn_last_error().
struct SuiteCase {
  const char* name;
  const tarn_suite* suite;
  uint32_t key_length;
};

const SuiteCase kSuites[] = {
    {"suite1-aes128", &tarn_suite_dh_aes, 16},    {"suite1-aes192", &tarn_suite_dh_aes, 24},
    {"suite1-aes256", &tarn_suite_dh_aes, 32},    {"suite2-aes128", &tarn_suite_dh_aes_iv, 16},
    {"suite2-aes192", &tarn_suite_dh_aes_iv, 24}, {"suite2-aes256", &tarn_suite_dh_aes_iv, 32},
};

std::vector<std::string> Messages() {
  std::vector<std::string> out;
  // The lengths sit on both sides of the 16-byte block edges: 15 is padded by one byte, 16 by none
  // and 17 by fifteen. The length is part of the pattern, so messages of different size start with
  // different letters.
  for (size_t length : {1, 14, 15, 16, 17, 31, 32, 33, 1000, 4000}) {
    std::string m(length, '\0');
    for (size_t i = 0; i < length; ++i) m[i] = static_cast<char>('a' + (i * 7 + length) % 26);
    out.push_back(m);
  }
  // The same text twice in a row makes a chaining suite send two different bodies, which must both
  // come back as the same text.
  out.push_back("same");
  out.push_back("same");
  return out;
}

class SuiteTest : public tarntest::SuiteLinkTest {};

TEST_F(SuiteTest, BothSuitesShakeHandsAndCarryRecordsBothWays) {
  for (const SuiteCase& c : kSuites) {
    SCOPED_TRACE(c.name);
    // gtest has already run SetUp() for this test, so the loop stops that library before it starts
    // a fresh one. The last SetUp() is matched by gtest's own TearDown().
    TearDown();
    SetUp();
    StartServer(c.suite, c.key_length, tarntest::Prime1024());
    StartClient(c.suite, c.key_length, server_.port);
    // A ready client does not prove that the server side is done, so the server's established
    // callback is awaited as well.
    ASSERT_TRUE(PollUntil([&] { return ClientReady() && Events().established.size() == 1; }, 5000));
    ExpectEchoes(Messages());
    EXPECT_TRUE(Events().closes.empty());
  }
}

// 2048 bits are 256 bytes, the largest size a parameter block can state, since its length byte
// holds the size minus one: 255.
TEST_F(SuiteTest, A2048BitGroupCarriesPublicValuesOf256Bytes) {
  for (const tarn_suite* suite : {&tarn_suite_dh_aes, &tarn_suite_dh_aes_iv}) {
    TearDown();
    SetUp();
    StartServer(suite, 32, tarntest::Prime2048());
    StartClient(suite, 32, server_.port);
    ASSERT_TRUE(PollUntil([&] { return ClientReady(); }, 5000));
    ExpectEchoes({"large group"});
  }
}

TEST_F(SuiteTest, WritesBeforeTheHandshakeAreRefusedAndLaterOnesCarried) {
  StartServer(&tarn_suite_dh_aes, 16, tarntest::Prime1024());
  StartClient(&tarn_suite_dh_aes, 16, server_.port);
  EXPECT_EQ(ClientWrite("too early"), TARN_E_NOT_CONNECTED);
  EXPECT_EQ(tarn_last_error(), TARN_E_NOT_CONNECTED);
  EXPECT_EQ(tarn_conn_is_ready(client_.second, client_.serial_index), 0);
  ASSERT_TRUE(PollUntil([&] { return ClientReady(); }, 5000));
  ExpectEchoes({"in time"});
}

TEST_F(SuiteTest, EncipheredBin16BodiesStopAt65520Bytes) {
  StartServer(&tarn_suite_dh_aes, 16, tarntest::Prime1024(), 140000);
  StartClient(&tarn_suite_dh_aes, 16, server_.port, 140000);
  ASSERT_TRUE(PollUntil([&] { return ClientReady(); }, 5000));
  // 65521 bytes would be padded to 65536 and reach 65537 with the pad byte, more than a 16-bit
  // length can say. 65520 is already whole blocks and gives 65521.
  EXPECT_EQ(ClientWrite(std::string(65521, 'x')), TARN_E_TOO_LONG);
  // This handler sends nothing back. The record is still kept, because RecordCallback() stores it
  // before it calls the handler.
  Events().on_record = [](tarn_handle, uint8_t*, uint32_t) { return 0; };
  const std::string largest(65520, 'y');
  // The result counts the two length bytes and the plain text, 2 + 65520, but not the pad byte.
  EXPECT_EQ(ClientWrite(largest), 65522);
  ASSERT_TRUE(PollUntil([&] { return Events().records.size() == 1; }, 5000));
  EXPECT_EQ(Events().records[0], largest);
}

TEST_F(SuiteTest, AnEmptyBodyIsRefusedBeforeEnciphering) {
  StartServer(&tarn_suite_dh_aes_iv, 16, tarntest::Prime1024());
  StartClient(&tarn_suite_dh_aes_iv, 16, server_.port);
  ASSERT_TRUE(PollUntil([&] { return ClientReady(); }, 5000));
  // The suite itself would turn an empty body into a lone pad byte, which decipher refuses. The
  // write fails before that, and the connection stays usable.
  EXPECT_EQ(ClientWrite(""), TARN_E_ENCIPHER);
  ExpectEchoes({"after the empty one"});
}

TEST_F(SuiteTest, AClientRefusesAGroupBelowTheMinimumUntilTheSettingAllowsIt) {
  StartServer(&tarn_suite_dh_aes, 16, tarntest::Prime768());
  int32_t error_at_close = 0;
  // The error is read inside the callback, as later library calls may set another one before the
  // test looks.
  Events().on_close = [&](tarn_handle, int32_t) { error_at_close = tarn_last_error(); };
  StartClient(&tarn_suite_dh_aes, 16, server_.port);
  ASSERT_TRUE(PollUntil([&] { return !Events().closes.empty(); }, 5000));
  EXPECT_EQ(Events().closes[0].reason, TARN_CLOSE_HANDSHAKE);
  EXPECT_EQ(error_at_close, TARN_E_HELLO_REJECTED);

  // The minimum is set for the whole library and not for one context. TearDown() puts it back to
  // 1024 for the tests that follow.
  tarn_set_min_modulus_bits(768);
  EXPECT_EQ(tarn_min_modulus_bits(), 768u);
  tarntest::Advance(1);  // the server accepts once per second
  const tarn_addr address = tarntest::LoopbackAddress(server_.port);
  client_ = tarn_context_connect(client_context_, &address);
  ASSERT_TRUE(PollUntil([&] { return ClientReady(); }, 5000));
  ExpectEchoes({"small group allowed"});
}

TEST_F(SuiteTest, ARefusingEstablishedCallbackClosesTheServerSideSilently) {
  StartServer(&tarn_suite_dh_aes, 16, tarntest::Prime1024());
  tarn_test_context_set_established_callback(server_.context, [](uint32_t, uint32_t) { return -1; });
  StartClient(&tarn_suite_dh_aes, 16, server_.port);
  ASSERT_TRUE(PollUntil([&] { return !Events().closes.empty(); }, 5000));
  // The single close carries the client's handle, so the refusing server has reported none of its
  // own.
  ASSERT_EQ(Events().closes.size(), 1u);
  EXPECT_TRUE(tarntest::SameHandle(Events().closes[0].handle, client_));
  EXPECT_EQ(Events().closes[0].reason, TARN_CLOSE_BROKEN);
}

TEST_F(SuiteTest, AKeyLengthOf20IsRefusedWithMinus105) {
  tarn_config config = SuiteConfig(&tarn_suite_dh_aes, 20);
  EXPECT_EQ(tarn_context_create(&config), nullptr);
  EXPECT_EQ(tarn_last_error(), TARN_E_SUITE);
  config.key_length = 16;
  // Read as a parameter block, 0x7F announces a prime of 128 bytes and 0x00 a generator of one,
  // 131 bytes in all with the two length bytes, but only three are given.
  const std::vector<uint8_t> broken = {0x7F, 0x00, 0x01};
  config.params = broken.data();
  config.params_length = static_cast<uint32_t>(broken.size());
  EXPECT_EQ(tarn_context_create(&config), nullptr);
  EXPECT_EQ(tarn_last_error(), TARN_E_SUITE);
}

// Text and raw records have no enciphered form: a context with a suite refuses them rather than
// send clear text on a connection whose key exchange is done.
TEST_F(SuiteTest, KindsWithoutAnEncipheredFormAreRefused) {
  StartServer(&tarn_suite_dh_aes, 16, tarntest::Prime1024());
  StartClient(&tarn_suite_dh_aes, 16, server_.port);
  ASSERT_TRUE(PollUntil([&] { return ClientReady(); }, 5000));
  const tarn_config config = SuiteConfig(&tarn_suite_dh_aes, 16);
  tarn_context* unset = tarn_context_create(&config);
  ASSERT_NE(unset, nullptr);
  const tarn_addr address = tarntest::LoopbackAddress(server_.port);
  tarn_set_error(0);
  const tarn_handle never_set = tarn_context_connect(unset, &address);
  EXPECT_EQ(tarn_conn_is_valid(never_set.second, never_set.serial_index), 0) << "kind never set";
  EXPECT_EQ(tarn_last_error(), TARN_E_BAD_CONFIG);
  for (uint32_t kind : {TARN_KIND_TEXT, TARN_KIND_RAW, TARN_KIND_RAW_COUNTED}) {
    SCOPED_TRACE(kind);
    tarn_set_error(0);
    EXPECT_EQ(tarn_context_set_protocol(client_context_, kind, nullptr), nullptr);
    EXPECT_EQ(tarn_last_error(), TARN_E_BAD_CONFIG);
    tarn_set_error(0);
    tarn_context_set_protocol(unset, kind, tarntest::RecordCallback);
    EXPECT_EQ(tarn_last_error(), TARN_E_BAD_CONFIG);
    // A refused kind is not kept, so the context still has none and cannot connect.
    const tarn_handle refused = tarn_context_connect(unset, &address);
    EXPECT_EQ(tarn_conn_is_valid(refused.second, refused.serial_index), 0);
    EXPECT_EQ(tarn_last_error(), TARN_E_BAD_CONFIG);
  }
  // The live connection keeps its enciphered bin16 records and its callback.
  ExpectEchoes({"still enciphered"});
  tarn_context_destroy(unset);
}

TEST_F(SuiteTest, AListeningSuiteContextWithoutAnEncipheredKindAcceptsNothing) {
  tarn_config config = SuiteConfig(&tarn_suite_dh_aes, 16);
  // config.params only points to the block, so params_, a fixture member, keeps the bytes alive
  // beyond this statement.
  params_ = tarntest::ParamBlock(tarntest::Prime1024(), {2});
  config.params = params_.data();
  config.params_length = static_cast<uint32_t>(params_.size());
  server_ = tarntest::MakeServer(config, TARN_KIND_RAW);
  ASSERT_NE(server_.context, nullptr);
  // The kernel completes this connect from the listen backlog, before the library has accepted
  // anything.
  const int peer = tarntest::ConnectLoopback(server_.port);
  ASSERT_GE(peer, 0);
  tarntest::Advance(1);
  EXPECT_TRUE(tarntest::PeerClosedSilently(peer));
  EXPECT_TRUE(Events().established.empty());
  close(peer);
}

}  // namespace
