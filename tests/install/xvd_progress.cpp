// XvdDecompressBuffer's progress message: sent to a given window after every inflate step and once
// at the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/xvd_decoder.h"
#include "install/xvd_fixtures.h"
#include "platform/framework.h"
#include "platform/test/ui_fixture.h"

namespace {

// Packs data into a container, has XvdDecompressBuffer unpack it with a window and kProgress as
// the target, and counts the messages that reach the window. ProgressWindow keeps both parameters
// of each one in seen. The tests read that list right after the call without pumping a queue, so
// the messages must have been handled before the call returns.
constexpr UINT kProgress = WM_USER + 77;

class ProgressWindow : public CWnd {
 public:
  std::vector<std::pair<WPARAM, LPARAM>> seen;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kProgress) seen.emplace_back(wParam, lParam);
    return CWnd::WindowProc(message, wParam, lParam);
  }
  bool Make() {
    WNDCLASSEXA existing{};
    // Both tests make this window, and a class name can be registered only once per process, so a
    // class found here is used again.
    if (!GetClassInfoExA(nullptr, "XvdProgressTest", &existing)) {
      WNDCLASSEXA wc{};
      wc.lpfnWndProc = AfxWndProc;
      wc.lpszClassName = "XvdProgressTest";
      RegisterClassExA(&wc);
    }
    return CreateEx(0, "XvdProgressTest", "p", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr) != FALSE;
  }
};

using XvdProgress = plat::test::UiFixture;

}  // namespace

TEST_F(XvdProgress, OneMessagePerStepAndOneAtTheEnd) {
  std::string text;
  while (text.size() < 100000) text += "item=" + std::to_string(text.size() % 97) + "\r\n";
  const xvdtest::Bytes data(text.begin(), text.end());
  const xvdtest::Bytes container = xvdtest::ContainerOf(data);
  ProgressWindow window;
  ASSERT_TRUE(window.Make());
  BYTE* block = nullptr;
  DWORD size = 0;
  ASSERT_EQ(XvdDecompressBuffer(container.data(), container.size(), &block, &size, window.GetSafeHwnd(), kProgress), 0);
  EXPECT_EQ(xvdtest::Bytes(block, block + size), data);
  XvdFreeBuffer(block);
  // Each step yields a full 8196 bytes of output except the last, which ends the stream unreported.
  const size_t steps = (data.size() + 8195) / 8196;
  // For the 100000 to 100008 bytes built above this is 13: twelve full steps plus the closing
  // message.
  EXPECT_EQ(window.seen.size(), steps);
  for (const auto& [wParam, lParam] : window.seen) {
    EXPECT_EQ(wParam, 0u);
    EXPECT_EQ(lParam, 0);
  }
  window.DestroyWindow();
}

TEST_F(XvdProgress, FailureStillSendsTheFinalMessage) {
  xvdtest::Bytes container = xvdtest::ContainerOf(xvdtest::GameLikeData(1000));
  // Byte 12 is the first one after the header; flipping a bit there breaks zlib's header check, so
  // no step succeeds.
  container[12] ^= 1;
  ProgressWindow window;
  ASSERT_TRUE(window.Make());
  BYTE* block = nullptr;
  DWORD size = 0;
  EXPECT_EQ(XvdDecompressBuffer(container.data(), container.size(), &block, &size, window.GetSafeHwnd(), kProgress),
            Z_DATA_ERROR);
  XvdFreeBuffer(block);
  EXPECT_EQ(window.seen.size(), 1u);
  window.DestroyWindow();
}
