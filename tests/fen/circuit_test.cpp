// Circuits over a loopback connection: hash-table removal and its errors, the close header, the
// poll's time-out scan (one circuit per poll, reason 3, a 14-byte close packet), what a release
// gives back, and closing on a connection that is closed or gone.
#include <cstring>
#include <string>
#include <vector>

#include "fen/lib/vec.h"
#include "loopback.h"

namespace {

using fentest::VirtualClock;

// The library takes plain function pointers as callbacks, so what they were told is kept in static
// vectors. These outlive a test, which is why SetUp clears them.
struct CircuitEvents {
  static inline std::vector<int32_t> closed_reasons;
  static inline std::vector<fen_circ*> finalized;
  static int32_t Closed(fen_circ*, uint32_t, int32_t reason) {
    closed_reasons.push_back(reason);
    return 0;
  }
  static int32_t Finalize(fen_circ* circ, uint32_t) {
    finalized.push_back(circ);
    return 0;
  }
};

class Circuits : public fentest::FenLoopback {
 protected:
  static constexpr int32_t kTable = 3;
  static constexpr int32_t kCircuits = 4;

  void SetUp() override {
    FenLoopback::SetUp();
    CircuitEvents::closed_reasons.clear();
    CircuitEvents::finalized.clear();
    // Several tests search the log for debug and note lines, so the level is set after the base
    // SetUp.
    fen_log_set_level(1);
    table_ = fen_hashtable_get(kTable);
    ASSERT_NE(table_, nullptr);
    // The table set up below holds a raw pointer into this vector, so it must not be resized
    // during a test. Its four entries match the table's bucket count and the modulus in List.
    buckets_.assign(4, nullptr);
    node_pool_ = init_array(sizeof(fen_hashtable_node), 8, "circnodes");
    circ_pool_ = init_array(sizeof(fen_circ), kCircuits, "circs");
    circ_buf_pool_ = init_array(64, kCircuits, "circbuf");
    *table_ = fen_hashtable{1, 4, buckets_.data(), node_pool_};

    server_ = EchoServer();
    client_ = Client(4, 4096, 60, 16);
    client_->circ_hashtable = kTable;
    client_->circ_pool = circ_pool_;
    client_->circ_count = kCircuits;
    client_->circ_closewatcher = CircuitEvents::Closed;
    client_->circ_finalizer = CircuitEvents::Finalize;
    conn_ = ConnectedTo(client_, fen_tcpcontext_get_listen_port(server_));
    // Set last, once the connection is up, so that the first beat of a test moves the scan to
    // index 1, whatever position it had reached.
    client_->circ_scan = 0;
  }

  void TearDown() override {
    // The table is emptied while buckets_ still exists, because it points into that vector. The
    // base teardown comes last, since it finalises the library.
    for (int32_t pool : {node_pool_, circ_pool_, circ_buf_pool_}) fen_end_array(pool);
    *table_ = fen_hashtable{};
    FenLoopback::TearDown();
  }

  // A circuit of the connection at a pool index, with a buffer and a state buffer, listed in the
  // hash table unless told otherwise; last active now.
  fen_circ* MakeCircuit(int32_t index, uint32_t id, uint16_t port, int32_t timeout, bool listed = true) {
    while (fen_array_used_element(circ_pool_, index) == nullptr) fen_alloc_array_object(circ_pool_);
    // The loop above takes elements until the wanted one is in use, so others can be taken on the
    // way: index 2 after index 0 also takes index 1. Counts from Taken include them.
    auto* circ = static_cast<fen_circ*>(fen_array_element(circ_pool_, index));
    *circ = fen_circ{};
    circ->conn = conn_.rec;
    EXPECT_EQ(fen_buf_init(&circ->buf, circ_buf_pool_), 0);
    circ->circ_id = id;
    circ->circ_port = port;
    // Serials differ by index, so log lines can be matched: index 0 logs as serial 100.
    circ->serial = 100 + static_cast<uint32_t>(index);
    circ->timeout = timeout;
    // Taken from the connection's own pool, so a release shows there as one element fewer.
    circ->state_buf = fen_alloc_array_object(conn_.rec->state_buf_pool);
    circ->last_activity = fen_time_sec();
    circ->in_use = 1;
    if (listed) List(id, port);
    return circ;
  }

  // Appends a node at the end of its bucket's chain.
  fen_hashtable_node* List(uint32_t id, uint32_t port) {
    auto* node = static_cast<fen_hashtable_node*>(fen_alloc_array_object(node_pool_));
    *node = fen_hashtable_node{id, port, nullptr};
    // This must pick the same bucket as the library, or a removal would not find the node. The
    // unsigned sum is read as signed before the remainder, which can therefore be negative and
    // loses its sign on the next line.
    int32_t bucket = static_cast<int32_t>(id + port) % 4;
    fen_hashtable_node** link = &buckets_[static_cast<size_t>(bucket < 0 ? -bucket : bucket)];
    while (*link != nullptr) link = &(*link)->next;
    *link = node;
    return node;
  }

