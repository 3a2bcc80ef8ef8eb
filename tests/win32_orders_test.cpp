// The queue orders, key messages, default processing of keys with the window
// menu, and drawing calls at their edges that the Windows build meets under
// Wine (tests/win32_orders.h, checked there by tests/windows/), replayed on
// the virtual desktop through our port.
#include "tests/win32_orders.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "input/main_window_proc.h"
#include "tests/call_sequence.h"
#include "tests/fresh_process.h"

namespace {

using win32_orders::Do;

// The steps as the virtual desktop's script, all due at once, or `apart`
// milliseconds after each other.
void Play(const std::vector<win32_orders::Step>& steps, std::uint32_t apart = 0) {
  // Held keys by code, the extended ones (right Ctrl, right Alt) apart.
  std::array<bool, 512> held{};
  std::uint32_t at = 0;
  for (const auto& step : steps) {
    at += apart;
    const std::size_t slot = step.key + (step.extended ? 256u : 0u);
    // A host names both Shift keys VK_SHIFT, told apart by the scan code.
    const bool side_shift = step.key == VK_LSHIFT || step.key == VK_RSHIFT;
    const unsigned key = side_shift ? VK_SHIFT : step.key;
    const virtual_desktop::KeyPlace place{step.scan, step.extended, step.character};
    switch (step.what) {
      case Do::KeyDown:
        // A press of a key that is down is the keyboard's auto-repeat.
        if (held[slot]) {
          virtual_desktop::KeyRepeat(at, key, place);
        } else {
          virtual_desktop::KeyDown(at, key, place);
        }
        held[slot] = true;
        break;
      case Do::KeyUp:
        virtual_desktop::KeyUp(at, key, place);
        held[slot] = false;
        break;
      case Do::Move:
        virtual_desktop::MoveCursorInClient(at, {step.x, step.y});
        break;
      case Do::MoveBy:
        virtual_desktop::MoveCursorBy(at, {step.x, step.y});
        break;
      case Do::Press:
        virtual_desktop::PressLeft(at);
        break;
      case Do::Release:
        virtual_desktop::ReleaseLeft(at);
        break;
      case Do::RightPress:
        virtual_desktop::PressRight(at);
        break;
      case Do::RightRelease:
        virtual_desktop::ReleaseRight(at);
        break;
      case Do::Close:
        virtual_desktop::CloseBox(at);
        break;
      case Do::Quit:
        virtual_desktop::Call(at, [code = static_cast<int>(step.key)] { PostQuitMessage(code); });
        break;
    }
  }
}

std::string Describe(UINT message, WPARAM wParam, LPARAM lParam) {
  std::array<char, 64> text{};
  std::snprintf(text.data(), text.size(), "0x%04X(0x%llX, 0x%08lX)", message,
                static_cast<unsigned long long>(wParam),
                static_cast<unsigned long>(static_cast<DWORD>(lParam)));
  return text.data();
}

bool LParamMatters(UINT message) {
  return (message >= WM_KEYDOWN && message <= WM_SYSKEYUP) ||
         (message >= WM_MOUSEMOVE && message <= WM_MBUTTONUP);
}

template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char ch : std::string(info.param.name)) {
    if (std::isalnum(static_cast<unsigned char>(ch)) != 0) name += ch;
    if (ch == '+' || ch == ' ') name += '_';
  }
  return name;
}

// The colour tells the SetPixel cases apart.
std::string GdiCaseName(const ::testing::TestParamInfo<win32_orders::GdiCase>& info) {
  std::string name = CaseName(info);
  if (info.param.what != win32_orders::Draw::SetPixel) return name;
  std::array<char, 16> colour{};
  std::snprintf(colour.data(), colour.size(), "_%08lX",
                static_cast<unsigned long>(info.param.colour));
  return name + colour.data();
}

class Win32OrdersTest : public FreshProcess,
                        public ::testing::WithParamInterface<win32_orders::Case> {};

TEST_P(Win32OrdersTest, PortGivesWhatWindowsGives) {
  const win32_orders::Case& c = GetParam();
  ASSERT_NE(OpenShownWindow("orders", DefWindowProcA), nullptr);
  Play(c.steps);
  std::vector<std::string> got;
  std::vector<std::string> expected;
  MSG msg{};
  for (std::size_t i = 0; i < 40 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    const bool known = i < c.expected.size();
    const bool lparam = !known || LParamMatters(c.expected[i].message);
    got.push_back(Describe(msg.message, msg.wParam, lparam ? msg.lParam : 0));
  }
  for (const auto& m : c.expected)
    expected.push_back(Describe(m.message, m.wParam, LParamMatters(m.message) ? m.lParam : 0));
  EXPECT_TRUE(EntriesAre(c.name, got, expected));
}

INSTANTIATE_TEST_SUITE_P(Queue, Win32OrdersTest, ::testing::ValuesIn(win32_orders::QueueCases()),
                         CaseName<win32_orders::Case>);
INSTANTIATE_TEST_SUITE_P(Keys, Win32OrdersTest, ::testing::ValuesIn(win32_orders::KeyCases()),
                         CaseName<win32_orders::Case>);

// What the window procedure receives, with DefWindowProcA behind it, or the
// program's own procedure.
std::vector<win32_orders::Received> received;
int depth = 0;

