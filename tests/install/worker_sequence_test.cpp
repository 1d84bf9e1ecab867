// The worker's whole job: the exact notification sequence and the words of its result message, with
// the queue answered from the test's user-interface thread.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "check_support.h"
#include "filelist_writer.h"
#include "platform/test/drives.h"
#include "platform/test/faults.h"
#include "platform/test/reset.h"
#include "support/temp_home.h"
#include "worker_support.h"
#include "xvd_fixtures.h"

namespace {

using namespace filelist_fixture;
using worker_test::Answer;
using worker_test::Result;
using Lines = std::vector<std::string>;

// The log line of the download record: its type, the URL path and the download folder. The folder
// ends in a backslash although NewWorker sets it without one.
constexpr const char* kDownloadRecord = "10:/127.0.0.1/parts/|C:\\dl\\";

// The fixture runs a real worker thread against test doubles and compares two things: the log of
// served records and the words of the result message. The page double serves the queue on the
// test's thread and passes each record to Page, which either gives the canned answer from answers_
// or acts as a working page would. A test changes answers_, the file list, the drive or the fault
// points first, then calls Run. Tests with several cases call NewWorker for each, while app_,
// steps_ and page_ are shared by them all.
class WorkerSequenceTest : public ::testing::Test {
 protected:
  WorkerSequenceTest() {
    plat::test::SetDrive('G', game_.path().string(), plat::DriveKind::Fixed);
    plat::test::SetFreeBytes('G', 1ull << 40);
    app_.gameFolder = "G:\\";
    // present.bin is up to date; missing1.bin and missing2.bin need an update.
    testsupport::WriteFile(game_ / "present.bin", "12345");
    // The time is set explicitly because a file just written would carry the current time. With
    // the five bytes above it makes present.bin match its entry in the list.
    check_test::SetHostFileTime(game_ / "present.bin", kFileTime2020);
    list_.files = {SimpleFile("missing1.bin", 100), SimpleFile("present.bin", 5), SimpleFile("missing2.bin", 200)};
    fileInformation_ = list_.Build();
    NewWorker();
  }
  // Drive G and planted faults are global to the process, so they are cleared before the next
  // test.
  ~WorkerSequenceTest() override { plat::test::Reset(); }

  // Gives each case a worker with no lists or stored reply from the one before. The counters in
  // steps_ are not reset here.
  void NewWorker() {
    worker_ = std::make_unique<CCheckerCore>();
    worker_->SetAppServices(&app_);
    worker_->SetPostInstallSteps(&steps_);
    worker_->SetNotifyWindow(page_.Window(), 0x8201);
    // Both folders are given without a trailing backslash, so the ordinary runs also depend on the
    // worker adding it.
    worker_->SetGameFolder("G:");
    worker_->SetDownloadFolder("C:\\dl");
  }

  // The page's handlers: event 1 fills the application's buffer (answer 0 needs no call), event 10
  // runs a download manager on a third thread that writes every file it is handed.
  std::optional<Answer> Page(const CUpdateNotify& record) {
    // A canned answer replaces the default behaviour: with one for the download record no manager
    // runs and the files stay unwritten. The buffer is still filled for event 1, so an answer with
    // code 0 lets the job go on.
    if (auto it = answers_.find(record.m_dwType); it != answers_.end()) {
      if (record.m_dwType == UPDATE_NOTIFY_FILE_INFO) app_.buffer = fileInformation_;
      return it->second;
    }
    if (record.m_dwType == UPDATE_NOTIFY_FILE_INFO) app_.buffer = fileInformation_;
    if (record.m_dwType == UPDATE_NOTIFY_DOWNLOAD) {
      // The enumeration is rewound before the manager's thread exists, so its first call gets the
      // first file.
      worker_->BeginUpdateEnum();
      std::thread manager([this] {
        while (CCheckFile* file = worker_->GetNextUpdateFile()) {
          downloaded_.push_back(std::string(file->m_strName.GetString()));
          file->m_dwFlags |= CHECKFILE_WRITTEN;
        }
      });
      // The join must come before the return: the records are deleted after the handler, and that
      // lets the worker go on to judge the download. The queue lock is held by this thread
      // meanwhile, so nothing the manager calls may need it.
      manager.join();
    }
    // No answer means SetReply is not called for this record.
    return std::nullopt;
  }

