// WinMain on the virtual desktop: start-up, the calls of each frame in their
// order, the texts, the colours and the exit codes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "input/main_window_proc.h"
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

// The traced calls of that name.
std::vector<port::TracedCall> CallsNamed(std::string_view name) {
  std::vector<port::TracedCall> found;
  for (const port::TracedCall& call : virtual_desktop::Trace()) {
    if (call.name == name) found.push_back(call);
  }
  return found;
}

template <typename T>
std::int64_t Address(T pointer) {
  return reinterpret_cast<std::intptr_t>(pointer);
}

TEST_F(FrameLoopTest, StartUpGivesEveryFieldAndArgumentAsWindowsWants) {
  virtual_desktop::Key(35, VK_ESCAPE);
  ASSERT_EQ(virtual_desktop::RunProgram(), 0);
  const auto register_class = CallsNamed("RegisterClassA");
  ASSERT_EQ(register_class.size(), 1u);
  // The class's fields in WNDCLASSA's order.
  EXPECT_THAT(register_class[0].args(),
              ::testing::ElementsAre(0, Address(&MainWindowProc), 0, 0,
                                     Address(virtual_desktop::ProgramInstance()),
                                     Address(LoadIconA(nullptr, IDI_WINLOGO)),
                                     Address(LoadCursorA(nullptr, IDC_ARROW)),
                                     Address(GetStockObject(WHITE_BRUSH)), 0, ::testing::Ne(0)));
  EXPECT_THAT(register_class[0].texts, ::testing::ElementsAre("Skivora Sample 2"));

  const auto create_window = CallsNamed("CreateWindowExA");
  ASSERT_EQ(create_window.size(), 1u);
  // Extended style, style, x, y, width, height, parent, menu, instance,
  // parameter, and the two names' addresses.
  EXPECT_THAT(create_window[0].args(),
              ::testing::ElementsAre(0, WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT, CW_USEDEFAULT, 400,
                                     400, 0, 0, Address(virtual_desktop::ProgramInstance()), 0,
                                     ::testing::Gt(0xFFFF), ::testing::Gt(0xFFFF)));
  EXPECT_THAT(create_window[0].texts, ::testing::ElementsAre("Skivora Sample 2", "Skivora Test 2"));

  // One way of asking, every time: any message of any window, removed.
  const auto peeks = CallsNamed("PeekMessageA");
  ASSERT_FALSE(peeks.empty());
  for (const port::TracedCall& peek : peeks) {
    EXPECT_THAT(peek.args(), ::testing::ElementsAre(::testing::Ne(0), 0, 0, 0, PM_REMOVE))
        << peek.Text();
  }
}

