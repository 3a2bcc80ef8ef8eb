// What Windows puts in a thread's queue for a few scripts of input, posted
// messages and quits, as the Windows build meets it under Wine. The same
// table is checked against the real user32 (tests/windows/) and against our
// port on the virtual desktop, so that the two cannot drift apart.
#pragma once

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace win32_orders {

// The kinds of step a script can take. The key kinds read `key`, `scan` and `extended`, Move and
// MoveBy read `x` and `y`, and Quit reads its exit code from `key`. The four button kinds carry no
// position: they happen where the pointer last went, so Press after Move(60, 60) is expected at
// Point(60, 60).
enum class Do {
  KeyDown,
  KeyUp,
  Move,
  MoveBy,
  Press,
  Release,
  RightPress,
  RightRelease,
  Close,
  Quit
};

// One scripted action, whatever its kind. The helpers below fill it by position, so the order of
// the fields matters: Typing has to pass false, 0, 0 just to reach `character`. A field put in the
// middle would shift the values of every helper that names a later one.
struct Step {
  Do what;
  unsigned key = 0;  // virtual-key code; for Quit the exit code
  // Ends up in bits 16 to 23 of a key message's lParam: 0x2D for X gives 0x002D0001.
  unsigned scan = 0;
  // Becomes bit 24 of the lParam. It is all that separates right Alt (0x21380001) from left Alt
  // (0x20380001), since both have scan code 0x38.
  bool extended = false;
  int x = 0;  // client point of a move; how far a MoveBy goes
  int y = 0;
  // What the key types, as a host with a layout says it to our port (Wine
  // asks its own layout, US here); 0 where the key's code says it already.
  char32_t character = 0;
};

// A key going down. Two of these for the same key with no Up between them stand for a held key
// repeating: after the first Down('A'), the next ones are expected with bit 30 set, 0x401E0001.
inline Step Down(unsigned vk, unsigned scan, bool extended = false) {
  return {Do::KeyDown, vk, scan, extended};
}
// A press that also names the character it types, used for the digit and the bracket. The release
// that goes with it is a plain Up, as no character belongs to a release.
inline Step Typing(unsigned vk, unsigned scan, char32_t character) {
  return {Do::KeyDown, vk, scan, false, 0, 0, character};
}
// The release has to repeat the scan code and the extended flag of its press. With left and right
// Alt both down, Up without `extended` lets go of the left one and leaves Alt held by the right
// one.
inline Step Up(unsigned vk, unsigned scan, bool extended = false) {
  return {Do::KeyUp, vk, scan, extended};
}
// The pointer put at a client point, whatever its position was before.
inline Step Move(int x, int y) {
  return {Do::Move, 0, 0, false, x, y};
}
// The pointer from wherever it is (Windows puts it on the caption for a
// keyboard move).
inline Step MoveBy(int dx, int dy) {
  // Kept in the same two fields as a Move, so only `what` tells a distance from a point.
  return {Do::MoveBy, 0, 0, false, dx, dy};
}
// The left button goes down at the pointer's current place. A case that checks the point has to
// start with a Move, or the expected coordinates would depend on where the pointer happened to be.
inline Step Press() {
  return {Do::Press};
}
inline Step Release() {
  return {Do::Release};
}
// The right button, which matters to an open menu: a left press outside the menu leaves it, while
// a right click does not close one opened from the keyboard.
inline Step RightPress() {
  return {Do::RightPress};
}
inline Step RightRelease() {
  return {Do::RightRelease};
}
// The window manager's close request: Wine's X11 driver posts it as
// WM_SYSCOMMAND SC_CLOSE, and so does our port.
inline Step Close() {
  return {Do::Close};
}
// The exit code travels in the unsigned `key` field, so a negative code would be stored wrapped:
// -1 as 0xFFFFFFFF. It comes out as the wParam of WM_QUIT.
inline Step Quit(int code) {
  return {Do::Quit, static_cast<unsigned>(code)};
}

// An expected entry of the queue tables. It has no `sent` mark, unlike Received below, because
// these cases look only at what is taken from the queue and never dispatch it.
struct Message {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;  // compared for key and mouse messages only
};

// A script and the queue it must leave. The steps are all given before the queue's order is
// judged, which is why a step late in the script, such as a quit, can stand first in `expected`.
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
// Left Shift. The right one has a scan code of its own (0x36) and is not told apart by the
// extended flag.
constexpr unsigned kScanShift = 0x2A;
// Shared by both Ctrl keys; the right one is this code with `extended` set, giving 0x011D0001
// instead of 0x001D0001.
constexpr unsigned kScanCtrl = 0x1D;
constexpr unsigned kScanAlt = 0x38;
// The arrow keys share their codes with keys of the number pad, so the steps for them pass
// `extended` as true.
constexpr unsigned kScanLeft = 0x4B;
constexpr unsigned kScanRightShift = 0x36;
constexpr unsigned kScanC = 0x2E;
constexpr unsigned kScanR = 0x13;
constexpr unsigned kScanQ = 0x10;
constexpr unsigned kScanSpace = 0x39;
constexpr unsigned kScanEnter = 0x1C;
constexpr unsigned kScanBack = 0x0E;
constexpr unsigned kScanTab = 0x0F;
constexpr unsigned kScan1 = 0x02;
// Goes with VK_OEM_4, which is the [ key on the US layout the tables assume.
constexpr unsigned kScanBracket = 0x1A;
constexpr unsigned kScanM = 0x32;
constexpr unsigned kScanRight = 0x4D;
constexpr unsigned kScanDown = 0x50;

// Packs a client point as mouse messages carry it: x in the low 16 bits, y in the high 16.
// Point(320, 330) is 0x014A0140.
inline LPARAM Point(int x, int y) {
  return static_cast<LPARAM>(MAKELONG(x, y));
}

// The queue's order: posted messages, then the quit message, then input;
// pointer moves merge behind other input only.
inline std::vector<Case> QueueCases() {
  // A key's lParam is read from its bits: 0x001E0001 is repeat count 1 and scan code 0x1E, and a
  // release adds bits 30 and 31, giving 0xC01E0001. Such values need the cast, because in braces a
  // 32-bit signed LPARAM would refuse them as narrowing. In the case of merging moves, the close
  // goes to the posted messages and so does not part the first three moves, which leave only (30,
  // 30). The X key does part them from the last two, which leave only (50, 50).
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

// The cast the tables need for values with the top bit set, kept short so that a row fits on its
// line.
constexpr LPARAM L(unsigned long bits) {
  return static_cast<LPARAM>(bits);
}

// Key messages for keys with Shift, Ctrl and Alt: which are system keys and
// the lParam bits of each (repeat count, scan code, extended, Alt down,
// previous state, transition).
inline std::vector<Case> KeyCases() {
  // Bit 29 says Alt is down, and it is already set on Alt's own press (0x20380001) but clear on
  // its release (0xC0380001). In these cases Alt's release is WM_SYSKEYUP after a lone Alt, even a
  // repeating one, but plain WM_KEYUP once a system key message of another key came in between, as
  // in Alt+X. With Ctrl held before Alt, none of the messages is a system one, though X still
  // carries bit 29: 0x202D0001. F10 is the reverse: a system key with bit 29 clear, 0x00440001.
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
      // The two keys of a modifier pair are two keys: the previous-state bit
      // is each one's own, and the modifier is held while either is.
      {"right Alt pressed and left Alt released while the other is held",
       {Down(VK_MENU, kScanAlt), Down(VK_MENU, kScanAlt, true), Up(VK_MENU, kScanAlt),
        Down('X', kScanX), Up('X', kScanX), Up(VK_MENU, kScanAlt, true)},
       {{WM_SYSKEYDOWN, VK_MENU, L(0x20380001)},
        {WM_SYSKEYDOWN, VK_MENU, L(0x21380001)},
        {WM_SYSKEYUP, VK_MENU, L(0xE0380001)},
        {WM_SYSKEYDOWN, 'X', L(0x202D0001)},
        {WM_SYSKEYUP, 'X', L(0xE02D0001)},
        {WM_KEYUP, VK_MENU, L(0xC1380001)}}},
      {"right Ctrl pressed while left Ctrl is held, then Alt+X after left Ctrl",
       {Down(VK_CONTROL, kScanCtrl), Down(VK_CONTROL, kScanCtrl, true), Up(VK_CONTROL, kScanCtrl),
        Down(VK_MENU, kScanAlt), Down('X', kScanX), Up('X', kScanX), Up(VK_MENU, kScanAlt),
        Up(VK_CONTROL, kScanCtrl, true)},
       {{WM_KEYDOWN, VK_CONTROL, L(0x001D0001)},
        {WM_KEYDOWN, VK_CONTROL, L(0x011D0001)},
        {WM_KEYUP, VK_CONTROL, L(0xC01D0001)},
        {WM_KEYDOWN, VK_MENU, L(0x20380001)},
        {WM_KEYDOWN, 'X', L(0x202D0001)},
        {WM_KEYUP, 'X', L(0xE02D0001)},
        {WM_KEYUP, VK_MENU, L(0xC0380001)},
        {WM_KEYUP, VK_CONTROL, L(0xC11D0001)}}},
      // The Shift keys share their previous-state bit, unlike Ctrl and Alt.
      // Wine tells them apart by their codes (a host sends our port VK_SHIFT
      // with the key's scan code).
      {"right Shift pressed while left Shift is held",
       {Down(VK_LSHIFT, kScanShift), Down(VK_RSHIFT, kScanRightShift), Up(VK_LSHIFT, kScanShift),
        Up(VK_RSHIFT, kScanRightShift)},
       {{WM_KEYDOWN, VK_SHIFT, L(0x002A0001)},
        {WM_KEYDOWN, VK_SHIFT, L(0x40360001)},
        {WM_KEYUP, VK_SHIFT, L(0xC02A0001)},
        {WM_KEYUP, VK_SHIFT, L(0xC0360001)}}},
  };
}

// What the window procedure receives when the input is read as the program
// reads it (PeekMessageA, TranslateMessage, DispatchMessageA) and the
// procedure leaves everything to DefWindowProcA: the keys, their characters,
// the window menu and the commands, with `sent` set for what came in while
// another message was being handled rather than from the queue.
struct Received {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  // False by default, so a plain three-value row in a table means a message read from the queue.
  bool sent = false;
};

// Writes a row for a message that reached the procedure directly. The mark is part of the text
// Describe makes, so the same message arriving by the other route does not read the same.
inline Received Sent(UINT message, WPARAM wParam, LPARAM lParam) {
  return {message, wParam, lParam, true};
}

// A script run through the whole message loop, with what the procedure saw. The two distances come
// last and default to 0, so a case that leaves them out expects the window to be where it started;
// that includes a keyboard move undone with Esc.
struct HandledCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<Received> expected;
  // How far the window has moved once the input is read.
  int moved_x = 0;
  // Positive is downward: one press of the Down arrow during a keyboard move makes this 8.
  int moved_y = 0;
};

