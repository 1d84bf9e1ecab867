/*
 * Brings the user interface up on the calling thread and takes it down again, for the fixture and
 * for tests without it. StartUi claims the thread for the window code and the clock before it
 * installs the trace presenter. StopUi reverses this and ends with the general reset.
 */
#include "platform/test/ui_fixture.h"

#include "platform/present/trace_presenter.h"
#include "platform/test/clock.h"
#include "platform/test/reset.h"
#include "platform/time/clock.h"
#include "platform/ui/clock_bridge.h"
#include "platform/ui/lifetime.h"
#include "platform/ui/menus.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/window_model.h"

namespace plat::test {

void StartUi() {
  plat::ui::BecomeUiThread();
  plat::clock::SetUserInterfaceThread();
  UseClock(ClockMode::Frozen, 0);
  // RunFor handles each deadline on its way even before any loop of the thread asked for messages.
  plat::ui::RegisterSkipPump();
  plat::SetPresenter(std::make_unique<plat::TracePresenter>(nullptr, false, plat::KeptLines::Every));
}

void StopUi() {
  // Windows go while their presenter is still installed, and the clock is put back last.
  plat::ui::DestroyAllWindows();
  plat::ui::ResetQueue();
  plat::ui::ResetMenus();
  plat::SetPresenter(nullptr);
  Reset();
}

void UiFixture::SetUp() { StartUi(); }
void UiFixture::TearDown() { StopUi(); }
void UiFixture::PumpUntilIdle() { plat::ui::PumpUntilIdle(true); }
void UiFixture::RunFor(unsigned ms) {
  // The skip stops at deadlines on the way; the pump below handles what is left at the end.
  plat::clock::Skip(ms);
  plat::ui::PumpUntilIdle(true);
}

}  // namespace plat::test