TEST_F(FrameLoopTest, ShowsTheWindowNormallyWhateverTheShowCommand) {
  const int commands[] = {SW_HIDE,          SW_SHOWNORMAL,      SW_SHOWMINIMIZED,
                          SW_SHOWMAXIMIZED, SW_SHOWMINNOACTIVE, SW_SHOWDEFAULT};
  for (const int command : commands) {
    SCOPED_TRACE(command);
    Restart({});
    virtual_desktop::Key(15, VK_ESCAPE);
    ASSERT_EQ(virtual_desktop::RunProgram(command), 0);
    const auto trace = TraceLines(virtual_desktop::Trace());
    EXPECT_EQ(std::ranges::count_if(
                  trace, [](const std::string& line) { return line.starts_with("ShowWindow("); }),
              1);
    EXPECT_THAT(trace, ::testing::Contains("ShowWindow(1)"));
    EXPECT_TRUE(virtual_desktop::WindowShown());
  }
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

// The generator is seeded once per process: a second drag goes on with the
// sequence where the first left it.
TEST_F(FrameLoopTest, SecondDragContinuesTheColourSequence) {
  InClient(0, {20, 20});
  virtual_desktop::PressLeft(0);
  InClient(1, {60, 80});
  virtual_desktop::ReleaseLeft(35);
  InClient(60, {30, 40});
  virtual_desktop::PressLeft(60);
  InClient(61, {90, 10});
  virtual_desktop::Key(95, VK_ESCAPE);
  ASSERT_EQ(virtual_desktop::RunProgram(), 0);
  const auto two_drags = FrameColours();

  // One drag as long as both, in a fresh process.
  Restart({});
  InClient(0, {20, 20});
  virtual_desktop::PressLeft(0);
  InClient(1, {60, 80});
  virtual_desktop::Key(static_cast<std::uint32_t>(10 * two_drags.size() + 5), VK_ESCAPE);
  ASSERT_EQ(virtual_desktop::RunProgram(), 0);
  const auto one_drag = FrameColours();

  ASSERT_GE(two_drags.size(), 6u);
  ASSERT_GE(one_drag.size(), two_drags.size());
  EXPECT_EQ(two_drags,
            std::vector(one_drag.begin(), one_drag.begin() + static_cast<long>(two_drags.size())));
}

// The anchor keeps the low 16 bits of the client point, sign-extended; the
// cursor's end is printed in full.
TEST_F(FrameLoopTest, AnchorBeyond16BitsPrintsX1SignExtendedAndX2InFull) {
  InClient(0, {10, 10});
  virtual_desktop::PressLeft(0);
  // The cursor is far away by the time the press is handled.
  InClient(0, {65536 + 37, 40000});
  virtual_desktop::Key(25, VK_ESCAPE);
  ASSERT_EQ(virtual_desktop::RunProgram(), 0);
  const auto trace = TraceLines(virtual_desktop::Trace());
  EXPECT_THAT(trace,
              ::testing::Contains(R"(wsprintfA("Drag:ON x1:037 y1:-25536 x2:65573 y2:40000"))"));
  EXPECT_THAT(trace, ::testing::Contains(
                         R"(TextOutA(10,10,"Drag:ON x1:037 y1:-25536 x2:65573 y2:40000",42))"));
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
      {"Shift+X", [] { virtual_desktop::Key(15, 'X', {.shift = true}); }},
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

// Keys with Shift, Ctrl and Alt as the Windows build takes them: with Alt
// held (and no Ctrl) a key is a system key the program never sees, and
// Alt+F4 closes the window through default processing.
TEST_F(FrameLoopTest, KeyTableEndsAsOnWindows) {
  using virtual_desktop::Modifiers;
  const struct {
    const char* name = nullptr;
    Modifiers modifiers;
  } combos[] = {
      {"plain", {}},
      {"Shift", {.shift = true}},
      {"Ctrl", {.control = true}},
      {"Alt", {.alt = true}},
      {"Ctrl+Alt (AltGr)", {.control = true, .alt = true}},
      {"Shift+Alt", {.shift = true, .alt = true}},
  };
  const struct {
    const char* name;
    unsigned key;
    bool quit_key;
  } keys[] = {{"Esc", VK_ESCAPE, true}, {"X", 'X', true},     {"F9", VK_F9, true},
              {"F12", VK_F12, true},    {"F4", VK_F4, false}, {"F10", VK_F10, false},
              {"Q", 'Q', false}};
  for (const auto& combo : combos) {
    for (const auto& key : keys) {
      SCOPED_TRACE(std::string(combo.name) + "+" + key.name);
      Restart({});
      virtual_desktop::Key(15, key.key, combo.modifiers);
      virtual_desktop::Call(100, [] { PostQuitMessage(0); });
      EXPECT_EQ(virtual_desktop::RunProgram(), 0);
      const bool system = combo.modifiers.alt && !combo.modifiers.control;
      const bool closes = key.key == VK_F4 && system;
      const bool quits = (key.quit_key && !system) || closes;
      EXPECT_EQ(virtual_desktop::Now() < 100, quits);
      EXPECT_EQ(virtual_desktop::WindowOpen(), !closes);
    }
  }
}

TEST_F(FrameLoopTest, PlainXRightAfterAltXEnds) {
  virtual_desktop::Key(15, 'X', {.alt = true});
  virtual_desktop::Key(15, 'X');
  EXPECT_EQ(virtual_desktop::RunProgram(), 0);
  EXPECT_EQ(virtual_desktop::Now(), 20u);
  EXPECT_THAT(TraceLines(virtual_desktop::Trace()),
              ::testing::Contains("DefWindowProcA(WM_SYSKEYDOWN)"));
}

TEST_F(FrameLoopTest, HeldKeyRepeatsAsKeyDown) {
  // A key that is not a quit key, held: its repeats reach the program as
  // WM_KEYDOWN, and the quit key's first press still ends it.
  virtual_desktop::KeyDown(15, 'Q');
  virtual_desktop::KeyRepeat(20, 'Q');
  virtual_desktop::KeyRepeat(30, 'Q');
  virtual_desktop::KeyUp(35, 'Q');
  virtual_desktop::KeyDown(40, VK_ESCAPE);
  virtual_desktop::KeyRepeat(40, VK_ESCAPE);
  EXPECT_EQ(virtual_desktop::RunProgram(), 0);
  EXPECT_EQ(virtual_desktop::Now(), 40u);
  EXPECT_EQ(
      std::ranges::count(TraceLines(virtual_desktop::Trace()), "DispatchMessageA(WM_KEYDOWN)"), 4);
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