// The messages a handled case follows; the rest (painting, cursor shapes,
// activation) differ between window systems and are not the keyboard's.
inline bool Followed(UINT message) {
  // WM_MOUSEMOVE is not in the list, which is why a script with a Move has no row for it in the
  // handled tables. A message newly added to an expected list has to be added here as well, or the
  // received side would be filtered of it.
  switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_DEADCHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
    case WM_SYSDEADCHAR:
    case WM_SYSCOMMAND:
    case WM_CONTEXTMENU:
    case WM_INITMENU:
    case WM_INITMENUPOPUP:
    case WM_UNINITMENUPOPUP:
    case WM_MENUSELECT:
    case WM_MENUCHAR:
    case WM_ENTERMENULOOP:
    case WM_EXITMENULOOP:
    case WM_CAPTURECHANGED:
    case WM_CLOSE:
    case WM_DESTROY:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_ENTERSIZEMOVE:
    case WM_EXITSIZEMOVE:
      return true;
    default:
      return false;
  }
}

// Stand-ins in an expected entry: a menu handle (any non-null one), and the
// window the case runs in.
constexpr LPARAM kMenu = 1;
// Differs from both 0 and kMenu, so a row can say which of three it means. In WM_CAPTURECHANGED, 0
// means that no window gains the capture and kWindow that this same window is the one named as
// gaining it.
constexpr LPARAM kWindow = 2;

