// What Windows puts in a thread's queue for a few scripts of input, posted
// messages and quits, as the Windows build meets it under Wine. The same
// table is checked against the real user32 (tests/windows/) and against our
// port on the virtual desktop, so that the two cannot drift apart.
#pragma once

#include <vector>

#include "platform/win32.h"

namespace win32_orders {

enum class Do { KeyDown, KeyUp, Move, Press, Release, Close, Quit };

struct Step {
  Do what;
  unsigned key = 0;  // virtual-key code; for Quit the exit code
  unsigned scan = 0;
  bool extended = false;
  int x = 0;  // client point of a move
  int y = 0;
};

inline Step Down(unsigned vk, unsigned scan, bool extended = false) {
  return {Do::KeyDown, vk, scan, extended};
}
inline Step Up(unsigned vk, unsigned scan, bool extended = false) {
  return {Do::KeyUp, vk, scan, extended};
}
inline Step Move(int x, int y) {
  return {Do::Move, 0, 0, false, x, y};
}
inline Step Press() {
  return {Do::Press};
}
inline Step Release() {
  return {Do::Release};
}
// The window manager's close request: Wine's X11 driver posts it as
// WM_SYSCOMMAND SC_CLOSE, and so does our port.
inline Step Close() {
  return {Do::Close};
}
inline Step Quit(int code) {
  return {Do::Quit, static_cast<unsigned>(code)};
}

struct Message {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;  // compared for key and mouse messages only
};

struct Case {
  const char* name;
  std::vector<Step> steps;
  std::vector<Message> expected;  // everything PeekMessageA removes, in order
};

// Scan codes of a PC keyboard.
constexpr unsigned kScanA = 0x1E;
constexpr unsigned kScanB = 0x30;
constexpr unsigned kScanX = 0x2D;
constexpr unsigned kScanEsc = 0x01;
constexpr unsigned kScanF4 = 0x3E;
constexpr unsigned kScanF9 = 0x43;
constexpr unsigned kScanF10 = 0x44;
constexpr unsigned kScanF12 = 0x58;
constexpr unsigned kScanShift = 0x2A;
constexpr unsigned kScanCtrl = 0x1D;
constexpr unsigned kScanAlt = 0x38;
constexpr unsigned kScanLeft = 0x4B;

inline LPARAM Point(int x, int y) {
  return static_cast<LPARAM>(MAKELONG(x, y));
}

// The queue's order: posted messages, then the quit message, then input;
// pointer moves merge behind other input only.
inline std::vector<Case> QueueCases() {
  return {
      {"posted first, then the quit, then input",
       {Down('A', kScanA), Close(), Quit(5), Down('B', kScanB), Up('A', kScanA), Up('B', kScanB)},
       {{WM_SYSCOMMAND, SC_CLOSE, 0},
        {WM_QUIT, 5, 0},
        {WM_KEYDOWN, 'A', 0x001E0001},
        {WM_KEYDOWN, 'B', 0x00300001},
        {WM_KEYUP, 'A', static_cast<LPARAM>(0xC01E0001)},
        {WM_KEYUP, 'B', static_cast<LPARAM>(0xC0300001)}}},
      {"a quit overtakes earlier input",
       {Down(VK_ESCAPE, kScanEsc), Up(VK_ESCAPE, kScanEsc), Quit(6)},
       {{WM_QUIT, 6, 0},
        {WM_KEYDOWN, VK_ESCAPE, 0x00010001},
        {WM_KEYUP, VK_ESCAPE, static_cast<LPARAM>(0xC0010001)}}},
      {"the last of two quits counts", {Quit(1), Quit(2)}, {{WM_QUIT, 2, 0}}},
      {"moves merge across posted messages but not across other input",
       {Move(10, 10), Move(20, 20), Close(), Move(30, 30), Down('X', kScanX), Up('X', kScanX),
        Move(40, 40), Move(50, 50)},
       {{WM_SYSCOMMAND, SC_CLOSE, 0},
        {WM_MOUSEMOVE, 0, Point(30, 30)},
        {WM_KEYDOWN, 'X', 0x002D0001},
        {WM_KEYUP, 'X', static_cast<LPARAM>(0xC02D0001)},
        {WM_MOUSEMOVE, 0, Point(50, 50)}}},
      {"a button between moves keeps both",
       {Move(60, 60), Press(), Move(70, 70), Release()},
       {{WM_MOUSEMOVE, 0, Point(60, 60)},
        {WM_LBUTTONDOWN, MK_LBUTTON, Point(60, 60)},
        {WM_MOUSEMOVE, MK_LBUTTON, Point(70, 70)},
        {WM_LBUTTONUP, 0, Point(70, 70)}}},
  };
}

constexpr LPARAM L(unsigned long bits) {
  return static_cast<LPARAM>(bits);
}

// Key messages for keys with Shift, Ctrl and Alt: which are system keys and
// the lParam bits of each (repeat count, scan code, extended, Alt down,
// previous state, transition).
inline std::vector<Case> KeyCases() {
  return {
      {"X",
       {Down('X', kScanX), Up('X', kScanX)},
       {{WM_KEYDOWN, 'X', L(0x002D0001)}, {WM_KEYUP, 'X', L(0xC02D0001)}}},
      {"Shift+X",
       {Down(VK_SHIFT, kScanShift), Down('X', kScanX), Up('X', kScanX), Up(VK_SHIFT, kScanShift)},
       {{WM_KEYDOWN, VK_SHIFT, L(0x002A0001)},
        {WM_KEYDOWN, 'X', L(0x002D0001)},
        {WM_KEYUP, 'X', L(0xC02D0001)},
        {WM_KEYUP, VK_SHIFT, L(0xC02A0001)}}},
      {"Ctrl+X",
       {Down(VK_CONTROL, kScanCtrl), Down('X', kScanX), Up('X', kScanX), Up(VK_CONTROL, kScanCtrl)},
       {{WM_KEYDOWN, VK_CONTROL, L(0x001D0001)},
        {WM_KEYDOWN, 'X', L(0x002D0001)},
        {WM_KEYUP, 'X', L(0xC02D0001)},
        {WM_KEYUP, VK_CONTROL, L(0xC01D0001)}}},
      {"Alt+X",
       {Down(VK_MENU, kScanAlt), Down('X', kScanX), Up('X', kScanX), Up(VK_MENU, kScanAlt)},
       {{WM_SYSKEYDOWN, VK_MENU, L(0x20380001)},
        {WM_SYSKEYDOWN, 'X', L(0x202D0001)},
        {WM_SYSKEYUP, 'X', L(0xE02D0001)},
        {WM_KEYUP, VK_MENU, L(0xC0380001)}}},
      {"Alt+F9",
       {Down(VK_MENU, kScanAlt), Down(VK_F9, kScanF9), Up(VK_F9, kScanF9), Up(VK_MENU, kScanAlt)},
       {{WM_SYSKEYDOWN, VK_MENU, L(0x20380001)},
        {WM_SYSKEYDOWN, VK_F9, L(0x20430001)},
        {WM_SYSKEYUP, VK_F9, L(0xE0430001)},
        {WM_KEYUP, VK_MENU, L(0xC0380001)}}},
      {"Alt+F12",
       {Down(VK_MENU, kScanAlt), Down(VK_F12, kScanF12), Up(VK_F12, kScanF12),
        Up(VK_MENU, kScanAlt)},
       {{WM_SYSKEYDOWN, VK_MENU, L(0x20380001)},
        {WM_SYSKEYDOWN, VK_F12, L(0x20580001)},
        {WM_SYSKEYUP, VK_F12, L(0xE0580001)},
        {WM_KEYUP, VK_MENU, L(0xC0380001)}}},
      {"Alt+Esc",
       {Down(VK_MENU, kScanAlt), Down(VK_ESCAPE, kScanEsc), Up(VK_ESCAPE, kScanEsc),
        Up(VK_MENU, kScanAlt)},
       {{WM_SYSKEYDOWN, VK_MENU, L(0x20380001)},
        {WM_SYSKEYDOWN, VK_ESCAPE, L(0x20010001)},
        {WM_SYSKEYUP, VK_ESCAPE, L(0xE0010001)},
        {WM_KEYUP, VK_MENU, L(0xC0380001)}}},
      {"Alt+F4",
       {Down(VK_MENU, kScanAlt), Down(VK_F4, kScanF4), Up(VK_F4, kScanF4), Up(VK_MENU, kScanAlt)},
       {{WM_SYSKEYDOWN, VK_MENU, L(0x20380001)},
        {WM_SYSKEYDOWN, VK_F4, L(0x203E0001)},
        {WM_SYSKEYUP, VK_F4, L(0xE03E0001)},
        {WM_KEYUP, VK_MENU, L(0xC0380001)}}},
      {"Shift+Alt+X",
       {Down(VK_SHIFT, kScanShift), Down(VK_MENU, kScanAlt), Down('X', kScanX), Up('X', kScanX),
        Up(VK_MENU, kScanAlt), Up(VK_SHIFT, kScanShift)},
       {{WM_KEYDOWN, VK_SHIFT, L(0x002A0001)},
        {WM_SYSKEYDOWN, VK_MENU, L(0x20380001)},
        {WM_SYSKEYDOWN, 'X', L(0x202D0001)},
        {WM_SYSKEYUP, 'X', L(0xE02D0001)},
        {WM_KEYUP, VK_MENU, L(0xC0380001)},
        {WM_KEYUP, VK_SHIFT, L(0xC02A0001)}}},
      // AltGr is Ctrl+Alt: no system keys, though the Alt bit is set.
      {"Ctrl+Alt+X",
       {Down(VK_CONTROL, kScanCtrl), Down(VK_MENU, kScanAlt), Down('X', kScanX), Up('X', kScanX),
        Up(VK_MENU, kScanAlt), Up(VK_CONTROL, kScanCtrl)},
       {{WM_KEYDOWN, VK_CONTROL, L(0x001D0001)},
        {WM_KEYDOWN, VK_MENU, L(0x20380001)},
        {WM_KEYDOWN, 'X', L(0x202D0001)},
        {WM_KEYUP, 'X', L(0xE02D0001)},
        {WM_KEYUP, VK_MENU, L(0xC0380001)},
        {WM_KEYUP, VK_CONTROL, L(0xC01D0001)}}},
      {"Alt, then Ctrl released first",
       {Down(VK_MENU, kScanAlt), Down(VK_CONTROL, kScanCtrl), Up(VK_CONTROL, kScanCtrl),
        Up(VK_MENU, kScanAlt)},
       {{WM_SYSKEYDOWN, VK_MENU, L(0x20380001)},
        {WM_KEYDOWN, VK_CONTROL, L(0x201D0001)},
        {WM_SYSKEYUP, VK_CONTROL, L(0xE01D0001)},
        {WM_KEYUP, VK_MENU, L(0xC0380001)}}},
      {"Ctrl+Alt alone",
       {Down(VK_CONTROL, kScanCtrl), Down(VK_MENU, kScanAlt), Up(VK_MENU, kScanAlt),
        Up(VK_CONTROL, kScanCtrl)},
       {{WM_KEYDOWN, VK_CONTROL, L(0x001D0001)},
        {WM_KEYDOWN, VK_MENU, L(0x20380001)},
        {WM_KEYUP, VK_MENU, L(0xC0380001)},
        {WM_KEYUP, VK_CONTROL, L(0xC01D0001)}}},
      {"Alt alone, held until it repeats",
       {Down(VK_MENU, kScanAlt), Down(VK_MENU, kScanAlt), Up(VK_MENU, kScanAlt)},
       {{WM_SYSKEYDOWN, VK_MENU, L(0x20380001)},
        {WM_SYSKEYDOWN, VK_MENU, L(0x60380001)},
        {WM_SYSKEYUP, VK_MENU, L(0xC0380001)}}},
      {"right Alt alone",
       {Down(VK_MENU, kScanAlt, true), Up(VK_MENU, kScanAlt, true)},
       {{WM_SYSKEYDOWN, VK_MENU, L(0x21380001)}, {WM_SYSKEYUP, VK_MENU, L(0xC1380001)}}},
      {"Alt released before the key",
       {Down(VK_MENU, kScanAlt), Down('X', kScanX), Up(VK_MENU, kScanAlt), Up('X', kScanX)},
       {{WM_SYSKEYDOWN, VK_MENU, L(0x20380001)},
        {WM_SYSKEYDOWN, 'X', L(0x202D0001)},
        {WM_KEYUP, VK_MENU, L(0xC0380001)},
        {WM_KEYUP, 'X', L(0xC02D0001)}}},
      {"F10 alone is a system key",
       {Down(VK_F10, kScanF10), Up(VK_F10, kScanF10)},
       {{WM_SYSKEYDOWN, VK_F10, L(0x00440001)}, {WM_SYSKEYUP, VK_F10, L(0xC0440001)}}},
      {"Ctrl+F10 too",
       {Down(VK_CONTROL, kScanCtrl), Down(VK_F10, kScanF10), Up(VK_F10, kScanF10),
        Up(VK_CONTROL, kScanCtrl)},
       {{WM_KEYDOWN, VK_CONTROL, L(0x001D0001)},
        {WM_SYSKEYDOWN, VK_F10, L(0x00440001)},
        {WM_SYSKEYUP, VK_F10, L(0xC0440001)},
        {WM_KEYUP, VK_CONTROL, L(0xC01D0001)}}},
      {"a held key repeats with the previous-state bit",
       {Down('A', kScanA), Down('A', kScanA), Down('A', kScanA), Up('A', kScanA)},
       {{WM_KEYDOWN, 'A', L(0x001E0001)},
        {WM_KEYDOWN, 'A', L(0x401E0001)},
        {WM_KEYDOWN, 'A', L(0x401E0001)},
        {WM_KEYUP, 'A', L(0xC01E0001)}}},
      {"an extended key",
       {Down(VK_LEFT, kScanLeft, true), Up(VK_LEFT, kScanLeft, true)},
       {{WM_KEYDOWN, VK_LEFT, L(0x014B0001)}, {WM_KEYUP, VK_LEFT, L(0xC14B0001)}}},
  };
}

}  // namespace win32_orders
