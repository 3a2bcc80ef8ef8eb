// The queue orders and key messages the Windows build meets under Wine
// (tests/win32_orders.h, checked there by tests/windows/), replayed on the
// virtual desktop through our port.
#include "tests/win32_orders.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <string>

#include "tests/fresh_process.h"

namespace {

using win32_orders::Do;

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

class Win32OrdersTest : public FreshProcess,
                        public ::testing::WithParamInterface<win32_orders::Case> {};

TEST_P(Win32OrdersTest, PortGivesWhatWindowsGives) {
  const win32_orders::Case& c = GetParam();
  ASSERT_NE(OpenShownWindow("orders", DefWindowProcA), nullptr);
  std::array<bool, 256> held{};
  for (const auto& step : c.steps) {
    const virtual_desktop::KeyPlace place{step.scan, step.extended};
    switch (step.what) {
      case Do::KeyDown:
        // A press of a key that is down is the keyboard's auto-repeat.
        if (held[step.key]) {
          virtual_desktop::KeyRepeat(0, step.key, place);
        } else {
          virtual_desktop::KeyDown(0, step.key, place);
        }
        held[step.key] = true;
        break;
      case Do::KeyUp:
        virtual_desktop::KeyUp(0, step.key, place);
        held[step.key] = false;
        break;
      case Do::Move:
        virtual_desktop::MoveCursorInClient(0, {step.x, step.y});
        break;
      case Do::Press:
        virtual_desktop::PressLeft(0);
        break;
      case Do::Release:
        virtual_desktop::ReleaseLeft(0);
        break;
      case Do::Close:
        virtual_desktop::CloseBox(0);
        break;
      case Do::Quit:
        virtual_desktop::Call(0, [code = static_cast<int>(step.key)] { PostQuitMessage(code); });
        break;
    }
  }
  std::string got;
  std::string expected;
  MSG msg{};
  for (int i = 0; i < 40 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    const bool known = static_cast<std::size_t>(i) < c.expected.size();
    got += Describe(msg.message, msg.wParam,
                    known && !LParamMatters(c.expected[static_cast<std::size_t>(i)].message)
                        ? 0
                        : msg.lParam) +
           " ";
  }
  for (const auto& m : c.expected)
    expected += Describe(m.message, m.wParam, LParamMatters(m.message) ? m.lParam : 0) + " ";
  EXPECT_EQ(got, expected) << c.name;
}

std::string CaseName(const ::testing::TestParamInfo<win32_orders::Case>& info) {
  std::string name;
  for (const char ch : std::string(info.param.name)) {
    if (std::isalnum(static_cast<unsigned char>(ch)) != 0) name += ch;
    if (ch == '+' || ch == ' ') name += '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Queue, Win32OrdersTest, ::testing::ValuesIn(win32_orders::QueueCases()),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Keys, Win32OrdersTest, ::testing::ValuesIn(win32_orders::KeyCases()),
                         CaseName);

}  // namespace
