// The user-interface fixture: the test thread becomes the user-interface thread with the trace
// presenter and the frozen clock.
#pragma once

#include <gtest/gtest.h>

#include "platform/res/resources.h"
#include "platform/test/reset.h"

namespace plat::test {

class UiFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Handles every message and due timer (and scripted input), never blocks.
  void PumpUntilIdle();
  // Skips the clock by ms deadline by deadline, pumping at each.
  void RunFor(unsigned ms);
};

// The same set-up for tests that do not derive from the fixture.
void StartUi();
void StopUi();

}  // namespace plat::test
