// The message queue and timers: retrieval order, timers made when taken, posting from threads.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/framework.h"
#include "platform/test/ui_fixture.h"

namespace {

// Checks the order in which the queue hands out posted messages, the quit and timers, and what
// becomes of messages sent from other threads or to destroyed windows. Recorder notes timer
// messages and those from WM_USER up as they reach its window procedure, then passes them to the
// base class. Some tests pump through the fixture and read seen; others take messages with
// PeekMessage and look at the MSG, since nothing is dispatched to the window then.
class Recorder : public CWnd {
 public:
  std::vector<std::pair<UINT, WPARAM>> seen;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message >= WM_USER || message == WM_TIMER) seen.emplace_back(message, wParam);
    return CWnd::WindowProc(message, wParam, lParam);
  }
  bool Make() {
    WNDCLASSEXA existing{};
    // A registered class can outlast the window of an earlier test in the same process, and
    // registering the name again would fail.
    if (!GetClassInfoExA(nullptr, "QueueTest", &existing)) {
      WNDCLASSEXA wc{};
      wc.lpfnWndProc = AfxWndProc;
      wc.lpszClassName = "QueueTest";
      RegisterClassExA(&wc);
    }
    return CreateEx(0, "QueueTest", "q", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr) != FALSE;
  }
};

using Queue = plat::test::UiFixture;

// Moves the clock from another thread: nothing is pumped, as while the user-interface thread is busy.
void SkipWhileBusy(unsigned ms) {
  // Joined at once, so the clock has already moved when the caller goes on.
  std::thread([ms] { plat::clock::Skip(ms); }).join();
}

TEST_F(Queue, PostedBeforeTimerAndQuitBeforeTimer) {
  Recorder w;
  ASSERT_TRUE(w.Make());
  w.SetTimer(7, 100, nullptr);
  RunFor(100);
  w.seen.clear();
  SkipWhileBusy(100);  // the timer is due again, nothing taken yet
  w.PostMessage(WM_USER + 1, 1);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 1u);
  // Posted after the timer fell due, yet it must be taken first. GetMessage answers FALSE for the
  // quit and leaves the code in wParam.
  PostQuitMessage(5);
  ASSERT_FALSE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.wParam, 5u);
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
}

TEST_F(Queue, OnePendingTimerMessageHoweverLongBusy) {
  Recorder w;
  ASSERT_TRUE(w.Make());
  w.SetTimer(1, 50, nullptr);
  // 1000 ms cover 20 periods of the 50 ms timer, yet only one message may come out.
  SkipWhileBusy(1000);
  MSG msg;
  int timers = 0;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_TIMER) ++timers;
  }
  EXPECT_EQ(timers, 1);
}

TEST_F(Queue, EarliestDueTimerFirstTiesBySetOrder) {
  Recorder w;
  ASSERT_TRUE(w.Make());
  w.SetTimer(2, 100, nullptr);
  w.SetTimer(1, 100, nullptr);
  w.SetTimer(3, 50, nullptr);
  // Timer 3 has been due since 50 ms; 2 and 1 both fall due at 100 ms and 2 was set first, which
  // gives 3, 2, 1.
  SkipWhileBusy(100);
  MSG msg;
  std::vector<WPARAM> order;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
    if (msg.message == WM_TIMER) order.push_back(msg.wParam);
  EXPECT_EQ(order, (std::vector<WPARAM>{3, 2, 1}));
}

int g_procCalls = 0;
void CALLBACK CountingProc(HWND, UINT, UINT_PTR, DWORD) { ++g_procCalls; }

TEST_F(Queue, TimerWithProcedureNeverReachesTheWindow) {
  Recorder w;
  ASSERT_TRUE(w.Make());
  g_procCalls = 0;
  w.SetTimer(9, 10, CountingProc);
  RunFor(10);
  EXPECT_EQ(g_procCalls, 1);
  EXPECT_TRUE(w.seen.empty());
}

TEST_F(Queue, MessageToWindowDestroyedBeforeDispatchIsDropped) {
  auto* w = new Recorder;
  ASSERT_TRUE(w->Make());
  // Copied while the object still exists, to post to the dead window later.
  HWND h = w->m_hWnd;
  PostMessage(h, WM_USER + 2, 0, 0);
  delete w;
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PostMessage(h, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), 1400u);
}

TEST_F(Queue, EightThreadsPostingAreDeliveredInOrderPerThread) {
  Recorder w;
  ASSERT_TRUE(w.Make());
  constexpr int kThreads = 8, kEach = 10000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) ASSERT_TRUE(PostMessage(w.m_hWnd, WM_USER + t, static_cast<WPARAM>(i), 0));
    });
  // Nothing pumps until the threads have ended, so the queue must hold all 80000 messages.
  for (auto& t : threads) t.join();
  PumpUntilIdle();
  std::vector<WPARAM> next(kThreads, 0);
  ASSERT_EQ(w.seen.size(), static_cast<std::size_t>(kThreads * kEach));
  for (auto& [message, value] : w.seen) {
    int t = static_cast<int>(message - WM_USER);
    // next[t] is the value due next from thread t. Threads may interleave, but a lost, doubled or
    // swapped message within one thread fails here.
    EXPECT_EQ(value, next[t]++);
  }
}

TEST_F(Queue, SendToNullWindowFromWorkerAnswersZero) {
  LRESULT answer = 1;
  std::thread([&] { answer = SendMessage(nullptr, WM_USER, 0, 0); }).join();
  EXPECT_EQ(answer, 0);
}

TEST_F(Queue, SendToRealWindowFromWorkerIsFatal) {
  Recorder w;
  ASSERT_TRUE(w.Make());
  HWND h = w.m_hWnd;
  EXPECT_EXIT(std::thread([&] { SendMessage(h, WM_USER, 0, 0); }).join(), ::testing::ExitedWithCode(4), "");
}

}  // namespace