  int32_t Taken(int32_t pool) const { return fen_array_get(pool)->taken; }

  // Shows as hex what waits in the write buffer; with nothing queued the text is empty.
  static std::string Wb(fen_conn* rec) {
    unsigned char* front = nullptr;
    int32_t count = 0;
    fen_buf_peek(&rec->wb, &front, &count);
    return fentest::Hex(front, static_cast<size_t>(count));
  }

  fen_hashtable* table_ = nullptr;
  std::vector<fen_hashtable_node*> buckets_;
  int32_t node_pool_ = -1;
  int32_t circ_pool_ = -1;
  int32_t circ_buf_pool_ = -1;
  tcpcontext* server_ = nullptr;
  tcpcontext* client_ = nullptr;
  conn_t conn_{};
};

TEST_F(Circuits, HashtableRemoveRefusesBadTablesAndMissingNodes) {
  struct Case {
    // The rows run in order on one table. 1:2 falls in the same bucket as both listed nodes (sum
    // 3) yet must not match, so id and port have to be compared separately. The last row repeats a
    // removal that has just succeeded.
    int32_t table;
    uint32_t id;
    uint32_t port;
    int32_t result;
  } cases[] = {
      {64, 1, 2, FEN_EINVAL},                                       // the limit of hash tables
      {-1, 1, 2, FEN_EINVAL},      {kTable + 1, 1, 2, FEN_EINVAL},  // not in use
      {kTable, 1, 2, FEN_ENOCIRC}, {kTable, 2, 1, FEN_OK},         {kTable, 2, 1, FEN_ENOCIRC},
  };
  List(2, 1);
  List(0, 3);  // the same bucket as 1:2 and 2:1
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.table) + " " + std::to_string(c.id) + ":" + std::to_string(c.port));
    // A value that no row expects, so a call that leaves the last error alone fails, even where it
    // succeeds.
    fen_set_last_error(5);
    EXPECT_EQ(fen_hashtable_remove(c.table, c.id, c.port), c.result);
    EXPECT_EQ(fen_get_last_error(), c.result);
  }
  // Only 0:3 is left; the refused calls gave no node back.
  EXPECT_EQ(Taken(node_pool_), 1);
}

TEST_F(Circuits, RemovingFromAChainKeepsTheOthersLinked) {
  fen_hashtable_node* first = List(1, 3);
  fen_hashtable_node* second = List(5, 3);
  fen_hashtable_node* third = List(9, 3);
  // The sums 4, 8 and 12 all give bucket 0. The removals then take the middle node, the head and
  // the last one left, so both kinds of link are rewritten.
  ASSERT_EQ(buckets_[0], first);
  EXPECT_EQ(fen_hashtable_remove(kTable, 5, 3), 0);
  EXPECT_EQ(buckets_[0], first);
  EXPECT_EQ(first->next, third);
  EXPECT_EQ(fen_hashtable_remove(kTable, 1, 3), 0);
  EXPECT_EQ(buckets_[0], third);
  EXPECT_EQ(fen_hashtable_remove(kTable, 9, 3), 0);
  EXPECT_EQ(buckets_[0], nullptr);
  EXPECT_NE(second, nullptr);

  // (id + port) as a signed number: 0xFFFFFFFF + 0 is -1, bucket 1.
  List(0xFFFFFFFF, 0);
  EXPECT_NE(buckets_[1], nullptr);
  EXPECT_EQ(fen_hashtable_remove(kTable, 0xFFFFFFFF, 0), 0);
  EXPECT_EQ(buckets_[1], nullptr);
  EXPECT_EQ(Taken(node_pool_), 0);
}

TEST_F(Circuits, HeaderIsFourteenBigEndianBytes) {
  unsigned char header[FEN_CIRC_HEADER_SIZE];
  const uint32_t id = 0x01020304;
  // The expected text reads 07750002, then the id 01020304, the port 0506, the packet type 0002
  // and the last argument 0708: 4 + 4 + 2 + 2 + 2 = 14 bytes.
  ASSERT_EQ(vec_make_header(header, &id, 4, 0x0506, FEN_CIRC_PACKET_CLOSE, 0x0708), 0);
  EXPECT_EQ(fentest::Hex(header, sizeof header), "0775000201020304050600020708");
  // An id length of 8 instead of 4 is refused.
  EXPECT_EQ(vec_make_header(header, &id, 8, 1, 2, 0), FEN_EINVAL);
}

