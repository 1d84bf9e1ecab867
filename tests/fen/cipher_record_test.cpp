// The Blowfish and Rijndael coders on one connection record: record layout and padding checked
// against OpenSSL, chunking at the record limits and at the buffers, records split across reads,
// the header errors, waiting for room, and the cipher state built once per direction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cipher_coder_end.h"
#include "fen_fixture.h"

namespace {

using ciphertest::Bytes;
using ciphertest::Cipher;
using ciphertest::CoderEnd;
using ciphertest::Key56;
using ciphertest::Pattern;

class CipherRecord : public fentest::FenTest {};

// Takes front by value, so the operands stay unchanged and the copy becomes the result.
Bytes operator+(Bytes front, const Bytes& back) {
  front.insert(front.end(), back.begin(), back.end());
  return front;
}

// Two big-endian words, padded length first: Header(24, 16) is 00 00 00 18 00 00 00 10.
Bytes Header(uint32_t padded, uint32_t plain) {
  Bytes header;
  ciphertest::PutU32(&header, padded);
  ciphertest::PutU32(&header, plain);
  return header;
}

// Padding always adds at least one byte, so whole blocks gain a full extra one: 16 / 8 * 8 + 8 =
// 24, and with the 8 header bytes 32. Encode returns the bytes put into ewb, header included,
// while Decode returns plain bytes only.
TEST_F(CipherRecord, BlowfishSixteenPlainBytesMakeOneRecordOfTwentyFour) {
  CoderEnd sender(Cipher::kBlowfish, 4096, Key56(), 16);
  CoderEnd receiver(Cipher::kBlowfish, 4096, Key56(), 16);
  const Bytes plain = Pattern(16);
  sender.Write(plain);
  EXPECT_EQ(sender.Encode(), 32);
  EXPECT_EQ(fen_buf_len(&sender.rec()->wb), 0);
  const Bytes record = sender.TakeSent();
  EXPECT_EQ(record, ciphertest::SealRecord(Cipher::kBlowfish, Key56(), 16, plain));
  EXPECT_EQ(Bytes(record.begin(), record.begin() + 8), Header(24, 16));

  receiver.Arrive(record);
  EXPECT_EQ(receiver.Decode(), 16);
  EXPECT_EQ(receiver.TakeDelivered(), plain);
  EXPECT_EQ(fen_buf_len(&receiver.rec()->erb), 0);
}

TEST_F(CipherRecord, RijndaelRecordIsAes128OfTheMappedKey) {
  CoderEnd sender(Cipher::kRijndael, 4096, Key56(), 16);
  const Bytes plain = Pattern(20, 3);
  sender.Write(plain);
  // 20 / 16 * 16 + 16 = 32 padded bytes, plus the header.
  EXPECT_EQ(sender.Encode(), 40);
  const Bytes record = sender.TakeSent();
  EXPECT_EQ(record, ciphertest::SealRecord(Cipher::kRijndael, Key56(), 16, plain));
  EXPECT_EQ(Bytes(record.begin(), record.begin() + 8), Header(32, 20));

  CoderEnd receiver(Cipher::kRijndael, 4096, Key56(), 16);
  // Fed with a record sealed by OpenSSL, not with the sender's, so an error shared by encoder and
  // decoder could not cancel out.
  receiver.Arrive(ciphertest::SealRecord(Cipher::kRijndael, Key56(), 16, plain));
  EXPECT_EQ(receiver.Decode(), 20);
  EXPECT_EQ(receiver.TakeDelivered(), plain);
}

// (plain bytes, padded length) of each record an encoder makes from what wb holds.
TEST_F(CipherRecord, ChunksFollowTheRecordLimitsAndFitAnEmptyEwb) {
  // With 32752 plain bytes Blowfish pads to 32760 and the 8 left become 16; Rijndael turns 8168
  // into 8176 and the 32 left into 48. For the 64-byte buffers ewb has 72 bytes: 64 plain ones
  // would need 72 + 8 = 80, but 63 pad to 64 and fill it exactly.
  struct Case {
    Cipher cipher;
    int32_t buffer;
    size_t written;
    std::vector<std::pair<uint32_t, uint32_t>> records;
  } cases[] = {
      {Cipher::kBlowfish, 32760, 32760, {{32752, 32760}, {8, 16}}},
      {Cipher::kRijndael, 8200, 8200, {{8168, 8176}, {32, 48}}},
      // A full wb whose length is a whole number of blocks: one byte fewer keeps the record in ewb.
      {Cipher::kBlowfish, 64, 64, {{63, 64}, {1, 8}}},
      {Cipher::kRijndael, 64, 64, {{63, 64}, {1, 16}}},
      {Cipher::kBlowfish, 4096, 7, {{7, 8}}},
      {Cipher::kRijndael, 4096, 16, {{16, 32}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.buffer) + " " + std::to_string(c.written));
    CoderEnd sender(c.cipher, c.buffer, Key56(), 16);
    CoderEnd receiver(c.cipher, c.buffer, Key56(), 16);
    const Bytes plain = Pattern(c.written);
    sender.Write(plain);
    Bytes delivered;
    for (const auto& [length, padded] : c.records) {
      ASSERT_EQ(sender.Encode(), static_cast<int32_t>(padded + 8));
      // Emptied before the next Encode, as the expected chunks assume a whole free ewb.
      Bytes record = sender.TakeSent();
      ASSERT_EQ(Bytes(record.begin(), record.begin() + 8), Header(padded, length));
      receiver.Arrive(record);
      ASSERT_EQ(receiver.Decode(), static_cast<int32_t>(length));
      Bytes part = receiver.TakeDelivered();
      delivered.insert(delivered.end(), part.begin(), part.end());
    }
    EXPECT_EQ(fen_buf_len(&sender.rec()->wb), 0);
    // With nothing in wb the encoder returns 0 and writes no padding-only record.
    EXPECT_EQ(sender.Encode(), 0);
    EXPECT_EQ(fen_buf_len(&sender.rec()->ewb), 0);
    EXPECT_EQ(delivered, plain);
  }
}

TEST_F(CipherRecord, RecordsSplitAcrossReadsWaitThenDecode) {
  for (Cipher cipher : {Cipher::kBlowfish, Cipher::kRijndael}) {
    CoderEnd receiver(cipher, 4096, Key56(), 32);
    const Bytes first = Pattern(100, 1);
    const Bytes second = Pattern(5, 2);
    // The length matters only to the Blowfish schedule; for Rijndael the reference always maps the
    // first 16 key bytes. The receiver's 32 must therefore still open these records.
    Bytes stream = ciphertest::SealRecord(cipher, Key56(), cipher == Cipher::kBlowfish ? 32 : 16, first);
    const Bytes tail = ciphertest::SealRecord(cipher, Key56(), cipher == Cipher::kBlowfish ? 32 : 16, second);
    stream.insert(stream.end(), tail.begin(), tail.end());
    const size_t first_size = stream.size() - tail.size();
    Bytes delivered;
    // One byte per pass, so each possible split point is tried, inside the headers as well as
    // inside the bodies.
    for (size_t i = 0; i < stream.size(); ++i) {
      receiver.Arrive(Bytes{stream[i]});
      const int32_t result = receiver.Decode();
      if (i + 1 == first_size) {
        ASSERT_EQ(result, 100);
      } else if (i + 1 == stream.size()) {
        ASSERT_EQ(result, 5);
      } else {
        ASSERT_EQ(result, 0) << i;
        // Nothing is consumed until a record is whole, and then all of it at once. With Blowfish
        // the first record takes 104 + 8 = 112 bytes, so at i = 112 erb holds just the first byte
        // of the second.
        ASSERT_EQ(fen_buf_len(&receiver.rec()->erb), static_cast<int32_t>(i < first_size ? i + 1 : i + 1 - first_size));
      }
      Bytes part = receiver.TakeDelivered();
      delivered.insert(delivered.end(), part.begin(), part.end());
    }
    Bytes expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(delivered, expected);
  }
}

TEST_F(CipherRecord, BadHeadersFailWithTheirCodesAndConsumeNothing) {
  // The order of the checks shows in the results. A negative or too large padded length fails on
  // the header alone, since waiting could never complete such a record. The block and plain length
  // checks wait for the whole record: 12 padded bytes give 0 while the body is missing and
  // FEN_EPADBLOCK once it is there.
  struct Case {
    const char* what;
    Cipher cipher;
    Bytes bytes;
    int32_t result;
  } cases[] = {
      {"padded length negative", Cipher::kBlowfish, Header(0x80000000u, 0), FEN_EPADNEG},
      {"above the Blowfish limit, before the record is whole", Cipher::kBlowfish, Header(32761, 0), FEN_ENOROOM},
      {"above the Rijndael limit", Cipher::kRijndael, Header(8185, 0), FEN_ENOROOM},
      {"beyond what erb can ever hold", Cipher::kBlowfish, Header(4096, 16), FEN_ENOROOM},
      {"not whole blocks, record incomplete", Cipher::kBlowfish, Header(12, 4), 0},
      {"not whole blocks", Cipher::kBlowfish, Header(12, 4) + Pattern(12), FEN_EPADBLOCK},
      {"not whole Rijndael blocks", Cipher::kRijndael, Header(24, 4) + Pattern(24), FEN_EPADBLOCK},
      {"plain length above the padded one", Cipher::kBlowfish, Header(8, 9) + Pattern(8), FEN_ELENGTH},
      {"plain length negative", Cipher::kRijndael, Header(16, 0xFFFFFFFFu) + Pattern(16), FEN_ELENGTH},
      {"header incomplete", Cipher::kBlowfish, Bytes{0, 0, 0, 8, 0, 0, 0}, 0},
  };
  fen_log_set_level(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // erb has 1024 + 8 = 1032 bytes, so a record of 4096 could never become whole.
    CoderEnd receiver(c.cipher, 1024, Key56(), 16);
    receiver.Arrive(c.bytes);
    // A marker that matches none of the expected codes, so the check below cannot pass on an error
    // left by the previous case.
    fen_set_last_error(7);
    EXPECT_EQ(receiver.Decode(), c.result);
    if (c.result < 0) {
      EXPECT_EQ(fen_get_last_error(), c.result);
    }
    EXPECT_EQ(CoderEnd::Held(&receiver.rec()->erb), c.bytes);
    EXPECT_EQ(fen_buf_len(&receiver.rec()->rb), 0);
    // The cipher state is built only after the header has passed, so a bad or incomplete one
    // leaves the decoder unready, and the log has no init note either.
    EXPECT_EQ(receiver.rec()->decoder_ready, 0u);
  }
  EXPECT_EQ(LogText().find("init blowfish decoder"), std::string::npos);
}

// rb has 64 - 50 = 14 bytes free and the record carries 16. The decoder does not deliver a part;
// it leaves the record in erb, and once rb is drained a further call decodes it without new input.
TEST_F(CipherRecord, RecordLongerThanTheFreeRoomOfRbWaitsUnconsumed) {
  CoderEnd receiver(Cipher::kBlowfish, 64, Key56(), 16);
  receiver.FillPlainReceive(Pattern(50));
  const Bytes plain = Pattern(16, 9);
  const Bytes record = ciphertest::SealRecord(Cipher::kBlowfish, Key56(), 16, plain);
  receiver.Arrive(record);
  EXPECT_EQ(receiver.Decode(), 0);
  EXPECT_EQ(CoderEnd::Held(&receiver.rec()->erb), record);
  receiver.TakeDelivered();
  EXPECT_EQ(receiver.Decode(), 16);
  EXPECT_EQ(receiver.TakeDelivered(), plain);
}

TEST_F(CipherRecord, EmptyRecordIsConsumedAndDeliversNothing) {
  CoderEnd receiver(Cipher::kBlowfish, 64, Key56(), 16);
  receiver.Arrive(ciphertest::SealRecord(Cipher::kBlowfish, Key56(), 16, {}));
  // No plain bytes still pad to one block: 8 + 8 header bytes.
  EXPECT_EQ(fen_buf_len(&receiver.rec()->erb), 16);
  // 0 is also the answer while waiting, so only the emptied erb shows that the record was taken.
  EXPECT_EQ(receiver.Decode(), 0);
  EXPECT_EQ(fen_buf_len(&receiver.rec()->erb), 0);
  EXPECT_EQ(fen_buf_len(&receiver.rec()->rb), 0);
}

TEST_F(CipherRecord, EncoderWaitsForRoomInEwbAndTakesNothing) {
  CoderEnd sender(Cipher::kRijndael, 128, Key56(), 16);
  ASSERT_EQ(fen_buf_push(&sender.rec()->ewb, Pattern(100).data(), 100), 100);
  sender.Write(Pattern(20));
  EXPECT_EQ(sender.Encode(), 0);  // needs 32 + 8, has 36
  EXPECT_EQ(fen_buf_len(&sender.rec()->wb), 20);
  EXPECT_EQ(fen_buf_len(&sender.rec()->ewb), 100);
  // Leaves 96 of 136 bytes held, which makes exactly the 40 needed. Four of them lie in front of
  // the held bytes, so the append has to compact first.
  fen_buf_shift(&sender.rec()->ewb, nullptr, 4);
  EXPECT_EQ(sender.Encode(), 40);
  EXPECT_EQ(fen_buf_len(&sender.rec()->wb), 0);
}

TEST_F(CipherRecord, SendBufferSmallerThanABlockCarriesNoRecord) {
  CoderEnd sender(Cipher::kRijndael, 12, Key56(), 16);
  sender.Write(Pattern(12));
  // ewb has 12 + 8 = 20 bytes, and after the header 12 are left, less than one block. Even an
  // empty ewb could never take a record, so this is an error and not the 0 that means wait.
  EXPECT_EQ(sender.Encode(), FEN_ENOROOM);
  EXPECT_EQ(fen_buf_len(&sender.rec()->wb), 12);
  EXPECT_EQ(fen_buf_len(&sender.rec()->ewb), 0);
}

TEST_F(CipherRecord, EachDirectionBuildsItsStateOnceFromItsOwnKey) {
  fen_log_set_level(1);
  for (Cipher cipher : {Cipher::kBlowfish, Cipher::kRijndael}) {
    CoderEnd end(cipher, 4096, Key56(), 16);
    const Bytes send_key = Pattern(16, 11);
    // The constructor put the same key in both directions; a different send key shows whether each
    // coder reads its own.
    std::memcpy(end.rec()->send_key, send_key.data(), send_key.size());
    const Bytes plain = Pattern(30);

    end.Write(plain);
    ASSERT_GT(end.Encode(), 0);
    EXPECT_EQ(end.TakeSent(), ciphertest::SealRecord(cipher, send_key, 16, plain));
    end.Arrive(ciphertest::SealRecord(cipher, Key56(), 16, plain));
    ASSERT_EQ(end.Decode(), 30);
    EXPECT_EQ(end.TakeDelivered(), plain);
    EXPECT_EQ(end.rec()->encoder_ready, 1u);
    EXPECT_EQ(end.rec()->decoder_ready, 1u);

    // The keys are read at the first record only.
    std::memset(end.rec()->send_key, 0, sizeof end.rec()->send_key);
    // With both keys wiped, the second round can match the same sealed records only if the state
    // from the first is still in use.
    std::memset(end.rec()->recv_key, 0, sizeof end.rec()->recv_key);
    end.Write(plain);
    ASSERT_GT(end.Encode(), 0);
    EXPECT_EQ(end.TakeSent(), ciphertest::SealRecord(cipher, send_key, 16, plain));
    end.Arrive(ciphertest::SealRecord(cipher, Key56(), 16, plain));
    ASSERT_EQ(end.Decode(), 30);
    EXPECT_EQ(end.TakeDelivered(), plain);
  }
  const std::string log = LogText();
  for (const char* text :
       {"Note:10010 init blowfish decoder on fd:-1\n", "Note:10011 init blowfish encoder on fd:-1\n",
        "Note:10012 init rijindael decoder on fd:-1\n", "Note:10013 init rijndael encoder on fd:-1\n"}) {
    // Each note must appear exactly once although both directions ran twice. The descriptor is -1
    // because these connection records have no socket.
    const size_t at = log.find(text);
    EXPECT_NE(at, std::string::npos) << text;
    // If the text was missing, at + 1 wraps to 0 and this search finds nothing either, so only the
    // check above reports it.
    EXPECT_EQ(log.find(text, at + 1), std::string::npos) << text;
  }
}

TEST_F(CipherRecord, RijndaelRunsAes128FromTheFirstSixteenKeyBytesWhateverTheKeyLength) {
  for (int32_t key_length : {24, 32}) {
    CoderEnd sender(Cipher::kRijndael, 4096, Key56(), key_length);
    Bytes other_tail = Key56();
    // Flips each bit after the sixteenth byte, so the two ends agree on nothing but the first 16
    // key bytes.
    for (size_t i = 16; i < other_tail.size(); ++i) other_tail[i] ^= 0xff;
    CoderEnd receiver(Cipher::kRijndael, 4096, other_tail, 16);
    const Bytes plain = Pattern(40);
    sender.Write(plain);
    // 40 / 16 * 16 + 16 = 48, plus the 8 header bytes.
    ASSERT_EQ(sender.Encode(), 56);
    // Building the state rewrites the connection's key length from 24 or 32 to 16.
    EXPECT_EQ(sender.rec()->key_len, 16);
    receiver.Arrive(sender.TakeSent());
    ASSERT_EQ(receiver.Decode(), 40);
    EXPECT_EQ(receiver.TakeDelivered(), plain);
  }
}

// No Rijndael state can be made from a key length of 8. The record itself is well formed, so the
// failure comes from the state and not from the header checks.
TEST_F(CipherRecord, RijndaelStateThatCannotBeMadeIsACipherFailure) {
  CoderEnd end(Cipher::kRijndael, 4096, Key56(), 8);
  const Bytes record = ciphertest::SealRecord(Cipher::kRijndael, Key56(), 16, Pattern(10));
  end.Arrive(record);
  EXPECT_EQ(end.Decode(), FEN_ECIPHER);
  EXPECT_EQ(fen_get_last_error(), FEN_ECIPHER);
  EXPECT_EQ(end.rec()->decoder_ready, 0u);
  // The failure leaves the input where it was, in erb here and in wb below, and no ready flag is
  // set.
  EXPECT_EQ(CoderEnd::Held(&end.rec()->erb), record);
  end.Write(Pattern(10));
  EXPECT_EQ(end.Encode(), FEN_ECIPHER);
  EXPECT_EQ(end.rec()->encoder_ready, 0u);
  EXPECT_EQ(fen_buf_len(&end.rec()->wb), 10);
  EXPECT_EQ(fen_buf_len(&end.rec()->ewb), 0);
}

}  // namespace