  std::optional<Result> Run() {
    // Only log_ starts afresh with each run; downloaded_ keeps growing over the runs of one test.
    log_.clear();
    return page_.Run(*worker_, [this](const CUpdateNotify& record) { return Page(record); }, log_);
  }

  testsupport::TempDir game_{"game"};
  worker_test::FakeApp app_;
  worker_test::FakeSteps steps_;
  worker_test::PageDouble page_;
  FileList list_;
  std::string fileInformation_;
  // Keyed by record type, so one entry answers every record of that type, such as both 5:0 and
  // 5:1.
  std::map<DWORD, Answer> answers_;
  // Declared after app_, steps_ and page_, so it is destroyed before the objects it was given
  // pointers to.
  std::unique_ptr<CCheckerCore> worker_;
  Lines log_;
  Lines downloaded_;
};

void ExpectResult(const std::optional<Result>& result, WORD kind, int code, int detail) {
  // The assertion leaves only this helper, which is enough to keep the lines below from reading an
  // empty optional.
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->kind, kind);
  EXPECT_EQ(result->code, code);
  EXPECT_EQ(result->detail, detail);
}

TEST_F(WorkerSequenceTest, TwoFilesToUpdateAreDownloadedBetweenTheInstallSteps) {
  const std::optional<Result> result = Run();
  // Parameter 0 opens a step and 1 closes it, so the download record lies inside install step 5.
  // Result code 2 matches the two missing files.
  EXPECT_EQ(log_, (Lines{"1", "2:0", "2:1", "5:0", kDownloadRecord, "5:1", "15", "16"}));
  ExpectResult(result, 0, 2, 0);
  EXPECT_EQ(downloaded_, (Lines{"missing1.bin", "missing2.bin"}));
  EXPECT_EQ(steps_.versionCalls, 1);
  EXPECT_EQ(steps_.registerCalls, 1);
}

TEST_F(WorkerSequenceTest, NothingToUpdateSkipsTheDiskCheckAndTheDownloadButRecordsAndRegisters) {
  list_.files = {SimpleFile("present.bin", 5)};
  fileInformation_ = list_.Build();
  plat::test::SetFreeBytes('G', std::nullopt);  // a disk check would fail
  const std::optional<Result> result = Run();
  EXPECT_EQ(log_, (Lines{"1", "2:0", "2:1", "15", "16"}));
  ExpectResult(result, 0, 0, 0);
  EXPECT_EQ(steps_.versionCalls, 1);
  EXPECT_EQ(steps_.registerCalls, 1);
}

TEST_F(WorkerSequenceTest, TheFileInformationRequestsAnswersDecideTheResult) {
  struct Case {
    Answer answer;
    WORD kind;
    int code;
    int detail;
  } cases[] = {
      {{-199, 0}, 2, 0, 0},  // the connection to the login server could not be started
      {{-199, 10061}, 2, 0, 10061},
      {{-200, 0}, 1, -200, 0}, {{-198, 0}, 1, -198, 0}, {{-197, 0}, 1, -197, 0}, {{-196, 0}, 1, -196, 0},
      {{-195, 0}, 1, -195, 0}, {{-194, 0}, 1, -194, 0}, {{-193, 0}, 1, -193, 0}, {{-192, 0}, 1, -192, 0},
      {{-191, 0}, 1, -191, 0}, {{-190, 0}, 1, -190, 0}, {{-189, 0}, 1, -189, 0}, {{-188, 0}, 1, -188, 0},
      {{-187, 0}, 1, -187, 0}, {{-180, 0}, 1, -180, 0},
  };
  // Code -199 alone turns into kind 2 with code 0, and its detail is passed on, as 10061 shows.
  // The other codes come back unchanged as kind 1.
  for (const Case& c : cases) {
    NewWorker();
    answers_ = {{UPDATE_NOTIFY_FILE_INFO, c.answer}};
    const std::optional<Result> result = Run();
    EXPECT_EQ(log_, (Lines{"1"})) << c.answer.code;
    ExpectResult(result, c.kind, c.code, c.detail);
  }
}

