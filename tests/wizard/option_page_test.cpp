// The options page with the proxy dialog: the summary, the settings written by Next, the
// dialog's enable rules and its validation.
#include "util/scrambler.h"
#include "util/scrambler_constants.h"
#include "wizard/env_network_dialog.h"
#include "wizard/wizard_fixture.h"

namespace {
namespace fs = std::filesystem;

// Follows the proxy settings from the dialog into the options page's summary and on into the
// settings file. Most tests walk the wizard to page 131 and open the dialog from button 1007,
// while some build the dialog directly on a setting object. The dialog is modal, so its clicks and
// typing are scripted before it opens. Its controls are gone once it closes, so their states are
// read from the trace afterwards. OK changes the setting in memory, and the file stays unwritten
// until Next is clicked.
class OptionPage : public WizardTest {
 protected:
  fs::path IniFile() { return plat::HostPath(GetVerovivApp()->GetSettingsFilePath()).value(); }
  // A missing file reads as an empty string, so comparing with "" is how the tests show that
  // nothing was saved.
  std::string Ini() { return fs::exists(IniFile()) ? testsupport::ReadFile(IniFile()) : ""; }
  HWND PageItem(int id) { return ::GetDlgItem(Wizard().GetCurrentPage()->GetSafeHwnd(), id); }
  void GoToOptions() {
    Click(1003);
    Click(1003);
    ASSERT_EQ(CurrentTemplate(), 131u);
  }
  // The last traced state of a control of dialog 137.
  nlohmann::ordered_json LastControl(int id) {
    // Stays null when the trace has no line for the control, so a comparison with an expected
    // value fails. The trace covers the whole test, so after several openings the latest one
    // counts.
    nlohmann::ordered_json last;
    for (const auto& line : plat::test::TraceOf("ctl"))
      if (line["w"] == "137" && line["id"] == id) last = line;
    return last;
  }
};

TEST_F(OptionPage, FreshSettingsWriteExactlyTheMainKeys) {
  GoToOptions();
  EXPECT_EQ(Text(PageItem(1016)), "InternetExplorerの設定を使用");
  EXPECT_FALSE(::IsWindowVisible(PageItem(1017)));
  Click(1003);
  EXPECT_EQ(CurrentTemplate(), 132u);
  // The whole file is compared, so an extra key such as ProxyUser would fail. The system's
  // settings are stored as UseProxy=1 with an empty ProxyServer.
  EXPECT_EQ(Ini(), "[Main]\r\nUseProxy=1\r\nProxyServer=\r\nBootInstaller=0\r\n");
  EXPECT_TRUE(fs::is_directory(documents.path() / "BRELSTONE" / "Kardena Online HD"));
  // Exactly mode 0600: a permission for the group or for others breaks the equality.
  EXPECT_EQ(fs::status(IniFile()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(OptionPage, OwnProxyRoundTripThroughTheDialog) {
  GoToOptions();
  // Fresh settings use the system's proxy settings: the proxy box is already checked.
  plat::test::Script({
      R"({"do":"click","id":1011})",
      R"({"do":"type","id":1012,"text":"proxy.example"})",
      R"({"do":"type","id":1013,"text":"8080"})",
      R"({"do":"type","id":1014,"text":"me"})",
      R"({"do":"type","id":1015,"text":"s3cret"})",
      R"({"do":"click","id":1})",
  });
  ClickWindow(PageItem(1007));
  EXPECT_EQ(Text(PageItem(1016)), "プロキシ情報を設定 : proxy.example:8080 （ユーザー名 : me）");
  EXPECT_EQ(Ini(), "");  // only Next saves

  Click(1003);
  const std::string ini = Ini();
  // The match stops after ProxyPasswd= because the value stored there is not the typed text, as
  // the next check confirms.
  EXPECT_NE(ini.find("UseProxy=1\r\nProxyServer=proxy.example:8080\r\nProxyUser=me\r\nProxyPasswd="),
            std::string::npos);
  EXPECT_EQ(ini.find("s3cret"), std::string::npos);
  // The password must not show up in the trace either, although the script typed it into a traced
  // dialog.
  for (const auto& line : plat::test::Trace())
    EXPECT_EQ(line.dump().find("s3cret"), std::string::npos) << line.dump();

  // A later run shows the same values in the dialog.
  CBinaryDownloadSetting reloaded;
  // A separate object filled from the file, so the dialog below can show only what was really
  // saved.
  reloaded.Load();
  plat::test::Script({R"({"do":"click","id":2})"});
  CEnvNetworkDialog dialog(&reloaded, nullptr);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(LastControl(1012)["text"], "proxy.example");
  EXPECT_EQ(LastControl(1013)["text"], "8080");
  EXPECT_EQ(LastControl(1014)["text"], "me");
  // The trace shows stars in place of the password, here six for the six characters typed.
  EXPECT_EQ(LastControl(1015)["text"], "******");
  EXPECT_EQ(LastControl(1011)["checked"], 1);
}

TEST_F(OptionPage, DialogEnablesFieldsByTheChoices) {
  GoToOptions();
  // Opening and cancelling at once is enough to get the initial control states into the trace.
  plat::test::Script({R"({"do":"click","id":2})"});
  ClickWindow(PageItem(1007));
  // Fresh settings: proxy used with the system settings, so the radios are on and the fields off.
  EXPECT_EQ(LastControl(1010)["en"], true);
  EXPECT_EQ(LastControl(1012)["en"], false);
  EXPECT_EQ(LastControl(1013)["text"], "80");

  plat::test::Script({R"({"do":"click","id":1011})", R"({"do":"click","id":2})"});
  ClickWindow(PageItem(1007));
  EXPECT_EQ(LastControl(1012)["en"], true);
  EXPECT_EQ(LastControl(1015)["en"], true);
  // The box is checked in fresh settings, so one click turns the proxy off, and the radios go grey
  // along with the fields. The Cancel before it dropped the choice of 1011, so this opening starts
  // from the fresh state again.
  plat::test::Script({R"({"do":"click","id":1009})", R"({"do":"click","id":2})"});
  ClickWindow(PageItem(1007));
  EXPECT_EQ(LastControl(1010)["en"], false);
  EXPECT_EQ(LastControl(1012)["en"], false);
  EXPECT_EQ(Text(PageItem(1016)), "InternetExplorerの設定を使用");  // Cancel changed nothing
}

struct PortCase {
  const char* name;
  const char* port;
  int message;
};

class ProxyPortValidation : public OptionPage, public ::testing::WithParamInterface<PortCase> {};

TEST_P(ProxyPortValidation, BadPortKeepsTheDialogOpen) {
  GoToOptions();
  // The port is checked even when the own proxy is not chosen: typed, then the choice undone.
  plat::test::Script({
      R"({"do":"click","id":1011})",
      std::string(R"({"do":"type","id":1013,"text":")") + GetParam().port + R"("})",
      R"({"do":"click","id":1010})",
      R"({"do":"click","id":1})",
      R"({"do":"answer","button":"ok"})",
      R"({"do":"click","id":2})",
  });
  // A refused OK leaves the dialog open, so the script needs the final Cancel to end it. If the
  // port were accepted, the last close would not read "cancel".
  ClickWindow(PageItem(1007));
  EXPECT_EQ(BoxIds(), std::vector<int>{GetParam().message});
  ASSERT_FALSE(plat::test::TraceOf("close").empty());
  EXPECT_EQ(plat::test::TraceOf("close").back()["result"], "cancel");
}

// 65536 is one above the highest port, 65535. An empty port gets the same message, 61719, as the
// non-numeric text below.
INSTANTIATE_TEST_SUITE_P(Ports, ProxyPortValidation,
                         ::testing::Values(PortCase{"Empty", "", 61719},
                                           PortCase{"TooLarge", "65536", 61714}),
                         [](const ::testing::TestParamInfo<PortCase>& info) { return info.param.name; });

// The field takes only digits from typing; a text set by code still meets validation.
class DialogWithTextInPort : public CEnvNetworkDialog {
 public:
  using CEnvNetworkDialog::CEnvNetworkDialog;

 protected:
  BOOL OnInitDialog() override {
    CEnvNetworkDialog::OnInitDialog();
    // Set after the base class has filled the fields, so that its own port value does not replace
    // this text.
    SetDlgItemText(1013, "abc");
    return TRUE;
  }
};

TEST_F(OptionPage, NonNumericPortFromCodeIsRefused) {
  CBinaryDownloadSetting setting;
  plat::test::Script({R"({"do":"click","id":1})", R"({"do":"answer","button":"ok"})",
                      R"({"do":"click","id":2})"});
  DialogWithTextInPort dialog(&setting, nullptr);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(BoxIds(), std::vector<int>{61719});
  // Neither the refused OK nor the Cancel may touch the setting, so it still has the mode it was
  // constructed with.
  EXPECT_EQ(setting.GetMode(), CBinaryDownloadSetting::kSystemSettings);
}

TEST_F(OptionPage, OwnProxyWithEmptyHostStoresColonAndPort) {
  CBinaryDownloadSetting setting;
  plat::test::Script({R"({"do":"click","id":1011})", R"({"do":"type","id":1013,"text":"3128"})",
                      R"({"do":"click","id":1})"});
  CEnvNetworkDialog dialog(&setting, nullptr);
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(setting.GetMode(), CBinaryDownloadSetting::kOwnProxy);
  // The server text is host, colon and port. An empty host is accepted and leaves just ":3128", so
  // code that splits this text must cope with nothing before the colon.
  EXPECT_EQ(std::string(setting.GetProxyServerText()), ":3128");
}

TEST_F(OptionPage, ChangedProxyIsNotSavedWithoutNext) {
  GoToOptions();
  plat::test::Script({R"({"do":"click","id":1009})", R"({"do":"click","id":1})"});
  ClickWindow(PageItem(1007));
  EXPECT_EQ(Text(PageItem(1016)), "プロキシを使用しない");
  // Leaves by going back and then cancelling the wizard, with the confirmation answered Yes. The
  // summary already shows the new choice, yet neither step may write it to the file.
  Click(1002);
  plat::test::Script({R"({"do":"answer","button":"yes"})"});
  Click(2);
  EXPECT_EQ(Ini(), "");
}

}  // namespace
