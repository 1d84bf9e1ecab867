// Start-up, limits, finalisation and the log texts of both.
#include "fen/lib/task.h"
#include "fen/lib/vec.h"
#include "fen_fixture.h"

namespace {

using fentest::FenTest;

// Starts and finalises the library by hand, because the fixture tells its base not to. Each test
// picks limits or provokes a failure, looks at the pools, codes and log texts that follow, and
// finalises before it starts again. The limits in force outlast a finalisation, and one test
// builds on that. Where memory must fail, a counting allocator is hooked in for the start alone
// and taken out before finalising.
class FenStartup : public FenTest {
 protected:
  bool StartLibrary() override { return false; }
  // Takes a copy, so the caller's limits cannot be changed by the start.
  static int32_t Start(fen_limit limits) { return fen_initialize_limited(&limits); }
  // The values are given by position and must follow the order of fen_limit. The fourth, 64, is
  // the number of hash tables, so index 63 is the last one.
  static fen_limit Defaults() { return {16, 16, 1000, 64, 256, 8192, 8192}; }
};

TEST_F(FenStartup, UnsetFieldsKeepTheLimitsInForce) {
  fen_limit given = Defaults();
  given.max_conns = 7;
  ASSERT_EQ(Start(given), 0);
  ASSERT_EQ(fen_finalize(), 0);
  fen_limit cleared;
  fen_limit_clear(&cleared);
  // Unset is all ones and not 0, because 0 is a real limit meaning "make none".
  EXPECT_EQ(cleared.work_buf2_size, 0xFFFFFFFFu);
  // The first start's 7 connections must still hold, although the library was finalised in
  // between.
  ASSERT_EQ(fen_initialize_limited(&cleared), 0);
  EXPECT_EQ(fen_library_limits().max_conns, 7u);
  EXPECT_EQ(fen_library_limits().max_tcpcontexts, 16u);
  // 7 connections, 16 contexts and 8 more make 31.
  EXPECT_EQ(fen_socket_count_hint(), 7 + 16 + 8);
  EXPECT_EQ(fen_array_get(fen_conn_pool())->count, 7);
  EXPECT_EQ(fen_finalize(), 0);
}

TEST_F(FenStartup, FewerThanEightPoolsBecomeEight) {
  fen_limit given = Defaults();
  given.max_pools = 3;
  ASSERT_EQ(Start(given), 0);
  EXPECT_EQ(fen_library_limits().max_pools, 8u);
  // The library's own three pools and five more fill the table.
  std::vector<int32_t> extra;
  for (int i = 0; i < 5; ++i) extra.push_back(init_array(4, 1, "extra"));
  for (int32_t pool : extra) EXPECT_GE(pool, 0);
  EXPECT_EQ(init_array(4, 1, "one too many"), FEN_ENOROOM);
  for (int32_t pool : extra) fen_end_array(pool);
  fen_finalize();
}

TEST_F(FenStartup, InstallerLimitsMakeNoTaskWorldPoolAndNoHashTables) {
  // The zeros switch off task worlds and hash tables, while the unset fields leave their limits
  // alone.
  ASSERT_EQ(Start({1, 0, 1, 0, FEN_LIMIT_UNSET, FEN_LIMIT_UNSET, FEN_LIMIT_UNSET}), 0);
  EXPECT_EQ(fen_taskworld_pool(), -1);
  EXPECT_EQ(fen_hashtable_get(0), nullptr);
  EXPECT_EQ(fen_array_get(fen_tcpcontext_pool())->count, 1);
  uint32_t before = fen_heartbeat_count();
  // A heartbeat must run and be counted although there is no task world pool to walk.
  fen_heartbeat();
  EXPECT_EQ(fen_heartbeat_count(), before + 1);
  fen_finalize();

  ASSERT_EQ(Start(Defaults()), 0);
  EXPECT_GE(fen_taskworld_pool(), 0);
  ASSERT_NE(fen_hashtable_get(63), nullptr);
  EXPECT_EQ(fen_hashtable_get(64), nullptr);
  fen_finalize();
}

TEST_F(FenStartup, WithoutAConnectionPoolConnAllocAnswers36) {
  fen_limit given = Defaults();
  // The start still succeeds; the lack shows when a connection is asked for.
  given.max_conns = 0;
  ASSERT_EQ(Start(given), 0);
  EXPECT_EQ(conn_alloc(), nullptr);
  EXPECT_EQ(fen_get_last_error(), FEN_ENOCONNPOOL);
  fen_finalize();
}

TEST_F(FenStartup, VersionWritesOnlyTheOutsGiven) {
  int32_t major = -1;
  // A null output is skipped, so callers can ask for one number alone.
  fen_get_version(&major, nullptr, nullptr);
  EXPECT_EQ(major, 0);
  int32_t minor = -1, patch = -1;
  fen_get_version(nullptr, &minor, &patch);
  EXPECT_EQ(minor, 4);
  EXPECT_EQ(patch, 137);
}

TEST_F(FenStartup, OsLayerStartFailureIsLoggedStartUpGoesOnAndSocketsFail) {
  fen_os_fail_startup(1);
  ASSERT_EQ(Start(Defaults()), 0);
  fen_finalize();
  // Compared as a whole: start-up and finalising add nothing to the one failure text.
  EXPECT_EQ(LogText(), "Fatal:1000 cannot initialize winsock\n");

  // The failure was asked for once, yet sockets are refused after this second start too.
  ASSERT_EQ(Start(Defaults()), 0);
  // A client context opens no socket until it connects, so it can be created here. The server
  // context below needs one at once and is refused.
  tcpcontext* client = fen_tcpcontext_create(0, nullptr, 0, 1, 1024, 1024, 60, 0, 0, 1, 0, 0);
  ASSERT_NE(client, nullptr);
  conn_t handle = fen_tcpcontext_connect(client, "127.0.0.1", 9);
  EXPECT_EQ(handle.rec, nullptr);
  EXPECT_EQ(fen_get_last_error(), FEN_ESOCKET);
  EXPECT_EQ(fen_tcpcontext_create(1, "127.0.0.1", 0, 1, 1024, 1024, 60, 0, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(fen_get_last_error(), FEN_ESOCKET);
  EXPECT_NE(LogText().find("Fatal:1204 socket() fail addr:127.0.0.1 port:0 os_err:"), std::string::npos);
  fen_tcpcontext_cleanup(client);
  fen_finalize();
}

TEST_F(FenStartup, FinalizedNoteIsVerboseOnly) {
  ASSERT_EQ(Start(Defaults()), 0);
  EXPECT_EQ(fen_finalize(), 0);
  EXPECT_EQ(LogText(), "");
  fen_log_set_level(1);
  ASSERT_EQ(Start(Defaults()), 0);
  EXPECT_EQ(fen_finalize(), 0);
  EXPECT_NE(LogText().find("Note:10400: fen: finalized\n"), std::string::npos);
}

TEST_F(FenStartup, LevelBelowZeroWritesNothing) {
  // Below zero even the Fatal text of the failed start is held back.
  fen_log_set_level(-1);
  fen_os_fail_startup(1);
  ASSERT_EQ(Start(Defaults()), 0);
  fen_finalize();
  EXPECT_EQ(LogText(), "");
}

// The allocator fails from the n-th call on.
struct FailFrom {
  static inline int calls = 0;
  static inline int first_failing = 0;
  // Counts from 1 and keeps failing once the number is reached, so nothing later in the same start
  // can succeed.
  static void* Allocate(size_t bytes) { return ++calls >= first_failing ? nullptr : std::malloc(bytes); }
};

TEST_F(FenStartup, EveryFailedStepOfStartUpReturnsItsCode) {
  // Work buffers 1 and 2, the pool table, then the three blocks of each of the three pools.
  struct Case {
    // Three blocks come first, then three for each of three pools, so 4, 7 and 10 are the first
    // block of each pool and 13 the first one after them.
    int first_failing;
    int32_t code;
  } cases[] = {{1, FEN_ENOMEM}, {2, FEN_ENOMEM}, {3, FEN_ENOMEM}, {4, FEN_EPOOL}, {7, FEN_EPOOL}, {10, FEN_EPOOL},
               {13, FEN_ENOMEM}};
  for (const Case& c : cases) {
    FailFrom::calls = 0;
    FailFrom::first_failing = c.first_failing;
    fen_set_alloc_hooks(FailFrom::Allocate, nullptr, nullptr);
    EXPECT_EQ(Start(Defaults()), c.code) << c.first_failing;
    fen_set_alloc_hooks(nullptr, nullptr, nullptr);
    // Finalising must also cope with a start that stopped half-way, since the next case starts
    // again.
    fen_finalize();
  }
  // A normal start at the end shows that the failed ones left nothing in its way.
  ASSERT_EQ(Start(Defaults()), 0);
  fen_finalize();
}

}  // namespace
