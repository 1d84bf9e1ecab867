// The install page on a wizard with everything an install needs around it: the profile in the
// registry store, the game folder on drive G:, the HTTP file server for the file information and
// the parts, and the login server's address; the clock runs (virtual), as the download engine
// sleeps in real time.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/mxoveroviv_app.h"
#include "app/process_globals.h"
#include "install/filelist_writer.h"
#include "peers/http_parts_peer.h"
#include "platform/test/clock.h"
#include "platform/test/drives.h"
#include "wizard/install_page.h"
#include "wizard_fixture.h"

namespace flowtest {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

inline fs::path RegistryStorePath() { return fs::path(std::getenv("XDG_CONFIG_HOME")) / "starter" / "registry.json"; }

// A file information the fetch hands over as it is, without a login server.
class GivenFileInfo : public IFileInfoFetch {
 public:
  explicit GivenFileInfo(std::string bytes) : bytes_(std::move(bytes)) {}
  int GetFileInformation(CInstallPage&) override {
    GetVerovivApp()->AllocBuffer(static_cast<DWORD>(bytes_.size()));
    GetVerovivApp()->AppendBuffer(bytes_.data(), static_cast<DWORD>(bytes_.size()));
    return 0;
  }
  BOOL IsLibraryStarted() override { return FALSE; }
  void Close() override {}

 private:
  std::string bytes_;
};

// Trace lines of one event with the given members.
inline std::vector<ordered_json> Lines(const char* ev, const ordered_json& members = ordered_json::object()) {
  std::vector<ordered_json> out;
  for (const auto& line : plat::test::TraceOf(ev)) {
    bool all = true;
    for (const auto& [key, value] : members.items()) all = all && line.contains(key) && line[key] == value;
    if (all) out.push_back(line);
  }
  return out;
}
// The texts the retry dialog asked, in order.
inline std::vector<std::string> RetryQuestions() {
  std::vector<std::string> out;
  for (const auto& line : Lines("ctl", {{"w", "138"}, {"id", 1026}})) out.push_back(line["text"].get<std::string>());
  return out;
}
inline std::string Text(HWND control) {
  char text[1024] = {};
  ::GetWindowTextA(control, text, sizeof text);
  return text;
}

// A timer procedure that does nothing: its ticks end the pass of a nested loop, as the page's own
// queue timer does while the page is current.
inline void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {}

class InstallFlowTest : public WizardTest {
 protected:
  static constexpr UINT_PTR kTickerId = 0x7E57;

  void SetUp() override {
    WizardTest::SetUp();
    plat::test::UseClock(plat::ClockMode::Virtual);
    fs::remove(RegistryStorePath());
    theApp.SetRegistryKey(appnames::kRegistryKey);
    std::free(const_cast<char*>(theApp.m_pszProfileName));
    theApp.m_pszProfileName = strdup(appnames::kProfileName);
    plat::test::SetDrive('G', game.path().string(), plat::DriveKind::Fixed);
    plat::test::SetFreeBytes('G', 1ull << 40);
    plat::test::SetFreeBytes('C', 1ull << 40);
    g_strFileInfoUrl.Empty();
  }

  void TearDown() override {
    WizardTest::TearDown();
    std::free(const_cast<char*>(theApp.m_pszRegistryKey));
    std::free(const_cast<char*>(theApp.m_pszProfileName));
    theApp.m_pszRegistryKey = nullptr;
    theApp.m_pszProfileName = nullptr;
    GetVerovivApp()->FreeBuffer();
    g_strFileInfoUrl.Empty();
    fs::remove(RegistryStorePath());
  }

  CInstallPage& Page() { return Wizard().GetInstallPage(); }

  void SetGameFolder() {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, appnames::kGameFolderKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    const char folder[] = "G:\\";
    ASSERT_EQ(RegSetValueExA(key, appnames::kGameFolderValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder),
                             sizeof folder),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  void SetLoginServer(const std::string& entry) {
    ASSERT_TRUE(AfxGetApp()->WriteProfileString("Login", "Server", entry.c_str()));
  }
  void SetOwnProxy(const std::string& host, UINT port) {
    Wizard().GetDownloadSetting()->SetProxy(TRUE, FALSE, host.c_str(), port, "", "");
  }

  // Passes of the page's waits end at least every 20 ms, as they do while the page is current.
  void StartTicker() { ::SetTimer(frame->GetSafeHwnd(), kTickerId, 20, Tick); }

  std::string PartsUrlPath() const { return "/" + http.Host() + "/parts/"; }
  // One uncompressed file of the list, its part below /parts/ with the given query.
  static filelist_fixture::File PlainFile(const std::string& name, const std::string& bytes,
                                          const std::string& query = "") {
    filelist_fixture::File file;
    file.flags = 0x40;
    file.name = name;
    file.size = bytes.size();
    file.parts.push_back(filelist_fixture::Part{.downloadSize = bytes.size(), .name = name + ".part" + query});
    return file;
  }
  filelist_fixture::FileList ListOf(const std::vector<filelist_fixture::File>& files) const {
    filelist_fixture::FileList list;
    list.urlPath = PartsUrlPath();
    list.files = files;
    return list;
  }
  void PutPart(const std::string& name, const std::string& bytes) { http.Put("parts/" + name + ".part", bytes); }

  // The page becomes current and the install runs until the page has chosen the next page and
  // the wizard shows it. False when that did not happen within the (real-time) limit.
  bool RunInstall(std::chrono::seconds limit = std::chrono::seconds(120)) {
    if (!Wizard().SetActivePage(kInstallPageIndex)) return false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (Page().OnWizardNext() == 0 || CurrentTemplate() == 132) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      PumpUntilIdle();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    PumpUntilIdle();
    return true;
  }
  struct InstallError {
    LONG kind = 0, code = 0, detail = 0;
  };
  InstallError Result() {
    InstallError error;
    Page().GetInstallError(error.kind, error.code, error.detail);
    return error;
  }

  std::string PageText(int id) { return Text(::GetDlgItem(Page().GetSafeHwnd(), id)); }

  static constexpr int kInstallPageIndex = 3;
  testsupport::TempDir game{"game"};
  testsupport::TempDir httpRoot{"http"};
  testpeers::PartsServer http{httpRoot.path()};
};

}  // namespace flowtest
