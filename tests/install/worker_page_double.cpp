// The install page's side of a whole run: the test's thread becomes the user-interface thread, a
// window takes the result message, and the queue is served between pumps.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/framework.h"
#include "platform/test/ui_fixture.h"
#include "platform/ui/message_queue.h"
#include "worker_support.h"

namespace worker_test {

namespace {

constexpr UINT kResultMessage = 0x8201;
constexpr const char* kClassName = "WorkerResultTest";

class CResultWindow : public CWnd {
 public:
  std::vector<Result> results;

  BOOL Make() {
    WNDCLASSEXA existing{};
    if (!GetClassInfoExA(nullptr, kClassName, &existing)) {
      WNDCLASSEXA wc{};
      wc.lpfnWndProc = AfxWndProc;
      wc.lpszClassName = kClassName;
      RegisterClassExA(&wc);
    }
    return CreateEx(0, kClassName, "result", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
  }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kResultMessage) {
      results.push_back(Result{LOWORD(wParam), static_cast<short>(HIWORD(wParam)), static_cast<int>(lParam)});
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

}  // namespace

struct PageDouble::Impl {
  CResultWindow window;
};

PageDouble::PageDouble() {
  plat::test::StartUi();
  impl_ = std::make_unique<Impl>();
  EXPECT_TRUE(impl_->window.Make());
}

PageDouble::~PageDouble() {
  impl_.reset();
  plat::test::StopUi();
}

HWND PageDouble::Window() const { return impl_->window.GetSafeHwnd(); }

std::optional<Result> PageDouble::Run(CCheckerCore& worker, const Handler& handler, std::vector<std::string>& log) {
  impl_->window.results.clear();
  if (!worker.Start()) {
    ADD_FAILURE() << "the worker's thread did not start";
    return std::nullopt;
  }
  // A limit on real time only so that a broken worker fails the test instead of hanging it.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < limit) {
    const int served = ServeQueueOnce(worker, handler, &log);
    plat::ui::PumpUntilIdle(true);
    if (!impl_->window.results.empty()) {
      EXPECT_EQ(impl_->window.results.size(), 1u) << "one result per job";
      EXPECT_FALSE(worker.HasNotifications()) << "the result comes after the last record was released";
      return impl_->window.results.front();
    }
    if (served == 0) std::this_thread::yield();
  }
  ADD_FAILURE() << "no result message from the worker";
  return std::nullopt;
}

}  // namespace worker_test
