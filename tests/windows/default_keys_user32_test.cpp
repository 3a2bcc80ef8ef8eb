// The handled cases of tests/win32_orders.h: input read as the program reads
// it, into a procedure that leaves everything to the real DefWindowProcA
// (or the program's own), with the window menu's modal loop and the keyboard
// move run by the real user32.
#include <algorithm>
#include <string>
#include <vector>

#include "input/drag_state.h"
#include "input/main_window_proc.h"
#include "platform/win32.h"
#include "tests/win32_orders.h"
#include "tests/windows/check.h"
#include "tests/windows/test_window.h"

namespace {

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

// The same for a keyboard move, which Esc ends.
void CALLBACK EndHeldLoop(HWND hwnd, UINT message, UINT_PTR id, DWORD time) {
  Key(win32_orders::Down(VK_ESCAPE, win32_orders::kScanEsc));
  Key(win32_orders::Up(VK_ESCAPE, win32_orders::kScanEsc));
  EndHeldMenu(hwnd, message, id, time);
}

void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

void Mouse(DWORD flags) {
  INPUT input = {};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  SendInput(1, &input, sizeof input);
}

// One step of the program's cases, from the thread that plays them.
void Play(const TestWindow& window, const win32_orders::Step& step) {
  using win32_orders::Do;
  switch (step.what) {
    case Do::Move: {
      const POINT p = window.ToScreen(step.x, step.y);
      SetCursorPos(p.x, p.y);
      break;
    }
    case Do::MoveBy: {
      POINT p;
      GetCursorPos(&p);
      SetCursorPos(p.x + step.x, p.y + step.y);
      // The warp alone is no input a modal loop reads.
      Mouse(MOUSEEVENTF_MOVE);
      break;
    }
    case Do::Press:
      Mouse(MOUSEEVENTF_LEFTDOWN);
      break;
    case Do::Release:
      Mouse(MOUSEEVENTF_LEFTUP);
      break;
    case Do::RightPress:
      Mouse(MOUSEEVENTF_RIGHTDOWN);
      break;
    case Do::RightRelease:
      Mouse(MOUSEEVENTF_RIGHTUP);
      break;
    default:
      Key(step);
      break;
  }
}

struct Player {
  const TestWindow* window;
  const std::vector<win32_orders::Step>* steps;
  volatile LONG done;
};

// The steps a little apart, as a hand gives them, while the test's thread
// reads: the menu's and the move's loops run inside its DispatchMessageA.
DWORD WINAPI PlaySteps(void* argument) {
  auto* player = static_cast<Player*>(argument);
  Sleep(100);
  for (const auto& step : *player->steps) {
    Play(*player->window, step);
    Sleep(60);
  }
  Sleep(300);
  InterlockedExchange(&player->done, 1);
  return 0;
}

void Report(Check& check, const char* name, const std::vector<std::string>& got,
            const std::vector<std::string>& want) {
  std::string text = Str(name, ":");
  for (std::size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
    const std::string g = i < got.size() ? got[i] : "(nothing)";
    const std::string w = i < want.size() ? want[i] : "(nothing)";
    text += g == w ? Str("\n      ", i, ": ", g)
                   : Str("\n    ! ", i, ": expected ", w, "\n    ! ", i, ":   actual ", g);
  }
  check.Fail(text);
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
    if (got != want) Report(check, c.name, got, want);
  }
}

SKIVORA_CASE(TheWindowMenuAndTheKeyboardMoveAroundTheProgramAreAsTheTableSays) {
  for (const auto& c : win32_orders::ProgramCases()) {
    TestWindow window("Skivora program menu test", FollowProgram);
    const HWND hwnd = window.hwnd();
    SetForegroundWindow(hwnd);
    SetFocus(hwnd);
    // Away from where the menu's popup opens.
    const POINT rest = window.ToScreen(200, 250);
    SetCursorPos(rest.x, rest.y);
    Pump();
    startX = startY = 0;
    dragging = 0;
    received.clear();
    RECT before;
    GetWindowRect(hwnd, &before);
    menu_held = false;
    const UINT_PTR timer =
        SetTimer(nullptr, 0, static_cast<UINT>(60 * c.steps.size() + 3000), EndHeldLoop);
    Player player{&window, &c.steps, 0};
    const HANDLE thread = CreateThread(nullptr, 0, PlaySteps, &player, 0, nullptr);
    while (InterlockedCompareExchange(&player.done, 0, 0) == 0) {
      Pump();
      Sleep(5);
    }
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    Pump();
    KillTimer(nullptr, timer);
    if (menu_held) check.Fail(Str(c.name, ": a modal loop was still running after the last step"));
    RECT after;
    GetWindowRect(hwnd, &after);
    const auto got = win32_orders::Described(received, hwnd);
    const auto want = win32_orders::Described(c.expected, hwnd);
    if (got != want) Report(check, c.name, got, want);
    const long dx = after.left - before.left;
    const long dy = after.top - before.top;
    if (dx != c.moved_x || dy != c.moved_y)
      check.Fail(Str(c.name, ": the window moved (", dx, ", ", dy, "), expected (", c.moved_x, ", ",
                     c.moved_y, ")"));
    if (dragging != 0) check.Fail(Str(c.name, ": still dragging"));
  }
}

}  // namespace
