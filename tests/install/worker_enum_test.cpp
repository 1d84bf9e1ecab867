// The update enumeration that the download manager's thread walks, and the page's totals.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "worker_access.h"

namespace {

using Access = CCheckerCoreTestAccess;

// The fixture fills the worker's two lists by hand and never starts its thread, so the totals and
// the enumeration are tested without a job. Both lists and files_ hold the same pointers in the
// same order, which makes files_ the expected result of a full run. Tests mark a file as done by
// setting CHECKFILE_WRITTEN on it, then call BeginUpdateEnum before asking for files.
class UpdateEnumTest : public ::testing::Test {
 protected:
  // Four files to update with part sizes 1, 2+3, 4, 5; the worker owns them through its all-files list.
  UpdateEnumTest() {
    const std::vector<std::vector<ULONGLONG>> parts = {{1}, {2, 3}, {4}, {5}};
    for (const auto& sizes : parts) {
      auto* file = new CCheckFile;
      file->m_parts.SetSize(static_cast<INT_PTR>(sizes.size()));
      for (size_t i = 0; i < sizes.size(); ++i) file->m_parts[static_cast<INT_PTR>(i)].m_qwDownloadSize = sizes[i];
      file->SetUpdate();
      Access::AllFiles(worker_).AddTail(file);
      Access::UpdateFiles(worker_).AddTail(file);
      files_.push_back(file);
    }
  }

  std::vector<CCheckFile*> Run() {
    std::vector<CCheckFile*> handed;
    worker_.BeginUpdateEnum();
    while (CCheckFile* file = worker_.GetNextUpdateFile()) handed.push_back(file);
    return handed;
  }

  CCheckerCore worker_;
  std::vector<CCheckFile*> files_;
};

TEST_F(UpdateEnumTest, TotalsCountEveryPartOfEveryFileToUpdate) {
  EXPECT_EQ(worker_.GetUpdateCount(), 4);
  EXPECT_EQ(worker_.GetDownloadSize(), 15u);
  // Values other than zero show that GetCompletedStats sets both outputs rather than adding to
  // them or leaving them alone.
  int count = -1;
  ULONGLONG bytes = 99;
  worker_.GetCompletedStats(count, bytes);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(bytes, 0u);
  files_[1]->m_dwFlags |= CHECKFILE_WRITTEN;
  files_[3]->m_dwFlags |= CHECKFILE_WRITTEN;
  worker_.GetCompletedStats(count, bytes);
  EXPECT_EQ(count, 2);
  // The written files hold 2+3 and 5 bytes, so 10 of the 15 are complete.
  EXPECT_EQ(bytes, 10u);
}

TEST_F(UpdateEnumTest, FilesAreHandedOutInOrderOncePerRun) {
  EXPECT_EQ(Run(), files_);
  EXPECT_EQ(worker_.GetNextUpdateFile(), nullptr) << "the end stays the end";
}

TEST_F(UpdateEnumTest, ARepeatedRunHandsOutOnlyTheFilesNotWritten) {
  files_[0]->m_dwFlags |= CHECKFILE_WRITTEN;
  files_[2]->m_dwFlags |= CHECKFILE_WRITTEN;
  EXPECT_EQ(Run(), (std::vector<CCheckFile*>{files_[1], files_[3]}));
}

// Skipping written files can run off the end of the list; that must give null, not the file
// skipped last.
TEST_F(UpdateEnumTest, AWrittenLastFileIsNeverHandedOut) {
  files_[3]->m_dwFlags |= CHECKFILE_WRITTEN;
  EXPECT_EQ(Run(), (std::vector<CCheckFile*>{files_[0], files_[1], files_[2]}));
}

TEST_F(UpdateEnumTest, TheEnumerationLockIsFreeAfterTheEndFromAnotherThread) {
  worker_.BeginUpdateEnum();
  // Exactly four calls take the four files, so the fifth is the one that meets the end.
  for (int i = 0; i < 4; ++i) ASSERT_NE(worker_.GetNextUpdateFile(), nullptr);
  EXPECT_EQ(worker_.GetNextUpdateFile(), nullptr);
  // The download manager's thread asks next; it would block forever on a lock left taken.
  CCheckFile* fromThread = files_[0];
  // fromThread starts as a real file, so it is null afterwards only if the call returned null.
  std::thread manager([&] { fromThread = worker_.GetNextUpdateFile(); });
  manager.join();
  EXPECT_EQ(fromThread, nullptr);
  EXPECT_EQ(Run(), files_) << "a second run after BeginUpdateEnum proceeds";
}

TEST_F(UpdateEnumTest, SeveralThreadsShareOneRunWithoutHandingAFileTwice) {
  worker_.BeginUpdateEnum();
  std::vector<CCheckFile*> got[3];
  std::vector<std::thread> threads;
  // Each thread appends to a vector of its own, so the only shared state is the worker's
  // enumeration.
  for (auto& list : got)
    threads.emplace_back([&] {
      while (CCheckFile* file = worker_.GetNextUpdateFile()) list.push_back(file);
    });
  for (auto& thread : threads) thread.join();
  std::vector<CCheckFile*> all;
  for (const auto& list : got) all.insert(all.end(), list.begin(), list.end());
  // Which thread gets which file is a matter of chance. Sorting both sides by address leaves a
  // comparison that fails on a missed file as well as on one handed out twice.
  std::sort(all.begin(), all.end());
  std::vector<CCheckFile*> expected = files_;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(all, expected);
}

TEST_F(UpdateEnumTest, GetPrevUpdateFileStepsBackAndFromTheEndOntoTheLast) {
  worker_.BeginUpdateEnum();
  EXPECT_EQ(worker_.GetNextUpdateFile(), files_[0]);
  EXPECT_EQ(worker_.GetNextUpdateFile(), files_[1]);
  worker_.GetPrevUpdateFile();
  EXPECT_EQ(worker_.GetNextUpdateFile(), files_[1]);
  while (worker_.GetNextUpdateFile() != nullptr) {
  }
  // The position is past the last file here, so one step back makes files_[3] the next file again.
  worker_.GetPrevUpdateFile();
  EXPECT_EQ(worker_.GetNextUpdateFile(), files_[3]);
}

}  // namespace
