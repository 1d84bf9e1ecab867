// The notification queue's synchronous hand-off and its records.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "worker_support.h"

namespace {

// Spins (yielding) until the condition holds; the other side is a thread that runs at once.
template <class Condition>
void WaitUntil(Condition condition) {
  while (!condition()) std::this_thread::yield();
}

CUpdateNotifyText* TextRecord(DWORD type, DWORD param = 0) { return new CUpdateNotifyText(type, param, nullptr, 0); }

TEST(UpdateNotifyList, AFreshQueueDoesNotBlockAWait) {
  CUpdateNotifyList list;
  EXPECT_TRUE(list.Wait());
  EXPECT_FALSE(list.HasRecords());
}

TEST(UpdateNotifyList, AddAndWaitReturnsOnlyAfterThePageDeletedEveryRecord) {
  CUpdateNotifyList list;
  std::atomic<bool> returned{false};
  std::atomic<BOOL> answer{FALSE};
  std::thread worker([&] {
    answer = list.AddAndWait(TextRecord(UPDATE_NOTIFY_CHECK_STEP));
    returned = true;
  });
  WaitUntil([&] { return list.HasRecords() == TRUE; });
  {
    CUpdateNotifyLock lock;
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetHead()->m_dwType, UPDATE_NOTIFY_CHECK_STEP);
    EXPECT_FALSE(returned.load()) << "the worker waits while its record is queued";
    list.DeleteAll();  // taken again inside the page's hold: the lock is re-entrant
  }
  worker.join();
  EXPECT_TRUE(answer.load());
  EXPECT_FALSE(list.HasRecords());
}

TEST(UpdateNotifyList, DeleteAllOnAnEmptyQueueStillSetsTheEvent) {
  CUpdateNotifyList list;
  ASSERT_TRUE(list.Add(TextRecord(UPDATE_NOTIFY_VERSION_INFO)));
  {
    CUpdateNotifyLock lock;
    CUpdateNotify::Delete(list.RemoveHead());  // empty, event still reset
  }
  std::atomic<bool> released{false};
  std::thread worker([&] {
    list.Wait();
    released = true;
  });
  list.DeleteAll();
  worker.join();
  EXPECT_TRUE(released.load());
}

TEST(UpdateNotifyList, CloseReleasesAWaitingWorkerAndRefusesLaterRecords) {
  CUpdateNotifyList list;
  std::atomic<BOOL> answer{TRUE};
  std::thread worker([&] { answer = list.AddAndWait(TextRecord(UPDATE_NOTIFY_FILE_INFO)); });
  WaitUntil([&] { return list.HasRecords() == TRUE; });
  list.Close();
  worker.join();
  EXPECT_FALSE(answer.load()) << "a closed queue answers nothing";
  EXPECT_FALSE(list.Add(TextRecord(UPDATE_NOTIFY_CHECK_STEP)));
  EXPECT_FALSE(list.HasRecords());
}

TEST(UpdateNotifyRecords, TextIsCutTo259BytesOnACharacterBoundary) {
  struct Case {
    std::string text;
    size_t kept;
  } cases[] = {
      {"", 0},
      {std::string(259, 'a'), 259},
      {std::string(300, 'a'), 259},
      {std::string(257, 'a') + "表", 257},  // 表 is three bytes; two of them fit, so none is kept
      {std::string(256, 'a') + "表", 259},
  };
  for (const Case& c : cases) {
    CUpdateNotifyText record(UPDATE_NOTIFY_ARCHIVE_FILE, 4, c.text.c_str(), 9);
    EXPECT_EQ(std::strlen(record.m_szText), c.kept);
    EXPECT_EQ(std::string(record.m_szText), c.text.substr(0, c.kept));
    EXPECT_EQ(record.m_dwParam, 4u);
    EXPECT_EQ(record.m_dwParam2, 9u);
  }
  CUpdateNotifyText none(UPDATE_NOTIFY_CHECK_STEP, 0, nullptr, 0);
  const char zeros[kUpdateNotifyTextSize] = {};
  EXPECT_EQ(std::memcmp(none.m_szText, zeros, sizeof zeros), 0) << "no text leaves the field all zero";
}

TEST(UpdateNotifyRecords, APairCopiesTheGivenItemsAndClearsAnAbsentOne) {
  CUpdateNotifyItem install;
  std::strcpy(install.m_szText, "C:");
  install.m_qwRequired = 1ull << 33;
  install.m_qwFree = 5;
  CUpdateNotifyPair pair(UPDATE_NOTIFY_DISK_SPACE, &install, nullptr);
  EXPECT_STREQ(pair.m_item1.m_szText, "C:");
  EXPECT_EQ(pair.m_item1.m_qwRequired, 1ull << 33);
  EXPECT_EQ(pair.m_item1.m_qwFree, 5u);
  EXPECT_STREQ(pair.m_item2.m_szText, "");
  EXPECT_EQ(pair.m_item2.m_qwRequired, 0u);
  EXPECT_EQ(pair.m_item2.m_qwFree, 0u);
  // The queue frees every layout by its type.
  CUpdateNotifyList list;
  list.Add(new CUpdateNotifyPair(UPDATE_NOTIFY_DISK_SPACE, &install, &install));
  list.Add(new CUpdateNotifyPaths(UPDATE_NOTIFY_DOWNLOAD, "/u", "C:\\d\\"));
  list.Add(TextRecord(UPDATE_NOTIFY_CHECK_STEP));
  list.DeleteAll();
  EXPECT_FALSE(list.HasRecords());
}

TEST(CheckerCore, DeletingAWorkerWhoseThreadWaitsReleasesAndAwaitsTheThread) {
  worker_test::FakeApp app;
  auto* worker = new CCheckerCore;
  worker->SetAppServices(&app);
  ASSERT_TRUE(worker->Start());
  WaitUntil([&] { return worker->HasNotifications() == TRUE; });
  // The thread waits for the answer to its first record; deleting the object must not leave it
  // running on freed memory (ASan watches).
  delete worker;
}

}  // namespace
