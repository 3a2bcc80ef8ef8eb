// The queue orders and key messages of tests/win32_orders.h, played with
// SendInput and PostMessageA on a real window and read back undispatched.
#include <cstdio>
#include <string>

#include "platform/win32.h"
#include "tests/win32_orders.h"
#include "tests/windows/check.h"
#include "tests/windows/test_window.h"

namespace {

using win32_orders::Do;

void Send(INPUT input) {
  SendInput(1, &input, sizeof input);
}

void Play(const TestWindow& window, const win32_orders::Step& step) {
  INPUT input = {};
  switch (step.what) {
    case Do::KeyDown:
    case Do::KeyUp:
      input.type = INPUT_KEYBOARD;
      input.ki.wVk = static_cast<WORD>(step.key);
      input.ki.wScan = static_cast<WORD>(step.scan);
      input.ki.dwFlags = (step.what == Do::KeyUp ? KEYEVENTF_KEYUP : 0) |
                         (step.extended ? KEYEVENTF_EXTENDEDKEY : 0);
      Send(input);
      break;
    case Do::Move: {
      const POINT p = window.ToScreen(step.x, step.y);
      SetCursorPos(p.x, p.y);
      break;
    }
    case Do::Press:
    case Do::Release:
      input.type = INPUT_MOUSE;
      input.mi.dwFlags = step.what == Do::Press ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
      Send(input);
      break;
    case Do::MoveBy:
    case Do::RightPress:
    case Do::RightRelease:
      // Only the window menu's cases (default_keys_user32_test.cpp) use these.
      break;
    case Do::Close:
      PostMessageA(window.hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    case Do::Quit:
      PostQuitMessage(static_cast<int>(step.key));
      break;
  }
}

bool LParamMatters(UINT message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
         (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

std::string Describe(UINT message, WPARAM wParam, LPARAM lParam) {
  char text[64];
  std::snprintf(text, sizeof text, "0x%04X(0x%llX, 0x%08lX)", message,
                static_cast<unsigned long long>(wParam), static_cast<unsigned long>(lParam));
  return text;
}

void RunTable(Check& check, const std::vector<win32_orders::Case>& cases) {
  TestWindow window("Skivora queue test", DefWindowProcA);
  SetForegroundWindow(window.hwnd());
  SetFocus(window.hwnd());
  for (const auto& c : cases) {
    DrainMessages();
    for (const auto& step : c.steps) Play(window, step);
    Sleep(50);  // input travels through the server
    std::vector<MSG> got;
    MSG msg;
    while (got.size() < 40 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) got.push_back(msg);
    bool same = got.size() == c.expected.size();
    for (std::size_t i = 0; same && i < got.size(); ++i) {
      const auto& want = c.expected[i];
      same = got[i].message == want.message && got[i].wParam == want.wParam &&
             (!LParamMatters(want.message) || got[i].lParam == want.lParam);
    }
    if (same) continue;
    std::string text = Str(c.name, ":\n  got     ");
    for (const MSG& m : got) text += Describe(m.message, m.wParam, m.lParam) + " ";
    text += "\n  expected ";
    for (const auto& m : c.expected) text += Describe(m.message, m.wParam, m.lParam) + " ";
    check.Fail(text);
  }
}

SKIVORA_CASE(QueueHandsOutPostedThenQuitThenInput) {
  RunTable(check, win32_orders::QueueCases());
}

SKIVORA_CASE(KeysWithShiftCtrlAndAltComeAsWindowsSends) {
  RunTable(check, win32_orders::KeyCases());
}

// Default processing of Alt+F4 posts the close command, which then closes.
LRESULT CALLBACK CountCloses(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  static int closes = 0;
  if (message == WM_USER) return closes;
  if (message == WM_CLOSE) {
    ++closes;
    return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

SKIVORA_CASE(AltF4PostsTheCloseCommandOtherSystemKeysDoNothing) {
  TestWindow window("Skivora Alt+F4 test", CountCloses);
  const HWND hwnd = window.hwnd();
  const LRESULT before = SendMessageA(hwnd, WM_USER, 0, 0);
  DefWindowProcA(hwnd, WM_SYSKEYDOWN, VK_F4, 0x003E0001);  // F4 without Alt
  DefWindowProcA(hwnd, WM_SYSKEYDOWN, VK_F9, 0x20430001);
  DefWindowProcA(hwnd, WM_SYSKEYDOWN, 'X', 0x202D0001);
  MSG msg;
  if (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE))
    check.Fail(Str("a system key other than Alt+F4 queued 0x", std::hex, msg.message));
  DefWindowProcA(hwnd, WM_SYSKEYDOWN, VK_F4, 0x203E0001);
  if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) || msg.message != WM_SYSCOMMAND ||
      msg.wParam != SC_CLOSE || msg.hwnd != hwnd) {
    check.Fail("Alt+F4 posted no WM_SYSCOMMAND SC_CLOSE");
  } else {
    DispatchMessageA(&msg);
  }
  if (SendMessageA(hwnd, WM_USER, 0, 0) != before + 1)
    check.Fail("the close command did not send WM_CLOSE");
  DrainMessages();
}

}  // namespace
