// WinMain on the virtual desktop: start-up, the calls of each frame in their
// order, the texts, the colours and the exit codes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "platform/port/trace.h"
#include "tests/call_sequence.h"
#include "tests/fresh_process.h"
#include "tests/support/instruction_text.h"

namespace {

using virtual_desktop::Point;

const std::string kInstruction = port::QuotedBytes(kInstructionText);

// WinMain's start-up, up to its first look at the queue.
const CallSequence kStartUp = {
    "GetStockObject(0)",
    "LoadCursorA(32512)",
    "LoadIconA(32517)",
    R"(RegisterClassA("Skivora Sample 2"))",
    R"(CreateWindowExA(0x0,"Skivora Sample 2","Skivora Test 2",0x00C80000,-2147483648,-2147483648,400,400))",
    "DefWindowProcA(WM_NCCREATE)",
    "DefWindowProcA(WM_CREATE)",
    "ShowWindow(1)",
    "DefWindowProcA(WM_SHOWWINDOW)",
    "UpdateWindow()",
    "DefWindowProcA(WM_PAINT)",
    "DefWindowProcA(WM_ERASEBKGND)",
    "PeekMessageA()=0",
};

// A frame with no drag, from the empty queue to the pause.
const CallSequence kIdleFrame = {
    "PeekMessageA()=0",
    "GetDC()",
    "BitBlt(0,0,400,400,0x00FF0062)",
    R"(wsprintfA("Drag:OFF"))",
    "lstrlenA()=8",
    R"(TextOutA(10,10,"Drag:OFF",8))",
    "wsprintfA(" + kInstruction + ")",
    "lstrlenA()=44",
    "TextOutA(10,30," + kInstruction + ",44)",
    "ReleaseDC()",
    "Sleep(10)",
};

class FrameLoopTest : public FreshProcess {
 protected:
  static void InClient(std::uint32_t at, Point p) { virtual_desktop::MoveCursorInClient(at, p); }
};

TEST_F(FrameLoopTest, StartsUpAndDrawsIdleFrames) {
  virtual_desktop::Key(35, VK_ESCAPE);
  EXPECT_EQ(virtual_desktop::RunProgram(), 0);
  EXPECT_EQ(virtual_desktop::WindowTitle(), "Skivora Test 2");
  EXPECT_EQ(virtual_desktop::ClientSize(), (Point{394, 375}));
  const std::span<const port::TracedCall> trace = virtual_desktop::Trace();
  EXPECT_TRUE(CallsAre("start-up", trace.first(std::min(trace.size(), kStartUp.size())), kStartUp));
  EXPECT_TRUE(CallsAre("idle frame", TraceRun("PeekMessageA()=0", "Sleep(10)"), kIdleFrame));
}

TEST_F(FrameLoopTest, IdleScreenIsWhiteWithBothTextLines) {
  virtual_desktop::Key(25, VK_ESCAPE);
  ASSERT_EQ(virtual_desktop::RunProgram(), 0);
  const auto& screen = virtual_desktop::Screen();
  ASSERT_TRUE(screen.has_value());
  int status_ink = 0;
  int instruction_ink = 0;
  int stray = 0;
  for (int y = 0; y < screen->height(); ++y) {
    for (int x = 0; x < screen->width(); ++x) {
      const std::uint32_t p = screen->at(x, y);
      if (p == port::kWhite) continue;
      const bool ink = p == port::kBlack;
      if (ink && y >= 10 && y < 26 && x >= 10 && x < 10 + 8 * 8) {
        ++status_ink;
      } else if (ink && y >= 30 && y < 46 && x >= 10 && x < 10 + 22 * 16) {
        ++instruction_ink;
      } else {
        ++stray;
      }
    }
  }
  EXPECT_GT(status_ink, 40);
  EXPECT_GT(instruction_ink, 400);
  EXPECT_EQ(stray, 0);
  virtual_desktop::WriteScreenPng(::testing::TempDir() + "idle.png");
}

TEST_F(FrameLoopTest, DragFrameSamplesTheCursorPlotsAndPrintsBothEnds) {
  InClient(0, {5, 7});
  virtual_desktop::PressLeft(0);
  InClient(5, {123, 45});
  virtual_desktop::Key(25, VK_ESCAPE);
  ASSERT_EQ(virtual_desktop::RunProgram(), 0);

  const std::string status = R"("Drag:ON x1:005 y1:007 x2:123 y2:045")";
  // A frame of a drag from (5,7) with the cursor at (123,45), from its first
  // GetDC to the pause; the line's own pixel calls are checked elsewhere, so
  // only their bracket shows.
  const CallSequence drag_frame = {
      "GetDC()",
      "BitBlt(0,0,400,400,0x00FF0062)",
      "GetCursorPos()=(223,165)",
      "ScreenToClient()=(123,45)",
      "GetDC()",
      "ReleaseDC()",
      "wsprintfA(" + status + ")",
      "lstrlenA()=35",
      "TextOutA(10,10," + status + ",35)",
      "wsprintfA(" + kInstruction + ")",
      "lstrlenA()=44",
      "TextOutA(10,30," + kInstruction + ",44)",
      "ReleaseDC()",
      "Sleep(10)",
  };
  // The first frame after the move: its cursor sample is the new point.
  const auto& trace = virtual_desktop::Trace();
  const auto sample = std::ranges::find_if(trace, [](const port::TracedCall& call) {
    return call.name == "GetCursorPos" && call.args().size() == 2 && call.args()[0] == 223 &&
           call.args()[1] == 165;
  });
  ASSERT_NE(sample, trace.end());
  auto frame =
      TraceRun("GetDC()", "Sleep(10)", static_cast<std::size_t>(sample - trace.begin()) - 2);
  std::erase_if(frame, [](const port::TracedCall& call) { return call.name == "SetPixel"; });
  EXPECT_TRUE(CallsAre("drag frame", frame, drag_frame));
}

// Every pixel call of one frame, so the colour of each drag frame shows.
std::vector<unsigned> FrameColours() {
  std::vector<unsigned> colours;
  bool in_frame = false;
  for (const port::TracedCall& call : virtual_desktop::Trace()) {
    if (call.name == "GetCursorPos") in_frame = true;
    if (in_frame && call.name == "SetPixel") {
      colours.push_back(static_cast<unsigned>(call.args()[2]));
      in_frame = false;
    }
  }
  return colours;
}

TEST_F(FrameLoopTest, FirstDragFramesOfAFreshProcessHaveTheKnownColours) {
  // Idle frames first: they must not consume draws.
  InClient(55, {20, 20});
  virtual_desktop::PressLeft(55);
  InClient(56, {60, 80});
  virtual_desktop::Key(78, VK_ESCAPE);
  ASSERT_EQ(virtual_desktop::RunProgram(), 0);
  const auto colours = FrameColours();
  ASSERT_GE(colours.size(), 2u);
  EXPECT_EQ(colours[0], RGB(0, 144, 49));
  EXPECT_EQ(colours[1], RGB(207, 149, 122));
  // The screen shows the last frame's line in its one colour.
  EXPECT_EQ(virtual_desktop::Screen()->at(60, 80) & 0xFFFFFF,
            ((colours.back() & 0xFF) << 16) | (colours.back() & 0xFF00) | (colours.back() >> 16));
}

TEST_F(FrameLoopTest, CapturedCursorLeftOfTheWindowPrintsANegativeX2) {
  InClient(0, {30, 50});
  virtual_desktop::PressLeft(0);
  InClient(5, {-20, 60});
  virtual_desktop::Key(25, VK_ESCAPE);
  ASSERT_EQ(virtual_desktop::RunProgram(), 0);
  EXPECT_THAT(TraceLines(virtual_desktop::Trace()),
              ::testing::Contains(R"(TextOutA(10,10,"Drag:ON x1:030 y1:050 x2:-20 y2:060",35))"));
  // Plotted towards the outside point: its first pixel outside is asked for.
  EXPECT_TRUE(std::ranges::any_of(virtual_desktop::Trace(), [](const port::TracedCall& call) {
    return call.name == "SetPixel" && call.args()[0] == -20 && call.args()[1] == 60;
  }));
}

TEST_F(FrameLoopTest, ReleaseEndsTheLineWithTheNextFrame) {
  InClient(0, {30, 50});
  virtual_desktop::PressLeft(0);
  InClient(5, {200, 60});
  virtual_desktop::ReleaseLeft(25);
  virtual_desktop::Key(45, VK_ESCAPE);
  ASSERT_EQ(virtual_desktop::RunProgram(), 0);
  const auto& screen = virtual_desktop::Screen();
  for (int x = 30; x <= 200; ++x) {
    ASSERT_EQ(screen->at(x, 55), port::kWhite) << x;
  }
  EXPECT_EQ(virtual_desktop::Trace().back().Text(), "PeekMessageA()=WM_QUIT");
}

TEST_F(FrameLoopTest, BacklogIsDrainedBeforeTheNextFrame) {
  for (int i = 0; i < 40; ++i) virtual_desktop::Key(15, 'A' + static_cast<unsigned>(i % 20));
  virtual_desktop::Key(35, VK_ESCAPE);
  ASSERT_EQ(virtual_desktop::RunProgram(), 0);
  // The frame after the keys came due begins only when the queue is empty.
  const auto& trace = virtual_desktop::Trace();
  std::size_t keys = 0;
  std::size_t draws_between = 0;
  bool draining = false;
  for (const std::string& line : TraceLines(trace)) {
    if (line == "DispatchMessageA(WM_KEYDOWN)") {
      ++keys;
      draining = true;
    } else if (line == "GetDC()" && draining && keys < 40) {
      ++draws_between;
    } else if (line == "PeekMessageA()=0") {
      draining = false;
    }
  }
  EXPECT_EQ(keys, 41u);
  EXPECT_EQ(draws_between, 0u);
}

TEST_F(FrameLoopTest, EndsWithZero) {
  const struct {
    const char* name;
    void (*script)();
  } endings[] = {
      {"Esc", [] { virtual_desktop::Key(15, VK_ESCAPE); }},
      {"X", [] { virtual_desktop::Key(15, 'X'); }},
      {"Shift+X", [] { virtual_desktop::Key(15, 'X', true); }},
      {"F9", [] { virtual_desktop::Key(15, VK_F9); }},
      {"F12", [] { virtual_desktop::Key(15, VK_F12); }},
      {"close box", [] { virtual_desktop::CloseBox(15); }},
      {"quit message with another value",
       [] { virtual_desktop::Call(15, [] { PostQuitMessage(7); }); }},
      {"quit message with a negative value",
       [] { virtual_desktop::Call(15, [] { PostQuitMessage(-3); }); }},
  };
  for (const auto& ending : endings) {
    SCOPED_TRACE(ending.name);
    Restart({});
    ending.script();
    EXPECT_EQ(virtual_desktop::RunProgram(), 0);
    EXPECT_FALSE(virtual_desktop::TimedOut());
  }
}

TEST_F(FrameLoopTest, OtherKeysKeepItRunning) {
  virtual_desktop::Key(15, 'Q');
  virtual_desktop::Key(16, VK_RETURN);
  virtual_desktop::Key(17, VK_F1);
  virtual_desktop::Call(200, [] {
    EXPECT_TRUE(virtual_desktop::WindowOpen());
    PostQuitMessage(0);
  });
  EXPECT_EQ(virtual_desktop::RunProgram(), 0);
  EXPECT_GE(virtual_desktop::Now(), 200u);
}

TEST_F(FrameLoopTest, CloseBoxDestroysTheWindowButAQuitKeyLeavesIt) {
  virtual_desktop::CloseBox(15);
  ASSERT_EQ(virtual_desktop::RunProgram(), 0);
  EXPECT_FALSE(virtual_desktop::WindowOpen());

  Restart({});
  virtual_desktop::Key(15, VK_F12);
  ASSERT_EQ(virtual_desktop::RunProgram(), 0);
  EXPECT_TRUE(virtual_desktop::WindowOpen());
}

TEST_F(FrameLoopTest, FailsWithOneWhenTheClassIsTaken) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "Skivora Sample 2";
  ASSERT_NE(RegisterClassA(&wc), 0);
  virtual_desktop::ClearTrace();
  EXPECT_EQ(virtual_desktop::RunProgram(), 1);
  EXPECT_FALSE(virtual_desktop::WindowOpen());
  EXPECT_FALSE(std::ranges::any_of(virtual_desktop::Trace(), [](const port::TracedCall& call) {
    return call.name == "CreateWindowExA";
  }));
}

TEST_F(FrameLoopTest, FailsWithOneWhenNoWindowCanBeMade) {
  Restart({.refuse_window = true});
  EXPECT_EQ(virtual_desktop::RunProgram(), 1);
  EXPECT_EQ(virtual_desktop::PresentCount(), 0);
  EXPECT_EQ(virtual_desktop::Trace().back().name, "CreateWindowExA");
}

}  // namespace
