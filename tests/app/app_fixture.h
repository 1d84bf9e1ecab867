// Tests of the application object run on a test user-interface thread with the installer's
// resources, the frozen clock and the trace presenter.
#pragma once

#include <filesystem>
#include <string>

#include "app/mxoveroviv_app.h"
#include "platform/framework.h"
#include "platform/test/resources.h"
#include "platform/test/ui_fixture.h"
#include "resources/resources.h"
#include "support/temp_home.h"

class AppTest : public plat::test::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    plat::test::UseResources(resources::InstallerResources());
  }

  // The Windows-shaped form of a host path, as the program sees it.
  static std::string Windows(const std::filesystem::path& host) { return plat::WindowsPath(host.string()); }
};

// Moves a test into an empty current folder for its lifetime and checks that it stays empty: a
// folder name lost on the way would become a path relative to it.
class EmptyCurrentFolder {
 public:
  EmptyCurrentFolder() { std::filesystem::current_path(folder_.path()); }
  ~EmptyCurrentFolder() {
    EXPECT_TRUE(std::filesystem::is_empty(folder_.path()));
    std::filesystem::current_path(previous_);
  }
  EmptyCurrentFolder(const EmptyCurrentFolder&) = delete;
  EmptyCurrentFolder& operator=(const EmptyCurrentFolder&) = delete;

 private:
  std::filesystem::path previous_ = std::filesystem::current_path();
  testsupport::TempDir folder_{"current"};
};
