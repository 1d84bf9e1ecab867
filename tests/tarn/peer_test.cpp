// Both suites against an independent peer in Python (its own big integers, python3-cryptography's
// AES), with Tarn as the client and as the server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "peer_process.h"
#include "suite_fixture.h"

namespace {

using tarntest::Events;
using tarntest::PeerProcess;
using tarntest::PollUntil;

// The suite pointer configures the Tarn side and suite_number tells the script the same choice, so
// the two must agree in each row.
struct PeerCase {
  const char* name;
  const tarn_suite* suite;
  int suite_number;
  uint32_t key_length;
};

// Key lengths are in bytes: 16, 24 and 32 stand for AES-128, AES-192 and AES-256.
const PeerCase kCases[] = {
    {"suite1-aes128", &tarn_suite_dh_aes, 1, 16},
    {"suite1-aes256", &tarn_suite_dh_aes, 1, 32},
    {"suite2-aes128", &tarn_suite_dh_aes_iv, 2, 16},
    {"suite2-aes192", &tarn_suite_dh_aes_iv, 2, 24},
};

// Lengths 1, 15, 16 and 17 lie around the 16-byte AES block, the repeated text sends equal
// plaintexts in a row, and 3000 bytes span many blocks.
std::vector<std::string> Messages() {
  std::vector<std::string> out = {"x", "fifteen bytes!!", "sixteen bytes!!!", "seventeen bytes!!", "same", "same"};
  out.push_back(std::string(3000, 'k'));
  return out;
}

// Joins the hex forms with commas and no spaces, so "1" and "22" become "31,3232" and fit in one
// argument.
std::string HexList(const std::vector<std::string>& messages) {
  std::string out;
  for (const std::string& m : messages) out += (out.empty() ? "" : ",") + tarntest::Hex(m);
  return out;
}

class PeerTest : public tarntest::SuiteLinkTest {};

TEST_F(PeerTest, TarnClientAgainstThePythonServer) {
  for (const PeerCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // The framework has already called SetUp for this test, so each case first tears down and then
    // sets up again to get a fresh fixture.
    TearDown();
    SetUp();
    const std::vector<std::string> messages = Messages();
    PeerProcess peer("tarn_peer.py", {"server", "--suite", std::to_string(c.suite_number), "--key-length",
                                      std::to_string(c.key_length), "--p", tarntest::Hex(tarntest::Prime1024()),
                                      "--expect", std::to_string(messages.size())});
    ASSERT_TRUE(peer.started());
    // The first line of the script's output is the port to connect to; it is empty when the script
    // ended or timed out without a full line.
    const std::string port = peer.ReadLine();
    ASSERT_FALSE(port.empty());
    StartClient(c.suite, c.key_length, static_cast<uint16_t>(std::stoi(port)));
    ASSERT_TRUE(PollUntil([&] { return ClientReady(); }, 10000));
    ExpectEchoes(messages);
    tarn_context_destroy(client_context_);
    EXPECT_EQ(peer.Wait(), 0);
  }
}

TEST_F(PeerTest, PythonClientAgainstTheTarnServer) {
  for (const PeerCase& c : kCases) {
    for (bool joined : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (joined ? " joined" : ""));
      TearDown();
      SetUp();
      StartServer(c.suite, c.key_length, tarntest::Prime1024());
      std::vector<std::string> arguments = {"client", "--suite", std::to_string(c.suite_number), "--key-length",
                                            std::to_string(c.key_length), "--port", std::to_string(server_.port),
                                            "--records", HexList(Messages())};
      if (joined) arguments.push_back("--joined");
      PeerProcess peer("tarn_peer.py", arguments);
      ASSERT_TRUE(peer.started());
      // The server accepts once per second; let seconds pass while the peer runs.
      int status = -1;
      // Each round moves the test clock on by one second and waits up to 200 ms of real time,
      // about 10 seconds in all. Wait gives -1 while the peer still runs, which keeps the loop
      // going.
      for (int i = 0; i < 50 && status < 0; ++i) {
        tarntest::Advance(1);
        status = peer.Wait(200);
      }
      EXPECT_EQ(status, 0);
      EXPECT_EQ(Events().established.size(), 1u);
      // No Tarn client exists in this test, so the recorded events all come from the server: one
      // connection and seven records.
      EXPECT_EQ(Events().records.size(), Messages().size());
    }
  }
}

}  // namespace
