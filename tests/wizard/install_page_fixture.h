// The install page in its wizard, with doubles behind its fetch (notification 1) and its download
// runs (notification 10), and a worker whose queue the test fills itself.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "install/update_notify.h"
#include "platform/test/clock.h"
#include "wizard/install_page.h"
#include "wizard/wizard_fixture.h"

// Reaches what the page and the worker keep to themselves.
struct CInstallPageTestAccess {
  // The page serves a worker whose thread never runs, in place of the one it started.
  static CCheckerCore& ReplaceWorker(CInstallPage& page) {
    page.m_pChecker = std::make_unique<CCheckerCore>();
    return *page.m_pChecker;
  }
};

struct CCheckerCoreTestAccess {
  static int ReplyCode(const CCheckerCore& worker) { return worker.m_nReplyCode; }
  static int ReplyDetail(const CCheckerCore& worker) { return worker.m_nReplyDetail; }
  // A file to update with one part of that download size; the worker owns it.
  static void AddUpdateFile(CCheckerCore& worker, ULONGLONG downloadSize, bool written) {
    auto* file = new CCheckFile;
    file->SetUpdate();
    if (written) file->m_dwFlags |= CHECKFILE_WRITTEN;
    CDLFileInfo part;
    part.m_qwDownloadSize = downloadSize;
    file->m_parts.Add(part);
    worker.m_allFiles.AddTail(file);
    worker.m_updateFiles.AddTail(file);
  }
};

namespace install_page_test {

// What the doubles saw; owned by the test, so it outlives the page.
struct DoubleLog {
  int fetches = 0;
  int downloads = 0;
  int depth = 0;     // download runs running now
  int deepest = 0;
  bool libraryStarted = false;
  int closes = 0;
  std::string urlPath;
  std::string downloadFolder;
};

class FetchDouble : public IFileInfoFetch {
 public:
  using Behaviour = std::function<int(CInstallPage&)>;
  FetchDouble(DoubleLog& log, Behaviour behaviour) : log_(log), behaviour_(std::move(behaviour)) {}
  int GetFileInformation(CInstallPage& page) override {
    ++log_.fetches;
    return behaviour_ ? behaviour_(page) : 0;
  }
  BOOL IsLibraryStarted() override { return log_.libraryStarted ? TRUE : FALSE; }
  void Close() override { ++log_.closes; }

 private:
  DoubleLog& log_;
  Behaviour behaviour_;
};

class RunsDouble : public IDownloadRuns {
 public:
  using Behaviour = std::function<int(CInstallPage&, int& detail)>;
  RunsDouble(DoubleLog& log, Behaviour behaviour) : log_(log), behaviour_(std::move(behaviour)) {}
  int DownloadPackages(CInstallPage& page, const CUpdateNotifyPaths& record, int& detail) override {
    ++log_.downloads;
    log_.deepest = std::max(log_.deepest, ++log_.depth);
    log_.urlPath = record.m_pszUrlPath != nullptr ? record.m_pszUrlPath : "";
    log_.downloadFolder = record.m_pszDownloadFolder != nullptr ? record.m_pszDownloadFolder : "";
    const int code = behaviour_ ? behaviour_(page, detail) : 0;
    --log_.depth;
    return code;
  }

 private:
  DoubleLog& log_;
  Behaviour behaviour_;
};

class InstallPageTest : public WizardTest {
 protected:
  static constexpr int kInstallIndex = 3;

  CInstallPage& Page() { return Wizard().GetInstallPage(); }
  HWND PageHwnd() { return Page().GetSafeHwnd(); }
  std::string PagePath() { return "main/102/132"; }

  void UseFetch(FetchDouble::Behaviour behaviour) {
    Page().SetFileInfoFetch(std::make_unique<FetchDouble>(log, std::move(behaviour)));
  }
  void UseRuns(RunsDouble::Behaviour behaviour) {
    Page().SetDownloadRuns(std::make_unique<RunsDouble>(log, std::move(behaviour)));
  }

  // The install page becomes current and starts its worker, which is then exchanged for one the
  // test feeds: the page's queue timer keeps running.
  CCheckerCore& EnterWithTestWorker() {
    UseFetch(nullptr);
    UseRuns(nullptr);
    EXPECT_TRUE(Wizard().SetActivePage(kInstallIndex));
    PumpUntilIdle();
    EXPECT_NE(Page().GetChecker(), nullptr) << "the page started no worker";
    return CInstallPageTestAccess::ReplaceWorker(Page());
  }

  // Queues the record and lets one queue tick serve it.
  void Serve(CUpdateNotify* record) {
    ASSERT_TRUE(Page().GetChecker()->GetNotifyList().Add(record));
    RunFor(50);
    EXPECT_FALSE(Page().GetChecker()->HasNotifications()) << "the tick left records in the queue";
  }
  void ServeText(DWORD type, DWORD param1 = 0, LPCSTR text = nullptr, DWORD param2 = 0) {
    Serve(new CUpdateNotifyText(type, param1, text, param2));
  }

  int ReplyCode() { return CCheckerCoreTestAccess::ReplyCode(*Page().GetChecker()); }
  int ReplyDetail() { return CCheckerCoreTestAccess::ReplyDetail(*Page().GetChecker()); }

  std::string ItemText(int id) { return Text(::GetDlgItem(PageHwnd(), id)); }
  int BarPos(int id) { return static_cast<int>(::SendMessage(::GetDlgItem(PageHwnd(), id), PBM_GETPOS, 0, 0)); }

  // The last trace line of one of the page's controls.
  nlohmann::ordered_json LastCtl(int id) {
    nlohmann::ordered_json found;
    for (const auto& line : plat::test::TraceOf("ctl"))
      if (line["w"] == PagePath() && line["id"] == id) found = line;
    return found;
  }
  std::vector<nlohmann::ordered_json> Boxes() { return plat::test::TraceOf("msgbox"); }

  // Pumps, with queue ticks, until the condition holds; the real worker runs on its own thread.
  bool PumpUntil(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      RunFor(50);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // The string-table text filled in as the page fills it.
  template <class... Args>
  static std::string Filled(UINT id, const Args&... args) {
    CString text;
    text.Format(id, args...);
    return text.GetString();
  }

  DoubleLog log;
};

}  // namespace install_page_test