// A received message as the tables write it: handles as the stand-ins, the
// values 32 bits wide, the position a chosen menu item posts with its
// command left out.
inline Received AsWritten(Received r, HWND window) {
  const auto handle = [window](LONG_PTR value) -> LONG_PTR {
    // The stand-ins themselves are never real handles.
    if (value == 0 || value == kMenu || value == kWindow) return value;
    // Whatever is neither null nor the case's window counts as a menu. The tables therefore cannot
    // tell the menu bar's handle from its popup's.
    return value == reinterpret_cast<LONG_PTR>(window) ? kWindow : kMenu;
  };
  // Which parameter holds a handle depends on the message, so each group converts only its own.
  // Converting the other one as well would turn plain numbers, such as the item and flags of
  // WM_MENUSELECT, into kMenu.
  switch (r.message) {
    case WM_INITMENU:
    case WM_INITMENUPOPUP:
    case WM_UNINITMENUPOPUP:
    case WM_CONTEXTMENU:
      // These carry the menu in wParam, except WM_CONTEXTMENU, which carries the window; the one
      // lambda serves both.
      r.wParam = static_cast<WPARAM>(handle(static_cast<LONG_PTR>(r.wParam)));
      break;
    case WM_MENUSELECT:
    case WM_MENUCHAR:
    case WM_CAPTURECHANGED:
      // WM_MENUSELECT and WM_MENUCHAR name the menu here, and WM_CAPTURECHANGED the window gaining
      // the capture. The null menu sent with kMenuGone stays 0.
      r.lParam = handle(r.lParam);
      break;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of the command itself, so they are masked off before the
      // comparison. SC_KEYMENU keeps its lParam because that is the character typed, such as ' '
      // or 'x', or 0 for a lone Alt or F10; for other commands it can be a pointer position, which
      // would vary from run to run.
      if ((r.wParam & 0xFFF0) != SC_KEYMENU) r.lParam = 0;
      break;
    default:
      break;
  }
  // Cut to 32 bits only after the handles are replaced: a pointer-wide handle cut first might no
  // longer equal the window's.
  r.wParam = static_cast<DWORD>(r.wParam);
  // Going through DWORD drops the sign extension of a 64-bit LPARAM. The -1 that a keyboard
  // WM_CONTEXTMENU has for a position becomes 0xFFFFFFFF, as the table writes it.
  r.lParam = static_cast<LPARAM>(static_cast<DWORD>(r.lParam));
  return r;
}

// Turns one message into a line of text that can be compared and printed on failure.
// Sent(WM_SYSCOMMAND, SC_KEYMENU, ' ') gives "sent 0x0112(0xF100, 0x00000020)".
inline std::string Describe(const Received& r) {
  // Large enough for the longest line: the mark, three numbers of eight digits each and the
  // punctuation come to 39 characters and the terminating null.
  std::array<char, 80> text{};
  // The `l` in the formats wants an unsigned long, whose width differs between platforms, as does
  // the type behind DWORD. Casting to DWORD first fixes the value at 32 bits, and the second cast
  // matches the format.
  std::snprintf(text.data(), text.size(), "%s0x%04X(0x%lX, 0x%08lX)", r.sent ? "sent " : "",
                r.message, static_cast<unsigned long>(static_cast<DWORD>(r.wParam)),
                static_cast<unsigned long>(static_cast<DWORD>(r.lParam)));
  return text.data();
}

// One line for each message, in the same order, with handles replaced before the text is made. It
// does not apply Followed, so a list that still holds unfollowed messages gets lines for them too.
inline std::vector<std::string> Described(const std::vector<Received>& messages, HWND window) {
  std::vector<std::string> lines;
  lines.reserve(messages.size());
  for (const Received& r : messages) lines.push_back(Describe(AsWritten(r, window)));
  return lines;
}

// The menu's WM_MENUSELECT values: the bar's one popup lit, an item lit
// (greyed, or the default item), and the menu gone.
constexpr WPARAM kBarLit = 0x20900000;
// The low word is the item's command and the high word its menu flags. Here 0xF120 is SC_RESTORE,
// and 0x2081 is window menu (0x2000), highlighted (0x80) and greyed (0x01).
constexpr WPARAM kRestoreLit = 0x2081F120;
// SC_CLOSE in the low word; the flags have 0x1000 for the default item and no greyed bit.
constexpr WPARAM kCloseLit = 0x3080F060;
// SC_MOVE, highlighted and neither greyed nor the default item.
constexpr WPARAM kMoveLit = 0x2080F010;
// All flag bits set and no item. Together with a null menu in lParam this is how WM_MENUSELECT
// reports that the menu has closed.
constexpr WPARAM kMenuGone = 0xFFFF0000;

// Alt+Space; the menu takes the capture from a window that holds it.
inline std::vector<Received> OpenSystemMenu(bool window_had_capture = false) {
  // The key and character messages come from the queue; default processing of the WM_SYSCHAR for
  // the space then sends SC_KEYMENU, and all that follows is sent from inside that command. The
  // scripts also release Space and Alt, but those releases have no rows: the menu's own loop takes
  // them.
  std::vector<Received> opened{{WM_SYSKEYDOWN, VK_MENU, L(0x20380001)},
                               {WM_SYSKEYDOWN, VK_SPACE, L(0x20390001)},
                               {WM_SYSCHAR, ' ', L(0x20390001)},
                               Sent(WM_SYSCOMMAND, SC_KEYMENU, ' '),
                               Sent(WM_ENTERMENULOOP, 0, 0),
                               Sent(WM_INITMENU, kMenu, 0),
                               Sent(WM_MENUSELECT, kBarLit, kMenu)};
  // Its place counts: after the bar is lit and before the popup is set up. Only a window that is
  // in a drag when the menu opens gets this message.
  if (window_had_capture) opened.push_back(Sent(WM_CAPTURECHANGED, 0, kWindow));
  // The 1 in the high word of lParam says the popup is the window menu; the low word is its
  // position on the bar, 0.
  opened.push_back(Sent(WM_INITMENUPOPUP, kMenu, 0x00010000));
  opened.push_back(Sent(WM_MENUSELECT, kRestoreLit, kMenu));
  return opened;
}

// The menu left by a press or release outside it: the capture goes first.
inline std::vector<Received> MenuLeft() {
  // The popup's end comes after the loss of the capture here. When Esc closes the popup the order
  // is the other way round, with WM_UNINITMENUPOPUP first, because the menu loop then goes on
  // without a popup until the next key; those cases write their rows out instead of using this.
  return {Sent(WM_CAPTURECHANGED, 0, 0), Sent(WM_UNINITMENUPOPUP, kMenu, 0),
          Sent(WM_MENUSELECT, kMenuGone, 0), Sent(WM_EXITMENULOOP, 0, 0)};
}

