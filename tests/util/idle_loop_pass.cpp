// One pass of the idle message loop on the test's user-interface thread under the frozen clock.
#include <functional>
#include <vector>

#include "platform/framework.h"
#include "platform/test/script.h"
#include "platform/test/ui_fixture.h"
#include "util/idle_message_loop.h"
#include "util/stopwatch.h"

namespace {

constexpr UINT kUserMessage = WM_USER + 1;
constexpr UINT kNonIdleMessage = 0x118;  // WM_SYSTIMER: not an idle message
constexpr const char* kClassName = "IdleLoopTestWindow";

class TestApp : public CWinApp {
 public:
  std::vector<LONG> idleCalls;
  std::function<BOOL(LONG)> onIdle;
  BOOL OnIdle(LONG lCount) override {
    idleCalls.push_back(lCount);
    return onIdle ? onIdle(lCount) : CWinApp::OnIdle(lCount);
  }
};

class TestWindow : public CWnd {
 public:
  std::vector<std::pair<UINT, WPARAM>> received;
  std::function<void(UINT)> onMessage;

  BOOL Make() {
    WNDCLASSEXA existing{};
    if (!GetClassInfoExA(nullptr, kClassName, &existing)) {
      WNDCLASSEXA wc{};
      wc.lpfnWndProc = AfxWndProc;
      wc.lpszClassName = kClassName;
      RegisterClassExA(&wc);
    }
    return CreateEx(0, kClassName, "idle", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kUserMessage || message == WM_TIMER || message == kNonIdleMessage) {
      received.emplace_back(message, wParam);
      if (onMessage) onMessage(message);
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
  int Count(UINT message) const {
    int n = 0;
    for (const auto& [m, w] : received) n += m == message ? 1 : 0;
    return n;
  }
};

class IdleLoopPass : public plat::test::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    ASSERT_EQ(AfxGetApp(), &app) << "another application object is registered";
    ASSERT_TRUE(window.Make());
    app.m_pMainWnd = &window;
  }
  void TearDown() override {
    app.m_pMainWnd = nullptr;
    UiFixture::TearDown();
  }
  void Post(UINT message) { ASSERT_TRUE(::PostMessageA(window.GetSafeHwnd(), message, 0, 0)); }
  // The wake-up timer is still set on the main window.
  bool WakeUpTimerSet() { return ::KillTimer(window.GetSafeHwnd(), kIdleLoopWakeTimer) != FALSE; }

  TestApp app;
  TestWindow window;
};

// With nothing to do the pass ends when its wake-up timer fires, however long the user waits.
TEST_F(IdleLoopPass, PassWithoutMessagesEndsByItsWakeUpTimer) {
  plat::test::Script({R"({"do":"wait","ms":3000})"});
  CIdleMessageLoop loop;
  const DWORD begun = GetTickCount();
  EXPECT_FALSE(loop.Run(500));
  EXPECT_EQ(GetTickDiff(begun, GetTickCount()), 500u);
  ASSERT_EQ(window.Count(WM_TIMER), 1);
  EXPECT_EQ(window.received[0].second, kIdleLoopWakeTimer);
  EXPECT_FALSE(WakeUpTimerSet());
  EXPECT_EQ(app.idleCalls, (std::vector<LONG>{0, 1}));
}

TEST_F(IdleLoopPass, WaitingMessagesAreAllDispatchedWithoutWaitingOrIdleWork) {
  for (int i = 0; i < 3; ++i) Post(kUserMessage);
  CIdleMessageLoop loop;
  const DWORD begun = GetTickCount();
  EXPECT_FALSE(loop.Run(500));
  EXPECT_EQ(GetTickCount(), begun);
  EXPECT_EQ(window.Count(kUserMessage), 3);
  EXPECT_TRUE(app.idleCalls.empty());
  EXPECT_FALSE(WakeUpTimerSet());
}

// The quit message is put back for the loop outside, with its code, after what came before it.
TEST_F(IdleLoopPass, QuitTakenIsPostedAgain) {
  Post(kUserMessage);
  ::PostQuitMessage(7);
  CIdleMessageLoop loop;
  EXPECT_TRUE(loop.Run(500));
  EXPECT_EQ(window.Count(kUserMessage), 1);
  int code = -1;
  EXPECT_TRUE(plat::ui::QuitPending(&code));
  EXPECT_EQ(code, 7);
  EXPECT_FALSE(WakeUpTimerSet());
  // A second pass takes it at once again.
  EXPECT_TRUE(CIdleMessageLoop().Run(-1));
  EXPECT_TRUE(plat::ui::QuitPending());
}

// Only a pass with a time-out sets the wake-up timer, and only while it runs.
TEST_F(IdleLoopPass, WakeUpTimerOnlyWithATimeOut) {
  for (int timeout : {500, -1}) {
    SCOPED_TRACE(timeout);
    bool setDuringThePass = false;
    window.onMessage = [&](UINT) {
      setDuringThePass = WakeUpTimerSet();
      if (setDuringThePass) ::SetTimer(window.GetSafeHwnd(), kIdleLoopWakeTimer, 500, nullptr);
    };
    Post(kUserMessage);
    CIdleMessageLoop loop;
    EXPECT_FALSE(loop.Run(timeout));
    EXPECT_EQ(setDuringThePass, timeout != -1);
    EXPECT_FALSE(WakeUpTimerSet());
  }
}

TEST_F(IdleLoopPass, PassWithoutMainWindowSetsNoTimer) {
  app.m_pMainWnd = nullptr;
  bool timerSet = true;
  window.onMessage = [&](UINT) { timerSet = WakeUpTimerSet(); };
  Post(kUserMessage);
  CIdleMessageLoop loop(&app);
  EXPECT_FALSE(loop.Run(500));
  EXPECT_EQ(window.Count(kUserMessage), 1);
  EXPECT_FALSE(timerSet);
}

// Idle work runs until the application has none left, and again only after an idle message or
// ResetIdle.
TEST_F(IdleLoopPass, IdleWorkAgainAfterAnIdleMessageOrReset) {
  // At its last idle call the application posts a message that is not an idle message.
  app.onIdle = [&](LONG count) {
    if (count == 2) Post(kNonIdleMessage);
    return count < 2 ? TRUE : FALSE;
  };
  CIdleMessageLoop loop;
  EXPECT_FALSE(loop.Run(500));
  EXPECT_EQ(app.idleCalls, (std::vector<LONG>{0, 1, 2}));

  Post(kUserMessage);
  EXPECT_FALSE(loop.Run(500));
  EXPECT_EQ(app.idleCalls, (std::vector<LONG>{0, 1, 2}));

  // The idle message of the pass before lets this one do idle work from the start.
  EXPECT_FALSE(loop.Run(500));
  EXPECT_EQ(app.idleCalls, (std::vector<LONG>{0, 1, 2, 0, 1, 2}));

  loop.ResetIdle();
  EXPECT_FALSE(loop.Run(500));
  EXPECT_EQ(app.idleCalls, (std::vector<LONG>{0, 1, 2, 0, 1, 2, 0, 1, 2}));
  EXPECT_EQ(window.Count(kNonIdleMessage), 3);
}

}  // namespace
