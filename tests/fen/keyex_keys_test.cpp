// Key derivation of the exchange: keys from the secret's text (a short secret leaves zeros, never a
// former connection's bytes), the key-setting counters, and the private-exponent generator.
#include <cstring>
#include <memory>
#include <string>

#include "fen/lib/keyex.h"
#include "fen_fixture.h"

namespace {

// Checks the key derivation and the exponent generator by direct calls, without any connection: a
// hand-made fen_conn gets a key length and a hexadecimal secret, and its two key arrays are read
// back.
class KeyexKeys : public fentest::FenTest {};

TEST_F(KeyexKeys, KeysAreTheSecretsFirstBytesAndZeroBeyondIt) {
  tcpcontext* ctx = Track(fen_tcpcontext_create(0, nullptr, 0, 1, 64, 64, 60, 0x1, 8, 1, 0, 0));
  ASSERT_NE(ctx, nullptr);
  // The connection needs a real context, because setting keys also counts in that context's
  // statistics.
  auto rec = std::make_unique<fen_conn>();
  rec->ctx = ctx;
  // A secret longer than the key is cut: 4 bytes of "0A1B2C3D4E5F" are 0a1b2c3d. An odd last digit
  // fills the high half of its byte, so "ABC" gives ab c0, yet a lone digit gives only zeros. A
  // leading "0x" is skipped.
  struct Case {
    int32_t key_len;
    const char* secret;
    std::string key;
  } cases[] = {
      {4, "0A1B2C3D4E5F", "0a1b2c3d"},
      {8, "0A1B2C3D4E5F", "0a1b2c3d4e5f0000"},
      {8, "ABC", "abc0000000000000"},
      {8, "7", "0000000000000000"},
      {16, "0x1234", "12340000000000000000000000000000"},
  };
  const uint64_t before = fen_stat_get()->key_settings;
  uint64_t settings = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.secret);
    // The fill plays a former connection's key; a byte left unwritten would show up as ee.
    std::memset(rec->send_key, 0xEE, sizeof rec->send_key);
    std::memset(rec->recv_key, 0xEE, sizeof rec->recv_key);
    rec->key_len = c.key_len;
    // A stale error is planted so that the 0 below proves the call resets it.
    fen_set_last_error(-6);
    fen_conn_set_keys_from_hex(rec.get(), c.secret);
    ++settings;
    EXPECT_EQ(fen_get_last_error(), 0);
    EXPECT_EQ(fentest::Hex(rec->send_key, c.key.size() / 2), c.key);
    EXPECT_EQ(fentest::Hex(rec->recv_key, c.key.size() / 2), c.key);
    EXPECT_EQ(fentest::Hex(rec->send_key, FEN_KEYEX_KEY_SIZE), c.key + std::string(128 - c.key.size(), '0'));
  }
  // The process-wide counter may hold earlier tests' counts, so only its growth is compared; the
  // new context starts at zero.
  EXPECT_EQ(fen_stat_get()->key_settings - before, settings);
  EXPECT_EQ(ctx->stat.key_settings, settings);
}

TEST_F(KeyexKeys, PrivateExponentIsFortyDigitsAndASmallTextIsWarnedAbout) {
  fen_log_set_level(1);
  char text[64];
  ASSERT_EQ(fen_sha1_keygen(text, 64), 0);
  EXPECT_EQ(std::strlen(text), 40u);
  EXPECT_EQ(text[strspn(text, "0123456789abcdef")], '\0');
  EXPECT_EQ(LogText().find("Warning:4220"), std::string::npos);
  // Room for 20 leaves 19 digits and the terminator, and the call still succeeds.
  ASSERT_EQ(fen_sha1_keygen(text, 20), 0);
  EXPECT_EQ(std::strlen(text), 19u);
  EXPECT_NE(LogText().find("Warning:4220 SHA-1 keygen output buffer is smaller than 40byte. It usually needs 40 byte. "
                           "len:20\n"),
            std::string::npos);
}

}  // namespace
