// A main window with its wizard on a test user-interface thread, made as start-up makes it, with
// the settings file in a temporary folder.
#pragma once

#include <string>
#include <vector>

#include "app/app_names.h"
#include "app/main_frame.h"
#include "app/mxoveroviv_app.h"
#include "app/startup_helpers.h"
#include "platform/framework.h"
#include "platform/present/input.h"
#include "platform/test/drives.h"
#include "platform/test/resources.h"
#include "platform/test/script.h"
#include "platform/test/trace.h"
#include "platform/test/ui_fixture.h"
#include "resources/resources.h"
#include "support/temp_home.h"
#include "wizard/mxoveroviv_wizard.h"

// Tests drive the wizard through real window messages: the helpers look a control up by id on
// every call, so they report its state at that moment, and a click pumps the queue before the test
// reads anything back.
class WizardTest : public plat::test::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    plat::test::UseResources(resources::InstallerResources());
    // The Documents folder must point at the temporary directory before BuildSettingsFilePath
    // runs, or the settings path would be built from another folder.
    plat::test::SetFolder(plat::Folder::Documents, documents.path().string());
    CString settings;
    BuildSettingsFilePath(settings);
    GetVerovivApp()->SetSettingsFilePath(settings);
    GetVerovivApp()->SelectEarlyFiles();

    // A failed ASSERT here or below ends SetUp, and the test body is then not run.
    ASSERT_TRUE(RegisterWindowClass(appnames::kMainWindowClass, 0, nullptr, nullptr, nullptr,
                                    nullptr));
    // Nothing here deletes the frame: an MFC frame window deletes itself once its window is
    // destroyed, so this pointer must not be used after the main window closes.
    frame = new CMainFrame;
    AfxGetApp()->m_pMainWnd = frame;
    ASSERT_TRUE(frame->LoadFrame(128, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, nullptr));
    frame->ShowWindow(SW_SHOW);
    frame->UpdateWindow();
    PumpUntilIdle();
  }

  CMxOVerovivWizard& Wizard() { return frame->GetWizard(); }
  HWND Button(int id) { return ::GetDlgItem(Wizard().GetSafeHwnd(), id); }
  // An id the wizard lacks gives a null handle and therefore false, the same answer as for a
  // disabled button.
  bool Enabled(int id) { return ::IsWindowEnabled(Button(id)) != FALSE; }
  // IsWindowVisible also needs every parent to be visible, which is why SetUp shows the frame.
  bool Visible(int id) { return ::IsWindowVisible(Button(id)) != FALSE; }
  std::string Text(HWND hwnd) {
    // The zeroed buffer gives an empty string when the call fails; texts beyond 511 bytes are cut.
    char text[512] = {};
    ::GetWindowTextA(hwnd, text, sizeof text);
    return text;
  }
  std::string PaneTitle() { return Text(::GetDlgItem(Wizard().GetFramePane().GetSafeHwnd(), 1004)); }
  std::string PaneSubtitle() {
    return Text(::GetDlgItem(Wizard().GetFramePane().GetSafeHwnd(), 1005));
  }
  UINT CurrentTemplate() {
    CBasePage* page = Wizard().GetCurrentPage();
    return page == nullptr ? 0 : page->GetTemplateID();
  }
  void Click(int id) { ClickWindow(Button(id)); }
  void ClickWindow(HWND control) {
    // Click returns a reason when it refuses. The ASSERT leaves only this helper, without pumping,
    // and the calling test carries on.
    auto refused = plat::input::Click(control);
    ASSERT_FALSE(refused.has_value()) << *refused;
    PumpUntilIdle();
  }
  // The texts of the message boxes shown so far.
  std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& line : plat::test::TraceOf("msgbox")) texts.push_back(line["text"].get<std::string>());
    return texts;
  }
  // The message boxes shown so far, by string id (0 for a formatted text).
  std::vector<int> BoxIds() {
    std::vector<int> ids;
    for (const auto& line : plat::test::TraceOf("msgbox"))
      ids.push_back(line["id"].is_null() ? 0 : line["id"].get<int>());
    return ids;
  }

  // As a member, the folder is there before SetUp starts and stays until after TearDown.
  testsupport::TempDir documents{"documents"};
  CMainFrame* frame = nullptr;
};
