// The handled cases of tests/win32_orders.h: input read as the program reads
// it, into a procedure that leaves everything to the real DefWindowProcA,
// with the window menu's modal loop run by the real user32.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/win32_orders.h"
#include "tests/windows/check.h"
#include "tests/windows/test_window.h"

namespace {

std::vector<win32_orders::Received> received;
int depth = 0;

LRESULT CALLBACK Follow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (win32_orders::Followed(message)) received.push_back({message, wParam, lParam, depth > 0});
  ++depth;
  const LRESULT result = DefWindowProcA(hwnd, message, wParam, lParam);
  --depth;
  return result;
}

void Key(const win32_orders::Step& step) {
  INPUT input = {};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = static_cast<WORD>(step.key);
  input.ki.wScan = static_cast<WORD>(step.scan);
  input.ki.dwFlags = (step.what == win32_orders::Do::KeyUp ? KEYEVENTF_KEYUP : 0) |
                     (step.extended ? KEYEVENTF_EXTENDEDKEY : 0);
  SendInput(1, &input, sizeof input);
}

// A menu that is still open after every key was read would hold the test:
// the timer, whose message the menu loop dispatches, ends it and says so.
bool menu_held = false;
void CALLBACK EndHeldMenu(HWND /*hwnd*/, UINT /*message*/, UINT_PTR /*id*/, DWORD /*time*/) {
  menu_held = true;
  EndMenu();
}

void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

SKIVORA_CASE(DefaultProcessingOfKeysAndTheWindowMenuIsAsTheTableSays) {
  for (const auto& c : win32_orders::HandledCases()) {
    TestWindow window("Skivora default keys test", Follow);
    const HWND hwnd = window.hwnd();
    SetForegroundWindow(window.hwnd());
    SetFocus(window.hwnd());
    Pump();
    received.clear();
    menu_held = false;
    const UINT_PTR timer = SetTimer(nullptr, 0, 3000, EndHeldMenu);
    for (const auto& step : c.steps) Key(step);
    Sleep(50);  // input travels through the server
    Pump();
    Sleep(50);
    Pump();
    KillTimer(nullptr, timer);
    if (!IsWindow(hwnd)) window.Forget();
    const auto got = win32_orders::Described(received, hwnd);
    const auto want = win32_orders::Described(c.expected, hwnd);
    if (menu_held) check.Fail(Str(c.name, ": the menu was still open after the last key"));
    if (got == want) continue;
    std::string text = Str(c.name, ":");
    for (std::size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
      const std::string g = i < got.size() ? got[i] : "(nothing)";
      const std::string w = i < want.size() ? want[i] : "(nothing)";
      text += g == w ? Str("\n      ", i, ": ", g)
                     : Str("\n    ! ", i, ": expected ", w, "\n    ! ", i, ":   actual ", g);
    }
    check.Fail(text);
  }
}

}  // namespace