TEST_F(WorkerSequenceTest, TheDownloadRunsAnswerIsTheResultAfterTheInstallStepEnds) {
  const Answer answers[] = {{-296, -1}, {-296, -2}, {-296, 0}, {-293, 404}, {-292, 404}, {-291, 3},
                            {-290, 12029}, {-289, 5}, {-288, 0}, {-287, -3}, {-286, 0}, {-285, 0},
                            {-284, 13}};
  for (const Answer& answer : answers) {
    NewWorker();
    // steps_ outlives the workers, so its counter is cleared for each case.
    steps_.versionCalls = 0;
    answers_ = {{UPDATE_NOTIFY_DOWNLOAD, answer}};
    const std::optional<Result> result = Run();
    // 5:1 is still sent after a failed download, so a step that was opened is closed; 15 and 16
    // are not sent.
    EXPECT_EQ(log_, (Lines{"1", "2:0", "2:1", "5:0", kDownloadRecord, "5:1"})) << answer.code;
    ExpectResult(result, 1, answer.code, answer.detail);
    EXPECT_EQ(steps_.versionCalls, 0) << "no version record after a failed download";
  }
}

TEST_F(WorkerSequenceTest, AnEarlierAnswerCodeDoesNotLeakIntoTheDownloadResult) {
  // Both install step records are answered with -5 and 3, while the download record gets no
  // answer. The worker must not take the reply left by 5:0 for the download's outcome, so the run
  // still ends with 0, 2, 0.
  answers_ = {{UPDATE_NOTIFY_INSTALL_STEP, Answer{-5, 3}}};
  const std::optional<Result> result = Run();
  EXPECT_EQ(log_, (Lines{"1", "2:0", "2:1", "5:0", kDownloadRecord, "5:1", "15", "16"}));
  ExpectResult(result, 0, 2, 0);
}

TEST_F(WorkerSequenceTest, TheLastStoredDetailTravelsWithALaterError) {
  // Code 0 lets the job continue while detail 77 stays stored. The check step records get no
  // answer, so nothing replaces it before the disk check fails.
  answers_ = {{UPDATE_NOTIFY_FILE_INFO, Answer{0, 77}}};
  plat::test::SetFreeBytes('G', 300);  // the two missing files need exactly 300 bytes
  ExpectResult(Run(), 1, -297, 77);
  EXPECT_EQ(log_, (Lines{"1", "2:0", "2:1"}));
}

TEST_F(WorkerSequenceTest, DiskSpaceFailuresEndTheJobBeforeTheInstall) {
  struct Case {
    std::optional<ULONGLONG> free;
    bool gameFolder;
    // The files need 100+200 bytes and the free space must be larger: 300 fails and 301 passes. An
    // unreadable free size gives -93, and a missing game folder gives -500 however much space
    // there is. Code 0 marks the passing case, whose result code is really 2.
    int code;
  } cases[] = {{300, true, -297}, {301, true, 0}, {std::nullopt, true, -93}, {1ull << 40, false, -500}};
  for (const Case& c : cases) {
    NewWorker();
    plat::test::SetFreeBytes('G', c.free);
    if (!c.gameFolder) app_.gameFolder.reset();
    const std::optional<Result> result = Run();
    if (c.code == 0) {
      ExpectResult(result, 0, 2, 0);
    } else {
      ExpectResult(result, 1, c.code, 0);
      EXPECT_EQ(log_, (Lines{"1", "2:0", "2:1"})) << c.code;
    }
    // app_ is shared by the cases, so the folder is put back for the next one.
    app_.gameFolder = "G:\\";
  }
}

TEST_F(WorkerSequenceTest, AMissingOrCorruptFileInformationEndsTheJob) {
  const xvdtest::Bytes plain(fileInformation_.begin(), fileInformation_.end());
  const xvdtest::Bytes packed = xvdtest::ContainerOf(plain);
  xvdtest::Bytes broken = packed;
  // Byte 12 is the first after the 12-byte container header. The header stays valid and the
  // failure comes from unpacking. The bytes FF FF lack the container's magic, so they go to the
  // parser as plain text and give another code, -183.
  broken[12] ^= 0xFF;  // the zlib header
  struct Case {
    const char* what;
    std::string bytes;
    WORD kind;
    int code;
  } cases[] = {
      {"empty", "", 1, -184},
      {"not a file information", "\xFF\xFF", 1, -183},
      {"a broken container", std::string(broken.begin(), broken.end()), 1, -184},
      {"a container", std::string(packed.begin(), packed.end()), 0, 2},
  };
  for (const Case& c : cases) {
    NewWorker();
    fileInformation_ = c.bytes;
    ExpectResult(Run(), c.kind, c.code, 0);
  }
}

