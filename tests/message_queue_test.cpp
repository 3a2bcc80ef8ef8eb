// The message queue: order, the quit message last, input turned into window
// messages, and mouse coordinates while captured.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "tests/fresh_process.h"

namespace {

std::vector<MSG> Drain() {
  std::vector<MSG> out;
  MSG msg{};
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    out.push_back(msg);
    if (msg.message == WM_QUIT) break;
  }
  return out;
}

std::vector<UINT> Messages(const std::vector<MSG>& msgs) {
  std::vector<UINT> out;
  out.reserve(msgs.size());
  for (const MSG& m : msgs) out.push_back(m.message);
  return out;
}

class MessageQueueTest : public FreshProcess {
 protected:
  void SetUp() override {
    FreshProcess::SetUp();
    hwnd_ = OpenShownWindow("queue", DefWindowProcA);
    ASSERT_NE(hwnd_, nullptr);
  }
  HWND hwnd_ = nullptr;
};

TEST_F(MessageQueueTest, InputComesInOrderAndQuitComesLast) {
  virtual_desktop::MoveCursorInClient(0, {10, 10});
  virtual_desktop::Call(0, [] { PostQuitMessage(3); });
  virtual_desktop::PressLeft(0);
  virtual_desktop::Key(0, 'A');
  virtual_desktop::ReleaseLeft(0);
  virtual_desktop::CloseBox(0);
  const auto msgs = Drain();
  EXPECT_THAT(Messages(msgs), ::testing::ElementsAre(WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_KEYDOWN,
                                                     WM_KEYUP, WM_LBUTTONUP, WM_CLOSE, WM_QUIT));
  EXPECT_EQ(msgs.back().wParam, 3u);
  EXPECT_EQ(msgs.back().hwnd, nullptr);
  EXPECT_EQ(msgs[1].hwnd, hwnd_);
  EXPECT_EQ(msgs[1].wParam, static_cast<WPARAM>(MK_LBUTTON));
  EXPECT_EQ(msgs[1].lParam, MAKELONG(10, 10));
  EXPECT_EQ(msgs[2].wParam, static_cast<WPARAM>('A'));
  // Quit is removed once.
  MSG msg{};
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueueTest, PeekWithoutRemoveLeavesTheMessage) {
  virtual_desktop::Key(0, VK_F1);
  MSG msg{};
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(VK_F1));
}

TEST_F(MessageQueueTest, PendingMovesMergeIntoTheNewest) {
  for (int i = 0; i < 1000; ++i) virtual_desktop::MoveCursorInClient(0, {i % 300, i % 200});
  virtual_desktop::PressLeft(0);
  virtual_desktop::MoveCursorInClient(0, {5, 6});
  const auto msgs = Drain();
  ASSERT_THAT(Messages(msgs), ::testing::ElementsAre(WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_MOUSEMOVE));
  EXPECT_EQ(msgs[0].lParam, MAKELONG(999 % 300, 999 % 200));
  EXPECT_EQ(msgs[2].lParam, MAKELONG(5, 6));
  EXPECT_EQ(msgs[2].wParam, static_cast<WPARAM>(MK_LBUTTON));
}

TEST_F(MessageQueueTest, PointerOutsideReachesTheWindowOnlyWhileCaptured) {
  virtual_desktop::MoveCursorInClient(0, {-30, 500});
  virtual_desktop::PressLeft(0);
  EXPECT_TRUE(Drain().empty());

  SetCapture(hwnd_);
  virtual_desktop::MoveCursorInClient(0, {-30, 500});
  virtual_desktop::ReleaseLeft(0);
  const auto msgs = Drain();
  ASSERT_THAT(Messages(msgs), ::testing::ElementsAre(WM_MOUSEMOVE, WM_LBUTTONUP));
  // Client coordinates travel as signed 16-bit halves.
  EXPECT_EQ(static_cast<short>(LOWORD(msgs[1].lParam)), -30);
  EXPECT_EQ(static_cast<short>(HIWORD(msgs[1].lParam)), 500);
  EXPECT_EQ(msgs[1].pt.x, 100 - 30);
  EXPECT_EQ(msgs[1].pt.y, 120 + 500);
}

TEST_F(MessageQueueTest, CloseBoxMessageDestroysTheWindowThroughDefaultProcessing) {
  virtual_desktop::Key(0, 'B');
  virtual_desktop::CloseBox(0);
  virtual_desktop::Key(0, 'C');
  MSG msg{};
  std::vector<UINT> dispatched;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    dispatched.push_back(msg.message);
    DispatchMessageA(&msg);
  }
  // What was queued behind the close went with the window.
  EXPECT_THAT(dispatched, ::testing::ElementsAre(WM_KEYDOWN, WM_KEYUP, WM_CLOSE));
  EXPECT_FALSE(virtual_desktop::WindowOpen());
  EXPECT_EQ(GetDC(hwnd_), nullptr);
}

}  // namespace