LRESULT Followed(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (win32_orders::Followed(message)) received.push_back({message, wParam, lParam, depth > 0});
  ++depth;
  const LRESULT result = proc(hwnd, message, wParam, lParam);
  --depth;
  return result;
}

LRESULT CALLBACK Follow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return Followed(DefWindowProcA, hwnd, message, wParam, lParam);
}

LRESULT CALLBACK FollowProgram(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return Followed(MainWindowProc, hwnd, message, wParam, lParam);
}

// Reads the input as the program reads it; the modal loops run inside.
void ReadAsTheProgramDoes() {
  MSG msg{};
  for (int i = 0; i < 100 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (msg.message == WM_QUIT) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

class DefaultKeysTest : public FreshProcess,
                        public ::testing::WithParamInterface<win32_orders::HandledCase> {};

TEST_P(DefaultKeysTest, PortHandlesWhatWindowsHandles) {
  const win32_orders::HandledCase& c = GetParam();
  HWND hwnd = OpenShownWindow("default keys", Follow);
  ASSERT_NE(hwnd, nullptr);
  received.clear();
  Play(c.steps);
  ReadAsTheProgramDoes();
  EXPECT_FALSE(virtual_desktop::TimedOut()) << c.name << ": the menu was still open";
  EXPECT_TRUE(EntriesAre(c.name, win32_orders::Described(received, hwnd),
                         win32_orders::Described(c.expected, hwnd)));
}

INSTANTIATE_TEST_SUITE_P(Handled, DefaultKeysTest,
                         ::testing::ValuesIn(win32_orders::HandledCases()),
                         CaseName<win32_orders::HandledCase>);

// On a desktop whose window the port can move, with the pointer and the
// program's drag, each step a little after the one before, as a hand gives them.
class ProgramMenuTest : public FreshProcess,
                        public ::testing::WithParamInterface<win32_orders::HandledCase> {};

TEST_P(ProgramMenuTest, PortHandlesWhatWindowsHandles) {
  const win32_orders::HandledCase& c = GetParam();
  Restart({.movable = true});
  HWND hwnd = OpenShownWindow("program menu", FollowProgram);
  ASSERT_NE(hwnd, nullptr);
  received.clear();
  const virtual_desktop::Point before = virtual_desktop::WindowOrigin();
  Play(c.steps, 20);
  // The input comes as time passes; the program's loop reads it each frame.
  while (virtual_desktop::Now() < 20 * (c.steps.size() + 2) && !virtual_desktop::TimedOut()) {
    ReadAsTheProgramDoes();
    Sleep(10);
  }
  EXPECT_FALSE(virtual_desktop::TimedOut()) << c.name << ": a modal loop was still running";
  EXPECT_TRUE(EntriesAre(c.name, win32_orders::Described(received, hwnd),
                         win32_orders::Described(c.expected, hwnd)));
  const virtual_desktop::Point after = virtual_desktop::WindowOrigin();
  EXPECT_EQ(after.x - before.x, c.moved_x) << c.name;
  EXPECT_EQ(after.y - before.y, c.moved_y) << c.name;
  EXPECT_EQ(dragging, 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramMenuTest,
                         ::testing::ValuesIn(win32_orders::ProgramCases()),
                         CaseName<win32_orders::HandledCase>);

class GdiEdgesTest : public FreshProcess,
                     public ::testing::WithParamInterface<win32_orders::GdiCase> {};

TEST_P(GdiEdgesTest, PortDrawsWhatWindowsDraws) {
  const win32_orders::GdiCase& c = GetParam();
  HWND hwnd = OpenShownWindow("gdi edges", DefWindowProcA);
  ASSERT_NE(hwnd, nullptr);
  HDC dc = GetDC(hwnd);
  const auto size = virtual_desktop::ClientSize();
  BitBlt(dc, 0, 0, size.x, size.y, nullptr, 0, 0, WHITENESS);
  const int presents = virtual_desktop::PresentCount();
  const DWORD result = win32_orders::Perform(dc, c);
  if (c.what == win32_orders::Draw::ReleaseDC) {
    // Released: a second release finds nothing (and is a fault the DC
    // checks stop at).
#ifdef SKIVORA_DC_CHECKS
    EXPECT_DEATH(ReleaseDC(hwnd, dc), "without a matching GetDC");
#else
    EXPECT_EQ(ReleaseDC(hwnd, dc), 0) << c.name << ": released twice";
#endif
    // Released, so the frame is on the screen.
    EXPECT_EQ(virtual_desktop::PresentCount(), presents + 1) << c.name;
    EXPECT_EQ(virtual_desktop::OutstandingDCs(), 0) << c.name;
  }
  EXPECT_EQ(result, c.result) << c.name << std::hex << " 0x" << c.colour;
  for (const auto& p : c.pixels) {
    EXPECT_EQ(GetPixel(dc, p.x, p.y), p.colour) << c.name << std::hex << " 0x" << c.colour
                                                << std::dec << " at (" << p.x << ", " << p.y << ")";
  }
  if (c.what != win32_orders::Draw::ReleaseDC) ReleaseDC(hwnd, dc);
}

INSTANTIATE_TEST_SUITE_P(Gdi, GdiEdgesTest, ::testing::ValuesIn(win32_orders::GdiCases()),
                         GdiCaseName);

}  // namespace
