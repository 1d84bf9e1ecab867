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