TEST_F(Circuits, IdleCircuitIsClosedByThePollWithReasonThreeAndAClosePacket) {
  fen_circ* idle = MakeCircuit(0, 0x0A0B0C0D, 0x1234, 10);
  fen_circ* busy = MakeCircuit(2, 7, 8, 10);
  const int32_t state_taken = Taken(conn_.rec->state_buf_pool);
  // Eleven seconds pass the ten-second time-out of both circuits. The library's time is updated
  // before busy is stamped, so busy counts as active now and only idle is overdue.
  VirtualClock::seconds += 11;
  fen_update_time();
  busy->last_activity = fen_time_sec();

  // One circuit per poll, the scan position moving first: indexes 1, 2, 3, then 0.
  for (int i = 0; i < 3; ++i) {
    Beat();
    EXPECT_TRUE(CircuitEvents::closed_reasons.empty()) << i;
  }
  Beat();
  EXPECT_EQ(CircuitEvents::closed_reasons, std::vector<int32_t>{FEN_CLOSE_TIMEOUT});
  EXPECT_EQ(CircuitEvents::finalized, std::vector<fen_circ*>{idle});
  // Read before another beat can send it: id 0a0b0c0d, port 1234, type 0002 and a final 0000.
  EXPECT_EQ(Wb(conn_.rec), "077500020a0b0c0d123400020000");
  EXPECT_EQ(idle->in_use, 0u);
  EXPECT_EQ(idle->buf.data, nullptr);
  EXPECT_EQ(idle->state_buf, nullptr);
  // One fewer, as busy keeps its state buffer.
  EXPECT_EQ(Taken(conn_.rec->state_buf_pool), state_taken - 1);
  EXPECT_EQ(fen_array_used_element(circ_pool_, 0), nullptr);
  EXPECT_EQ(fen_hashtable_remove(kTable, 0x0A0B0C0D, 0x1234), FEN_ENOCIRC);
  EXPECT_EQ(busy->in_use, 1u);

  const std::string log = LogText();
  for (const char* text :
       {"fen_circ_close: calling finalizer serial: 100\n", "Note:10349: vec: freed state buffer for a circ\n",
        "VEC_DEBUG: SEND: CLOSED(circ_close) len:14\n", "VEC_DEBUG: fen_circ_close_internal: ok\n"}) {
    EXPECT_NE(log.find(text), std::string::npos) << text;
  }
  // This is the report for a circuit with no hash node; idle had one, so it must not appear.
  EXPECT_EQ(log.find("Bug:7106"), std::string::npos);
}

TEST_F(Circuits, ReleaseWithoutAHashNodeIsReportedAndGoesOnButNeverRunsTwice) {
  // Not listed, so the release finds no node to remove.
  fen_circ* circ = MakeCircuit(1, 3, 4, 10, false);
  EXPECT_EQ(fen_circ_get_tcpcontext(circ, circ->serial), client_);
  EXPECT_EQ(fen_circ_close(circ, circ->serial), 0);
  EXPECT_NE(LogText().find("Bug:7106 vecsv: fen_circ_close fail\n"), std::string::npos);
  EXPECT_EQ(Taken(circ_pool_), 1);  // element 0, taken on the way to index 1
  EXPECT_EQ(CircuitEvents::finalized.size(), 1u);
  // The serial is unchanged, so it is the circuit's state that refuses the second close, and the
  // finalizer count stays at one.
  EXPECT_EQ(fen_circ_close(circ, circ->serial), FEN_ESTATE);
  EXPECT_EQ(CircuitEvents::finalized.size(), 1u);
  // Unlike the poll's time-out, this close neither tells the closewatcher nor queues a packet.
  EXPECT_TRUE(CircuitEvents::closed_reasons.empty());
  EXPECT_EQ(Wb(conn_.rec), "");
}

TEST_F(Circuits, ClosingOverAClosedOrReleasedConnection) {
  fen_circ* first = MakeCircuit(0, 1, 1, 10);
  fen_circ* second = MakeCircuit(1, 2, 2, 10);
  // The record is still valid here, but takes no more writes. The first circuit's packet therefore
  // fails, while its release must still go through.
  fen_conn_close(conn_.rec, conn_.serial);
  fen_circ_close_internal(first, first->serial, 1, 1, 5);
  EXPECT_NE(LogText().find("VEC_DEBUG: cannot send CLOSED(circ_close) to len:14\n"), std::string::npos);
  EXPECT_EQ(first->in_use, 0u);

  // The virtual clock stands still during these beats, so second cannot time out before it is
  // closed by hand.
  ASSERT_TRUE(PumpUntil([&] { return !fen_conn_is_valid(conn_.rec, conn_.serial); }));
  fen_circ_close_internal(second, second->serial, 1, 1, 5);
  EXPECT_EQ(second->in_use, 0u);
  const std::string log = LogText();
  // One send line is expected, from the attempt for first; a further one would mean that second
  // tried to send on the released record.
  const size_t first_send = log.find("VEC_DEBUG: SEND:");
  EXPECT_NE(first_send, std::string::npos);
  EXPECT_EQ(log.find("VEC_DEBUG: SEND:", first_send + 1), std::string::npos) << "nothing sent once released";
  // The last argument of each close reaches the closewatcher, even with the connection gone.
  EXPECT_EQ(CircuitEvents::closed_reasons, (std::vector<int32_t>{5, 5}));
  EXPECT_EQ(Taken(circ_pool_), 0);
}

}  // namespace
