// MainWindowProc with messages sent straight to it and the cursor placed on
// the virtual desktop.
#include "input/main_window_proc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "input/drag_state.h"
#include "platform/port/trace.h"
#include "tests/call_sequence.h"
#include "tests/fresh_process.h"

namespace {

using virtual_desktop::Point;

constexpr Point kOrigin{100, 120};

// A left press at client (37,120): the anchor is read from the cursor.
const CallSequence kPressAt37x120 = {
    "GetCursorPos()=(137,240)",
    "ScreenToClient()=(37,120)",
    "SetCapture()",
    "DefWindowProcA(WM_LBUTTONDOWN)",
};
// A left release during a drag: the capture goes, and the window hears of it.
const CallSequence kReleaseInDrag = {
    "ReleaseCapture()",
    "DefWindowProcA(WM_CAPTURECHANGED)",
    "DefWindowProcA(WM_LBUTTONUP)",
};
// A left release with no drag: nothing was captured, so nothing changes.
const CallSequence kReleaseWithoutDrag = {
    "ReleaseCapture()",
    "DefWindowProcA(WM_LBUTTONUP)",
};

class MainWindowProcTest : public FreshProcess {
 protected:
  void SetUp() override {
    FreshProcess::SetUp();
    hwnd_ = OpenShownWindow("proc", MainWindowProc);
    ASSERT_NE(hwnd_, nullptr);
    virtual_desktop::ClearTrace();
  }

  LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return MainWindowProc(hwnd_, message, wParam, lParam);
  }

  void PressAt(Point client) {
    virtual_desktop::PlaceCursor({kOrigin.x + client.x, kOrigin.y + client.y});
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(client.x, client.y));
  }

  // The quit message, if one is waiting: its exit value.
  static std::optional<WPARAM> PendingQuit() {
    MSG msg{};
    if (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) && msg.message == WM_QUIT) {
      return msg.wParam;
    }
    return std::nullopt;
  }

  HWND hwnd_ = nullptr;
};

TEST_F(MainWindowProcTest, PressAnchorsAtTheCursorAndCaptures) {
  PressAt({37, 120});
  EXPECT_EQ(startX, 37);
  EXPECT_EQ(startY, 120);
  EXPECT_EQ(dragging, 1);
  EXPECT_EQ(GetCapture(), hwnd_);
  EXPECT_TRUE(virtual_desktop::PointerCaptured());
  EXPECT_TRUE(CallsAre("press", virtual_desktop::Trace(), kPressAt37x120));
}

TEST_F(MainWindowProcTest, AnchorIsWhereTheCursorIsWhenHandledNotWhatTheMessageSays) {
  virtual_desktop::PlaceCursor({kOrigin.x + 50, kOrigin.y + 60});
  Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(5, 6));
  EXPECT_EQ(startX, 50);
  EXPECT_EQ(startY, 60);
}

TEST_F(MainWindowProcTest, AnchorKeepsTheLow16BitsOfTheClientPoint) {
  PressAt({65536 + 37, -3});
  EXPECT_EQ(startX, 37);
  EXPECT_EQ(startY, -3);
  PressAt({40000, -40000});
  EXPECT_EQ(startX, static_cast<short>(40000 - 65536));
  EXPECT_EQ(startY, static_cast<short>(65536 - 40000));
}

TEST_F(MainWindowProcTest, SecondPressMovesTheAnchorAndCapturesAgain) {
  PressAt({10, 20});
  virtual_desktop::ClearTrace();
  PressAt({200, 100});
  EXPECT_EQ(startX, 200);
  EXPECT_EQ(startY, 100);
  EXPECT_EQ(dragging, 1);
  EXPECT_EQ(GetCapture(), hwnd_);
  EXPECT_THAT(TraceLines(virtual_desktop::Trace()), ::testing::Contains("SetCapture()"));
}

TEST_F(MainWindowProcTest, ReleaseEndsTheDragAndTheCaptureButKeepsTheAnchor) {
  PressAt({10, 20});
  virtual_desktop::ClearTrace();
  Send(WM_LBUTTONUP, 0, MAKELONG(30, 40));
  EXPECT_EQ(dragging, 0);
  EXPECT_EQ(startX, 10);
  EXPECT_EQ(startY, 20);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_FALSE(virtual_desktop::PointerCaptured());
  EXPECT_TRUE(CallsAre("release in a drag", virtual_desktop::Trace(), kReleaseInDrag));
}

TEST_F(MainWindowProcTest, ReleaseWithoutPressIsHarmless) {
  Send(WM_LBUTTONUP);
  EXPECT_EQ(dragging, 0);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_TRUE(CallsAre("release without a drag", virtual_desktop::Trace(), kReleaseWithoutDrag));
}

TEST_F(MainWindowProcTest, LostCaptureDoesNotEndTheDrag) {
  PressAt({10, 20});
  virtual_desktop::StealCapture(0);
  MSG msg{};
  PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);  // delivers the loss
  EXPECT_FALSE(virtual_desktop::PointerCaptured());
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(dragging, 1);
}

TEST_F(MainWindowProcTest, QuitKeysPostTheQuitMessage) {
  const struct {
    const char* name;
    WPARAM key;
  } quit_keys[] = {{"Esc", VK_ESCAPE}, {"X", 'X'}, {"F9", VK_F9}, {"F12", VK_F12}};
  for (const auto& k : quit_keys) {
    SCOPED_TRACE(k.name);
    Send(WM_KEYDOWN, k.key, 1);
    EXPECT_EQ(PendingQuit(), WPARAM{0});
  }
}

TEST_F(MainWindowProcTest, OtherKeysDoNothing) {
  // 'x' is 0x78, the code of F9, and must come as 'X'; these are not it.
  const WPARAM keys[] = {'Q', VK_RETURN, VK_F1, VK_SPACE, 'Y', '8', VK_SHIFT, 0x7A, 0x79};
  for (const WPARAM key : keys) {
    SCOPED_TRACE(key);
    Send(WM_KEYDOWN, key, 1);
    EXPECT_EQ(PendingQuit(), std::nullopt);
  }
  // A released quit key is not a press.
  Send(WM_KEYUP, VK_ESCAPE, static_cast<LPARAM>(0xC0000001));
  EXPECT_EQ(PendingQuit(), std::nullopt);
  EXPECT_EQ(dragging, 0);
}

TEST_F(MainWindowProcTest, DestroyPostsTheQuitMessage) {
  EXPECT_TRUE(DestroyWindow(hwnd_));
  EXPECT_EQ(PendingQuit(), WPARAM{0});
  EXPECT_FALSE(virtual_desktop::WindowOpen());
}

TEST_F(MainWindowProcTest, EveryMessageEndsInDefaultProcessing) {
  const UINT messages[] = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_KEYDOWN,
                           WM_MOUSEMOVE,   WM_PAINT,     WM_CLOSE};
  for (const UINT message : messages) {
    SCOPED_TRACE(port::MessageName(message));
    virtual_desktop::ClearTrace();
    Send(message, message == WM_KEYDOWN ? 'A' : 0, 0);
    ASSERT_FALSE(virtual_desktop::Trace().empty());
    EXPECT_THAT(
        TraceLines(virtual_desktop::Trace()),
        ::testing::Contains(std::string("DefWindowProcA(") + port::MessageName(message) + ")"));
  }
  // WM_CLOSE went to default processing, which destroyed the window.
  EXPECT_FALSE(virtual_desktop::WindowOpen());
  EXPECT_EQ(PendingQuit(), WPARAM{0});
}

}  // namespace