// Joins two stretches of expected messages. `first` is a copy that is extended and handed back, so
// calls can be nested, and the result reads in time order from the innermost call outward.
inline std::vector<Received> Then(std::vector<Received> first, const std::vector<Received>& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

// The script that goes with OpenSystemMenu. Alt and Space are both released before `more` begins,
// so the menu is open with no key held, and an Alt inside `more` is a fresh press.
inline std::vector<Step> AltSpaceThen(const std::vector<Step>& more) {
  std::vector<Step> steps{Down(VK_MENU, kScanAlt), Down(VK_SPACE, kScanSpace),
                          Up(VK_SPACE, kScanSpace), Up(VK_MENU, kScanAlt)};
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

// A letter with Alt: its menu loop has no item for the letter, asks the
// window and ends at once.
inline std::vector<Received> AltLetter(WPARAM vk, unsigned scan, WPARAM letter) {
  // Puts the scan code into bits 16 to 23: for X, 0x2D gives 0x202D0001 here and 0xE02D0001 for
  // the release.
  const auto down = static_cast<LPARAM>(0x20000001 | (scan << 16));
  const auto up = static_cast<LPARAM>(0xE0000001 | (scan << 16));
  // The key messages carry the virtual key ('X') and the character messages what was typed ('x'),
  // hence two parameters for one letter. WM_MENUCHAR has the letter in its low word and the window
  // menu flag in its high one: 0x20000078 for 'x'. No popup opens, so there are no rows for one
  // starting or ending, and the letter's release still comes through the queue because the loop is
  // over by then.
  return {{WM_SYSKEYDOWN, VK_MENU, L(0x20380001)},
          {WM_SYSKEYDOWN, vk, down},
          {WM_SYSCHAR, letter, down},
          Sent(WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(letter)),
          Sent(WM_ENTERMENULOOP, 0, 0),
          Sent(WM_INITMENU, kMenu, 0),
          Sent(WM_MENUCHAR, static_cast<WPARAM>(0x20000000 | letter), kMenu),
          Sent(WM_CAPTURECHANGED, 0, 0),
          Sent(WM_MENUSELECT, kMenuGone, 0),
          Sent(WM_EXITMENULOOP, 0, 0),
          {WM_SYSKEYUP, vk, up},
          {WM_KEYUP, VK_MENU, L(0xC0380001)}};
}

// A press followed at once by its release, both with the same scan code and extended flag, which
// is what makes a lone Alt or F10 count as the menu command.
inline std::vector<Step> Tap(unsigned vk, unsigned scan, bool extended = false) {
  return {Down(vk, scan, extended), Up(vk, scan, extended)};
}

// The modifier presses `held`, then `inside`, then the modifiers released
// in reverse.
inline std::vector<Step> Chord(std::vector<Step> held, const std::vector<Step>& inside) {
  // Copied before `held` is reversed, so the presses keep the order in which they were given.
  std::vector<Step> steps = held;
  steps.insert(steps.end(), inside.begin(), inside.end());
  // Turns round only this function's own copy. Chord({alt, shift}, Tap(VK_ESCAPE, kScanEsc)) gives
  // Alt down, Shift down, Esc down, Esc up, Shift up, Alt up.
  std::reverse(held.begin(), held.end());
  // Each release is made from its press, so a right-hand modifier is let go as the right-hand one.
  // It takes for granted that `held` contains only presses; the kind of a step is not looked at.
  for (const Step& key : held) steps.push_back(Up(key.key, key.scan, key.extended));
  return steps;
}

inline std::vector<HandledCase> HandledCases() {
  // Listing this twice in a row makes Alt repeat, after which its release is no longer a tap and
  // no SC_KEYMENU follows.
  const Step alt = Down(VK_MENU, kScanAlt);
  const Step shift = Down(VK_SHIFT, kScanShift);
  // With Ctrl held the characters change: A gives 0x01, Enter '\n' in place of '\r', and the [ key
  // 0x1B. The digit 1 gives no WM_CHAR at all, so its press is followed directly by its release.
  const Step ctrl = Down(VK_CONTROL, kScanCtrl);
  // While a menu is open its loop takes the keys. In the first case the first Esc closes the popup
  // and leaves no key rows; the second Esc ends the loop on its press, so only its release arrives
  // from the queue; the third gives the usual press, character and release. A key that ends the
  // menu thus still shows its WM_KEYUP, as Enter and R do. C has none, because its command
  // destroys the window before the release could be handled.
  return {
      {"Alt+Space opens the window menu, Esc and Esc leave it, the third Esc is the window's",
       AltSpaceThen({Down(VK_ESCAPE, kScanEsc), Up(VK_ESCAPE, kScanEsc), Down(VK_ESCAPE, kScanEsc),
                     Up(VK_ESCAPE, kScanEsc), Down(VK_ESCAPE, kScanEsc), Up(VK_ESCAPE, kScanEsc)}),
       Then(OpenSystemMenu(), {Sent(WM_UNINITMENUPOPUP, kMenu, 0),
                               Sent(WM_CAPTURECHANGED, 0, 0),
                               Sent(WM_MENUSELECT, kMenuGone, 0),
                               Sent(WM_EXITMENULOOP, 0, 0),
                               {WM_KEYUP, VK_ESCAPE, L(0xC0010001)},
                               {WM_KEYDOWN, VK_ESCAPE, L(0x00010001)},
                               {WM_CHAR, 0x1B, L(0x00010001)},
                               {WM_KEYUP, VK_ESCAPE, L(0xC0010001)}})},
      {"Enter on the greyed first item closes the menu and does nothing",
       AltSpaceThen({Down(VK_RETURN, kScanEnter), Up(VK_RETURN, kScanEnter)}),
       Then(OpenSystemMenu(), {Sent(WM_CAPTURECHANGED, 0, 0),
                               Sent(WM_UNINITMENUPOPUP, kMenu, 0),
                               Sent(WM_MENUSELECT, kMenuGone, 0),
                               Sent(WM_EXITMENULOOP, 0, 0),
                               {WM_KEYUP, VK_RETURN, L(0xC01C0001)}})},
      {"C in the menu chooses Close, posted as the close command",
       AltSpaceThen({Down('C', kScanC), Up('C', kScanC)}),
       Then(OpenSystemMenu(), {Sent(WM_MENUSELECT, kCloseLit, kMenu),
                               Sent(WM_CAPTURECHANGED, 0, 0),
                               Sent(WM_UNINITMENUPOPUP, kMenu, 0),
                               Sent(WM_MENUSELECT, kMenuGone, 0),
                               Sent(WM_EXITMENULOOP, 0, 0),
                               {WM_SYSCOMMAND, SC_CLOSE, 0},
                               Sent(WM_CLOSE, 0, 0),
                               Sent(WM_DESTROY, 0, 0)})},
      {"R, the greyed first item's letter, closes the menu and does nothing",
       AltSpaceThen({Down('R', kScanR), Up('R', kScanR), Down('Q', kScanQ), Up('Q', kScanQ)}),
       Then(OpenSystemMenu(), {Sent(WM_CAPTURECHANGED, 0, 0),
                               Sent(WM_UNINITMENUPOPUP, kMenu, 0),
                               Sent(WM_MENUSELECT, kMenuGone, 0),
                               Sent(WM_EXITMENULOOP, 0, 0),
                               {WM_KEYUP, 'R', L(0xC0130001)},
                               {WM_KEYDOWN, 'Q', L(0x00100001)},
                               {WM_CHAR, 'q', L(0x00100001)},
                               {WM_KEYUP, 'Q', L(0xC0100001)}})},
      {"Alt in the open menu leaves it at once",
       AltSpaceThen({Down(VK_MENU, kScanAlt), Up(VK_MENU, kScanAlt), Down(VK_ESCAPE, kScanEsc),
                     Up(VK_ESCAPE, kScanEsc)}),
       Then(OpenSystemMenu(), {Sent(WM_CAPTURECHANGED, 0, 0),
                               Sent(WM_UNINITMENUPOPUP, kMenu, 0),
                               Sent(WM_MENUSELECT, kMenuGone, 0),
                               Sent(WM_EXITMENULOOP, 0, 0),
                               {WM_SYSKEYUP, VK_MENU, L(0xC0380001)},
                               {WM_KEYDOWN, VK_ESCAPE, L(0x00010001)},
                               {WM_CHAR, 0x1B, L(0x00010001)},
                               {WM_KEYUP, VK_ESCAPE, L(0xC0010001)}})},
      {"Esc closes the popup, then Alt leaves the menu",
       AltSpaceThen({Down(VK_ESCAPE, kScanEsc), Up(VK_ESCAPE, kScanEsc), Down(VK_MENU, kScanAlt),
                     Up(VK_MENU, kScanAlt), Down(VK_ESCAPE, kScanEsc), Up(VK_ESCAPE, kScanEsc)}),
       Then(OpenSystemMenu(), {Sent(WM_UNINITMENUPOPUP, kMenu, 0),
                               Sent(WM_CAPTURECHANGED, 0, 0),
                               Sent(WM_MENUSELECT, kMenuGone, 0),
                               Sent(WM_EXITMENULOOP, 0, 0),
                               {WM_SYSKEYUP, VK_MENU, L(0xC0380001)},
                               {WM_KEYDOWN, VK_ESCAPE, L(0x00010001)},
                               {WM_CHAR, 0x1B, L(0x00010001)},
                               {WM_KEYUP, VK_ESCAPE, L(0xC0010001)}})},
      {"an Alt tap is the keyboard's menu command, with no menu to enter",
       Tap(VK_MENU, kScanAlt),
       {{WM_SYSKEYDOWN, VK_MENU, L(0x20380001)},
        {WM_SYSKEYUP, VK_MENU, L(0xC0380001)},
        Sent(WM_SYSCOMMAND, SC_KEYMENU, 0)}},
      {"a right Alt tap too",
       Tap(VK_MENU, kScanAlt, true),
       {{WM_SYSKEYDOWN, VK_MENU, L(0x21380001)},
        {WM_SYSKEYUP, VK_MENU, L(0xC1380001)},
        Sent(WM_SYSCOMMAND, SC_KEYMENU, 0)}},
      {"an F10 tap too",
       Tap(VK_F10, kScanF10),
       {{WM_SYSKEYDOWN, VK_F10, L(0x00440001)},
        {WM_SYSKEYUP, VK_F10, L(0xC0440001)},
        Sent(WM_SYSCOMMAND, SC_KEYMENU, 0)}},
      {"Alt held until it repeats is no tap",
       {alt, alt, Up(VK_MENU, kScanAlt)},
       {{WM_SYSKEYDOWN, VK_MENU, L(0x20380001)},
        {WM_SYSKEYDOWN, VK_MENU, L(0x60380001)},
        {WM_SYSKEYUP, VK_MENU, L(0xC0380001)}}},
      {"Alt with Ctrl pressed and released inside is no tap",
       Chord({alt}, Tap(VK_CONTROL, kScanCtrl)),
       {{WM_SYSKEYDOWN, VK_MENU, L(0x20380001)},
        {WM_KEYDOWN, VK_CONTROL, L(0x201D0001)},
        {WM_SYSKEYUP, VK_CONTROL, L(0xE01D0001)},
        {WM_KEYUP, VK_MENU, L(0xC0380001)}}},
      {"Alt released while Ctrl is held",
       {alt, ctrl, Up(VK_MENU, kScanAlt), Up(VK_CONTROL, kScanCtrl)},
       {{WM_SYSKEYDOWN, VK_MENU, L(0x20380001)},
        {WM_KEYDOWN, VK_CONTROL, L(0x201D0001)},
        {WM_SYSKEYUP, VK_MENU, L(0xC0380001)},
        Sent(WM_SYSCOMMAND, SC_KEYMENU, 0),
        {WM_KEYUP, VK_CONTROL, L(0xC01D0001)}}},
      {"Shift+F10 asks for the context menu, then is the menu command",
       Chord({shift}, Tap(VK_F10, kScanF10)),
       {{WM_KEYDOWN, VK_SHIFT, L(0x002A0001)},
        {WM_SYSKEYDOWN, VK_F10, L(0x00440001)},
        Sent(WM_CONTEXTMENU, kWindow, L(0xFFFFFFFF)),
        {WM_SYSKEYUP, VK_F10, L(0xC0440001)},
        Sent(WM_SYSCOMMAND, SC_KEYMENU, 0),
        {WM_KEYUP, VK_SHIFT, L(0xC02A0001)}}},
      {"Alt+X finds no menu item", Chord({alt}, Tap('X', kScanX)), AltLetter('X', kScanX, 'x')},
      {"Alt+C finds none either: Close is in the popup", Chord({alt}, Tap('C', kScanC)),
       AltLetter('C', kScanC, 'c')},
      {"Alt+Shift+Esc is a system character default processing leaves alone",
       Chord({alt, shift}, Tap(VK_ESCAPE, kScanEsc)),
       {{WM_SYSKEYDOWN, VK_MENU, L(0x20380001)},
        {WM_SYSKEYDOWN, VK_SHIFT, L(0x202A0001)},
        {WM_SYSKEYDOWN, VK_ESCAPE, L(0x20010001)},
        {WM_SYSCHAR, 0x1B, L(0x20010001)},
        {WM_SYSKEYUP, VK_ESCAPE, L(0xE0010001)},
        {WM_SYSKEYUP, VK_SHIFT, L(0xE02A0001)},
        {WM_KEYUP, VK_MENU, L(0xC0380001)}}},
      {"characters of letters, Shift and Ctrl",
       {Down('A', kScanA), Up('A', kScanA), shift, Down('A', kScanA), Up('A', kScanA),
        Up(VK_SHIFT, kScanShift), ctrl, Down('A', kScanA), Up('A', kScanA),
        Up(VK_CONTROL, kScanCtrl)},
       {{WM_KEYDOWN, 'A', L(0x001E0001)},
        {WM_CHAR, 'a', L(0x001E0001)},
        {WM_KEYUP, 'A', L(0xC01E0001)},
        {WM_KEYDOWN, VK_SHIFT, L(0x002A0001)},
        {WM_KEYDOWN, 'A', L(0x001E0001)},
        {WM_CHAR, 'A', L(0x001E0001)},
        {WM_KEYUP, 'A', L(0xC01E0001)},
        {WM_KEYUP, VK_SHIFT, L(0xC02A0001)},
        {WM_KEYDOWN, VK_CONTROL, L(0x001D0001)},
        {WM_KEYDOWN, 'A', L(0x001E0001)},
        {WM_CHAR, 0x01, L(0x001E0001)},
        {WM_KEYUP, 'A', L(0xC01E0001)},
        {WM_KEYUP, VK_CONTROL, L(0xC01D0001)}}},
      {"characters of Enter, Esc, Space, Backspace, Tab, a digit; none of F9",
       {Down(VK_RETURN, kScanEnter), Down(VK_ESCAPE, kScanEsc), Down(VK_SPACE, kScanSpace),
        Down(VK_BACK, kScanBack), Down(VK_TAB, kScanTab), Typing('1', kScan1, U'1'),
        Down(VK_F9, kScanF9), Up(VK_RETURN, kScanEnter), Up(VK_ESCAPE, kScanEsc),
        Up(VK_SPACE, kScanSpace), Up(VK_BACK, kScanBack), Up(VK_TAB, kScanTab), Up('1', kScan1),
        Up(VK_F9, kScanF9)},
       {{WM_KEYDOWN, VK_RETURN, L(0x001C0001)}, {WM_CHAR, '\r', L(0x001C0001)},
        {WM_KEYDOWN, VK_ESCAPE, L(0x00010001)}, {WM_CHAR, 0x1B, L(0x00010001)},
        {WM_KEYDOWN, VK_SPACE, L(0x00390001)},  {WM_CHAR, ' ', L(0x00390001)},
        {WM_KEYDOWN, VK_BACK, L(0x000E0001)},   {WM_CHAR, 0x08, L(0x000E0001)},
        {WM_KEYDOWN, VK_TAB, L(0x000F0001)},    {WM_CHAR, '\t', L(0x000F0001)},
        {WM_KEYDOWN, '1', L(0x00020001)},       {WM_CHAR, '1', L(0x00020001)},
        {WM_KEYDOWN, VK_F9, L(0x00430001)},     {WM_KEYUP, VK_RETURN, L(0xC01C0001)},
        {WM_KEYUP, VK_ESCAPE, L(0xC0010001)},   {WM_KEYUP, VK_SPACE, L(0xC0390001)},
        {WM_KEYUP, VK_BACK, L(0xC00E0001)},     {WM_KEYUP, VK_TAB, L(0xC00F0001)},
        {WM_KEYUP, '1', L(0xC0020001)},         {WM_KEYUP, VK_F9, L(0xC0430001)}}},
      {"Ctrl with Enter, Backspace, Space, a digit and a bracket",
       Chord({ctrl}, {Down(VK_RETURN, kScanEnter), Up(VK_RETURN, kScanEnter),
                      Down(VK_BACK, kScanBack), Up(VK_BACK, kScanBack), Down(VK_SPACE, kScanSpace),
                      Up(VK_SPACE, kScanSpace), Typing('1', kScan1, U'1'), Up('1', kScan1),
                      Typing(VK_OEM_4, kScanBracket, U'['), Up(VK_OEM_4, kScanBracket)}),
       {{WM_KEYDOWN, VK_CONTROL, L(0x001D0001)},
        {WM_KEYDOWN, VK_RETURN, L(0x001C0001)},
        {WM_CHAR, '\n', L(0x001C0001)},
        {WM_KEYUP, VK_RETURN, L(0xC01C0001)},
        {WM_KEYDOWN, VK_BACK, L(0x000E0001)},
        {WM_CHAR, 0x08, L(0x000E0001)},
        {WM_KEYUP, VK_BACK, L(0xC00E0001)},
        {WM_KEYDOWN, VK_SPACE, L(0x00390001)},
        {WM_CHAR, ' ', L(0x00390001)},
        {WM_KEYUP, VK_SPACE, L(0xC0390001)},
        {WM_KEYDOWN, '1', L(0x00020001)},
        {WM_KEYUP, '1', L(0xC0020001)},
        {WM_KEYDOWN, VK_OEM_4, L(0x001A0001)},
        {WM_CHAR, 0x1B, L(0x001A0001)},
        {WM_KEYUP, VK_OEM_4, L(0xC01A0001)},
        {WM_KEYUP, VK_CONTROL, L(0xC01D0001)}}},
  };
}

// The window menu and the keyboard move around the program's own procedure
// (MainWindowProc, behind the one that follows it), with the pointer: the
// program's drag holds the capture from the press to the release.
// M in the open menu chooses Move, which starts the keyboard move once the
// menu has closed; M's release is the first input the move hands on.
inline std::vector<Received> MoveChosen() {
  // SC_MOVE is posted, so it is read from the queue only after WM_EXITMENULOOP, and its lParam is
  // 0 because AsWritten drops the position. The move then runs a loop of its own inside that
  // command, which is why M's release is marked as sent, unlike the release of a key that merely
  // closes a menu.
  return {Sent(WM_MENUSELECT, kMoveLit, kMenu), Sent(WM_CAPTURECHANGED, 0, 0),
          Sent(WM_UNINITMENUPOPUP, kMenu, 0),   Sent(WM_MENUSELECT, kMenuGone, 0),
          Sent(WM_EXITMENULOOP, 0, 0),          {WM_SYSCOMMAND, SC_MOVE, 0},
          Sent(WM_ENTERSIZEMOVE, 0, 0),         Sent(WM_KEYUP, 'M', L(0xC0320001))};
}

// The script for OpenSystemMenu followed by MoveChosen. M is already released when `more` starts,
// so the first step of `more` is the first real input of the move.
inline std::vector<Step> ChooseMoveThen(const std::vector<Step>& more) {
  std::vector<Step> steps = AltSpaceThen({Down('M', kScanM), Up('M', kScanM)});
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

// The same for each way a keyboard move ends here: Enter, Esc or a left button release. The
// release of the key that ended it comes afterwards from the queue, so the cases add that row
// themselves.
inline std::vector<Received> MoveEnded() {
  return {Sent(WM_CAPTURECHANGED, 0, 0), Sent(WM_EXITSIZEMOVE, 0, 0)};
}

inline std::vector<HandledCase> ProgramCases() {
  // The three rows of an Esc handled by the window, put at the end of a case to show that the menu
  // or the move no longer takes the keys. In the case ended by a left button release it is the
  // only Esc in the script.
  const std::vector<Received> third_esc = {{WM_KEYDOWN, VK_ESCAPE, L(0x00010001)},
                                           {WM_CHAR, 0x1B, L(0x00010001)},
                                           {WM_KEYUP, VK_ESCAPE, L(0xC0010001)}};
  const Step esc = Down(VK_ESCAPE, kScanEsc);
  const Step esc_up = Up(VK_ESCAPE, kScanEsc);
  // The arrow is an extended key, so its release reads 0xC14D0001, with bit 24 set.
  const Step right = Down(VK_RIGHT, kScanRight, true);
  const Step right_up = Up(VK_RIGHT, kScanRight, true);
  // During a keyboard move a key press leaves no row, only its release, marked as sent. Each arrow
  // press shifts the window by 8 pixels: Right twice and Down once end at 16, 8. The Esc case also
  // presses Right but then returns to the start, so it keeps the default distances of 0. The
  // pointer case moves by exactly its MoveBy, 30 and 20.
  return {
      {"a left press in the window leaves the menu, and the window gets it: a drag starts",
       [] {
         // AltSpaceThen can only add steps after the menu is open, so the pointer is placed first,
         // in a lambda. That way the press that leaves the menu is known to be at (300, 300),
         // outside the menu and inside the window.
         std::vector<Step> steps{Move(300, 300)};
         for (const Step& s : AltSpaceThen({Press(), Release()})) steps.push_back(s);
         return steps;
       }(),
       Then(Then(OpenSystemMenu(), MenuLeft()), {{WM_LBUTTONDOWN, MK_LBUTTON, Point(300, 300)},
                                                 {WM_LBUTTONUP, 0, Point(300, 300)},
                                                 Sent(WM_CAPTURECHANGED, 0, 0)})},
      {"the release of a drag leaves the menu, and the window gets it: the drag ends",
       {Move(300, 300), Press(), Down(VK_MENU, kScanAlt), Down(VK_SPACE, kScanSpace),
        Up(VK_SPACE, kScanSpace), Up(VK_MENU, kScanAlt), Move(320, 330), Release()},
       Then(Then(Then({{WM_LBUTTONDOWN, MK_LBUTTON, Point(300, 300)}}, OpenSystemMenu(true)),
                 MenuLeft()),
            {{WM_LBUTTONUP, 0, Point(320, 330)}})},
      {"Alt+X in a drag takes the capture and gives it back; the release still comes",
       {Move(300, 300), Press(), Down(VK_MENU, kScanAlt), Down('X', kScanX), Up('X', kScanX),
        Up(VK_MENU, kScanAlt), Release()},
       {{WM_LBUTTONDOWN, MK_LBUTTON, Point(300, 300)},
        {WM_SYSKEYDOWN, VK_MENU, L(0x20380001)},
        {WM_SYSKEYDOWN, 'X', L(0x202D0001)},
        {WM_SYSCHAR, 'x', L(0x202D0001)},
        Sent(WM_SYSCOMMAND, SC_KEYMENU, 'x'),
        Sent(WM_ENTERMENULOOP, 0, 0),
        Sent(WM_INITMENU, kMenu, 0),
        Sent(WM_MENUCHAR, 0x20000078, kMenu),
        Sent(WM_CAPTURECHANGED, 0, kWindow),
        Sent(WM_CAPTURECHANGED, 0, 0),
        Sent(WM_MENUSELECT, kMenuGone, 0),
        Sent(WM_EXITMENULOOP, 0, 0),
        {WM_SYSKEYUP, 'X', L(0xE02D0001)},
        {WM_KEYUP, VK_MENU, L(0xC0380001)},
        {WM_LBUTTONUP, 0, Point(300, 300)}}},
      {"a right click in the window leaves a menu the keyboard opened open: Esc, Esc, then the "
       "window's",
       [&] {
         // The right click has no rows in the expected list, although Followed lets the right
         // button's messages through: the open menu takes both the press and the release. The two
         // Esc presses after it then work as they would without the click.
         std::vector<Step> steps{Move(300, 300)};
         for (const Step& s :
              AltSpaceThen({RightPress(), RightRelease(), esc, esc_up, esc, esc_up, esc, esc_up}))
           steps.push_back(s);
         return steps;
       }(),
       Then(Then(OpenSystemMenu(), {Sent(WM_UNINITMENUPOPUP, kMenu, 0),
                                    Sent(WM_CAPTURECHANGED, 0, 0),
                                    Sent(WM_MENUSELECT, kMenuGone, 0),
                                    Sent(WM_EXITMENULOOP, 0, 0),
                                    {WM_KEYUP, VK_ESCAPE, L(0xC0010001)}}),
            third_esc)},
      {"Move starts a keyboard move; Esc puts the window back, the next Esc is the window's",
       ChooseMoveThen({right, right_up, esc, esc_up, esc, esc_up}),
       Then(Then(Then(Then(OpenSystemMenu(), MoveChosen()),
                      {Sent(WM_KEYUP, VK_RIGHT, L(0xC14D0001))}),
                 Then(MoveEnded(), {{WM_KEYUP, VK_ESCAPE, L(0xC0010001)}})),
            third_esc)},
      {"an arrow key moves the window 8 pixels, Enter leaves it there",
       ChooseMoveThen({right, right_up, right, right_up, Down(VK_DOWN, kScanDown, true),
                       Up(VK_DOWN, kScanDown, true), Down(VK_RETURN, kScanEnter),
                       Up(VK_RETURN, kScanEnter)}),
       Then(Then(OpenSystemMenu(), MoveChosen()),
            Then({Sent(WM_KEYUP, VK_RIGHT, L(0xC14D0001)), Sent(WM_KEYUP, VK_RIGHT, L(0xC14D0001)),
                  Sent(WM_KEYUP, VK_DOWN, L(0xC1500001))},
                 Then(MoveEnded(), {{WM_KEYUP, VK_RETURN, L(0xC01C0001)}}))),
       16, 8},
      {"the keyboard move eats the quit key X; only its release reaches the window",
       ChooseMoveThen({Down('X', kScanX), Up('X', kScanX), esc, esc_up}),
       Then(Then(Then(OpenSystemMenu(), MoveChosen()), {Sent(WM_KEYUP, 'X', L(0xC02D0001))}),
            Then(MoveEnded(), {{WM_KEYUP, VK_ESCAPE, L(0xC0010001)}}))},
      {"a left release ends the keyboard move where the window is",
       ChooseMoveThen({right, right_up, Release(), esc, esc_up}),
       Then(Then(Then(OpenSystemMenu(), MoveChosen()), {Sent(WM_KEYUP, VK_RIGHT, L(0xC14D0001))}),
            Then(MoveEnded(), third_esc)),
       8, 0},
      {"the pointer's motion moves the window as far as it went",
       ChooseMoveThen({MoveBy(30, 20), Down(VK_RETURN, kScanEnter), Up(VK_RETURN, kScanEnter)}),
       Then(Then(OpenSystemMenu(), MoveChosen()),
            Then(MoveEnded(), {{WM_KEYUP, VK_RETURN, L(0xC01C0001)}})),
       30, 20},
  };
}

// Drawing calls at their edges, on a window DC cleared to white: what the
// call returns and the pixels it leaves.
enum class Draw { BitBlt, SetPixel, TextOut, ReleaseDC };

// A point of the window and the colour it must have after the call. Listing a white point just
// outside the drawn area checks that the call did not reach too far.
struct Pixel {
  int x;
  int y;
  COLORREF colour;
};

// The rows of the table are filled by position, so a field that its call does not use still has to
// be given as 0.
struct GdiCase {
  const char* name;
  Draw what;
  int x = 0;  // BitBlt: the rectangle; SetPixel: the colour in `colour`
  int y = 0;
  // For TextOut this is the length of the text, and its sign also decides which string Perform
  // passes.
  int cx = 0;
  int cy = 0;
  COLORREF colour = 0;
  // For BitBlt and TextOut a BOOL, for SetPixel the colour the call says it stored, for ReleaseDC
  // the int it returns.
  DWORD result = 0;  // what the call returns
  // May be empty where only the return value is checked, as for the negative length and for
  // ReleaseDC.
  std::vector<Pixel> pixels;
};

// Also the colour the window is cleared to. A case whose stored colour is white therefore proves
// something only by the call's result, not by its pixel.
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;

// The one call a case makes on `dc`, and what it returns. Each side checks
// what follows a ReleaseDC itself (a second release; whether the port presented).
inline DWORD Perform(HDC dc, const GdiCase& c) {
  // Turns a table row into one call and brings the different return types to a DWORD, so that
  // every case is compared against `result` in the same way.
  switch (c.what) {
    case Draw::BitBlt:
      // BLACKNESS fills without reading a source, which is why the source DC may be null.
      return static_cast<DWORD>(BitBlt(dc, c.x, c.y, c.cx, c.cy, nullptr, 0, 0, BLACKNESS));
    // Needs no cast, as the call already returns a COLORREF: the colour stored, which can differ
    // from the one given.
    case Draw::SetPixel:
      return SetPixel(dc, c.x, c.y, c.colour);
    case Draw::TextOut:
      // A real string goes with a negative length, so that the FALSE expected there is down to the
      // length and not to a missing text. With a length of 0 or more the text is null, and the
      // call is expected to return TRUE.
      return static_cast<DWORD>(TextOutA(dc, c.x, c.y, c.cx < 0 ? "a" : nullptr, c.cx));
    case Draw::ReleaseDC:
      // Gives the DC back, so the caller must not go on to draw on it or read pixels through it as
      // it does after the other calls.
      return static_cast<DWORD>(ReleaseDC(nullptr, dc));
  }
  // Reached only for a value outside the four; it keeps every path of the function returning
  // something.
  return 0;
}

// A case at the fixed point (10, 10) that expects `stored` twice: as the value SetPixel returns
// and as the pixel left behind. All these cases share one name, so the colour given is what tells
// them apart.
inline GdiCase Stores(COLORREF given, COLORREF stored) {
  return {"SetPixel with a high byte", Draw::SetPixel, 10, 10, 0, 0, given, stored,
          {{10, 10, stored}}};
}

// A negative extent counts back from the start pixel and includes it: x 50 with width -20 covers
// columns 31 to 50, and y 50 with height -10 covers rows 41 to 50. Columns 30 and 51 stay white. A
// positive height of 10 covers rows 50 to 59. From (5, 5) the mirrored rectangle runs past the top
// left corner, and what is left of it reaches from (0, 0) to (5, 5).
inline std::vector<GdiCase> GdiCases() {
  // For a palette index only the low 16 bits count: 0x01FF0005 is still entry 5, while 0x0100FF05
  // is entry 0xFF05 and so black. Entry 0x13 is the last of the 20 and 0x14 is already past them.
  // Where the bits for an index and a relative colour are both set the index wins, so 0x03123456
  // is black while 0x02123456 keeps its colour.
  return {
      {"BitBlt with negative extents fills the mirrored rectangle, from the start pixel",
       Draw::BitBlt,
       50,
       50,
       -20,
       -10,
       0,
       TRUE,
       {{31, 41, kBlack},
        {50, 41, kBlack},
        {31, 50, kBlack},
        {50, 50, kBlack},
        {30, 41, kWhite},
        {51, 50, kWhite},
        {31, 40, kWhite},
        {50, 51, kWhite}}},
      {"BitBlt with a negative width only",
       Draw::BitBlt,
       50,
       50,
       -20,
       10,
       0,
       TRUE,
       {{31, 50, kBlack}, {50, 59, kBlack}, {30, 50, kWhite}, {51, 50, kWhite}, {50, 60, kWhite}}},
      {"BitBlt mirrored past the client's corner",
       Draw::BitBlt,
       5,
       5,
       -20,
       -10,
       0,
       TRUE,
       {{0, 0, kBlack}, {5, 5, kBlack}, {6, 5, kWhite}}},
      {"BitBlt with no width draws nothing",
       Draw::BitBlt,
       50,
       50,
       0,
       10,
       0,
       TRUE,
       {{50, 50, kWhite}}},
      // A palette index (0x01) names a colour of the default palette, past
      // its 20 colours black; it counts before the other high-byte bits.
      Stores(0x01000005, 0x800080),
      Stores(0x0100000C, 0x808080),
      Stores(0x01000013, 0xFFFFFF),
      Stores(0x01000014, kBlack),
      Stores(0x0100FF05, kBlack),
      Stores(0x01FF0005, 0x800080),
      Stores(0x11000005, 0x800080),
      Stores(0xFF123456, kBlack),
      Stores(0x03123456, kBlack),
      // A palette-relative colour (0x02) is the colour itself.
      Stores(0x02123456, 0x123456),
      Stores(0x12123456, 0x123456),
      // A colour-table index (0x10FF in the high word): a window has no
      // colour table. 0x10 alone is no such index.
      Stores(0x10FFFFFF, kBlack),
      Stores(0x10FF0005, kBlack),
      Stores(0x10000005, 0x000005),
      Stores(0x10120005, 0x120005),
      Stores(0x10001234, 0x001234),
      // Other high-byte bits change nothing.
      Stores(0x04123456, 0x123456),
      Stores(0x80123456, 0x123456),
      Stores(0x20123456, 0x123456),
      {"TextOutA with no text and no length", Draw::TextOut, 1, 1, 0, 0, 0, TRUE, {{2, 5, kWhite}}},
      {"TextOutA with no text and a length draws nothing",
       Draw::TextOut,
       1,
       1,
       3,
       0,
       0,
       TRUE,
       {{2, 5, kWhite}}},
      {"TextOutA with a negative length", Draw::TextOut, 1, 1, -1, 0, 0, FALSE, {}},
      {"ReleaseDC with no window releases the DC", Draw::ReleaseDC, 0, 0, 0, 0, 0, 1, {}},
  };
}

}  // namespace win32_orders