TEST_F(WorkerSequenceTest, AFailedRecordStopsTheJobWithItsStepsCode) {
  // Allocations of the framework's new, in order: record 1, the three file records, 2:0, 2:1, 5:0,
  // the download record, 5:1.
  struct Case {
    int nth;
    int code;
    Lines log;
  } cases[] = {
      {1, -100, {}},
      {5, -99, {"1"}},
      {6, -99, {"1", "2:0"}},
      {7, -98, {"1", "2:0", "2:1"}},  // no download after a lost begin record
      {8, -95, {"1", "2:0", "2:1", "5:0", "5:1"}},
      {9, -98, {"1", "2:0", "2:1", "5:0", kDownloadRecord}},
  };
  for (const Case& c : cases) {
    NewWorker();
    // The fault point counts calls over the whole process, so the calls made by earlier cases are
    // added to the wanted number. With nth 8 the download record is lost: 5:0 is already in the
    // log, 5:1 still follows, and the code is -95.
    plat::test::Fail("new", plat::test::FaultCalls("new") + c.nth);
    const std::optional<Result> result = Run();
    EXPECT_EQ(log_, c.log) << c.nth;
    ExpectResult(result, 1, c.code, 0);
  }
}

TEST_F(WorkerSequenceTest, NoMemoryForTheFileInformationGivesItsCodes) {
  const xvdtest::Bytes plain(fileInformation_.begin(), fileInformation_.end());
  const xvdtest::Bytes packed = xvdtest::ContainerOf(plain);
  struct Case {
    bool container;
    int nth;  // heap allocations: the copy, then the decoder's block (parsed as it is, not copied)
    int code;
  } cases[] = {{false, 1, -186}, {true, 1, -186}, {true, 2, -184}};
  // Copying comes before unpacking, so a failed first allocation gives -186 for either form. Only
  // a container makes a second one, and its failure is reported as an unpacking error, -184.
  for (const Case& c : cases) {
    NewWorker();
    // Built again for the plain case, since this loop overwrites the string that the page hands
    // out.
    fileInformation_ = c.container ? std::string(packed.begin(), packed.end()) : list_.Build();
    plat::test::Fail("HeapAlloc", plat::test::FaultCalls("HeapAlloc") + c.nth);
    ExpectResult(Run(), 1, c.code, 0);
  }
}

TEST_F(WorkerSequenceTest, FoldersGetOneTrailingBackslash) {
  struct Case {
    const char* game;
    const char* download;
    const char* record;
  } cases[] = {
      {"G:", "C:\\dl", kDownloadRecord},
      {"G:\\", "C:\\dl\\", kDownloadRecord},
      {"G:\\", "", "10:/127.0.0.1/parts/|"},
  };
  for (const Case& c : cases) {
    NewWorker();
    worker_->SetGameFolder(c.game);
    worker_->SetDownloadFolder(c.download);
    // Code 2 proves that present.bin was found under the game folder; a wrongly joined path would
    // make it a third file to update.
    ExpectResult(Run(), 0, 2, 0);
    // Guards the index below: the download record is fifth, after 1, 2:0, 2:1 and 5:0. An empty
    // download folder stays empty and gets no backslash.
    ASSERT_GE(log_.size(), 5u);
    EXPECT_EQ(log_[4], c.record) << "the present file was found in " << c.game;
  }
}

TEST_F(WorkerSequenceTest, TheSecondPostInstallStepsFailureEndsTheJob) {
  // The step's return value becomes the result code with kind 1. Record 16 is in the log, so it
  // was served before the failure ended the job.
  steps_.registerResult = -500;
  ExpectResult(Run(), 1, -500, 0);
  EXPECT_EQ(log_.back(), "16");
}

}  // namespace
