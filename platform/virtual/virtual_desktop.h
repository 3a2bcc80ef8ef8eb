// The scripted desktop that tests run the program on. Time is virtual and
// moves only when the program sleeps; input is a script of timed steps; every
// call the program makes is kept in a trace; the screen is the last
// presented picture of the window.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/port/host.h"
#include "platform/port/surface.h"
#include "platform/port/trace.h"
#include "platform/win32.h"

namespace virtual_desktop {

using port::host::Modifiers;
using port::host::Point;

struct Options {
  Point client_origin{100, 120};         // where the window's client area sits on screen
  bool movable = false;                  // the port may move the window (the menu's Move)
  bool refuse_window = false;            // as if no window system could be reached
  std::uint32_t time_limit_ms = 60'000;  // past this the run is ended and marked
  // Keep a trace of every call. Off where nothing reads it and its cost would
  // show: benchmarks, long fuzzer runs.
  bool trace = true;
};

// Forgets everything: a fresh desktop and a fresh port, as in a new process.
void Reset(const Options& options = {});

// Puts the cursor at a screen point now, without any input event.
void PlaceCursor(Point screen);

// Script steps, each due at a virtual time in milliseconds. A step becomes
// due when the clock reaches it; its input reaches the program with the next
// PeekMessageA. Steps due at the same time keep their order.
void MoveCursor(std::uint32_t at_ms, Point screen);
void MoveCursorInClient(std::uint32_t at_ms, Point client);
void MoveCursorBy(std::uint32_t at_ms, Point by);
void PressLeft(std::uint32_t at_ms);
void ReleaseLeft(std::uint32_t at_ms);
void PressRight(std::uint32_t at_ms);
void ReleaseRight(std::uint32_t at_ms);
// Keys by virtual-key code, with the PC scan code and extended flag a
// keyboard would send for them (zero when a test does not care), and the
// character a layout would type with it (zero: none known). The desktop
// keeps which of Shift, Ctrl and Alt are held, each key of a pair on its own
// (right Ctrl and right Alt are the extended ones, right Shift has scan code
// 0x36), and reports that with all input, as a real keyboard would.
struct KeyPlace {
  unsigned scan_code = 0;
  bool extended = false;
  char32_t character = 0;
  bool dead = false;  // the character is a dead key's accent
};
void KeyDown(std::uint32_t at_ms, unsigned virtual_key, KeyPlace place = {});
void KeyRepeat(std::uint32_t at_ms, unsigned virtual_key, KeyPlace place = {});  // auto-repeat
void KeyUp(std::uint32_t at_ms, unsigned virtual_key, KeyPlace place = {});
// A press and release of one key, with the modifier keys asked for pressed
// before it and released after it.
void Key(std::uint32_t at_ms, unsigned virtual_key, Modifiers modifiers = {});
void CloseBox(std::uint32_t at_ms);
// The desktop draws the caption as the page does: a click on its icon, and
// on an item of the window menu it shows (by command; 0 beside the menu).
void ClickWindowIcon(std::uint32_t at_ms);
void ClickMenuItem(std::uint32_t at_ms, unsigned command);
void StealCapture(std::uint32_t at_ms);  // another client takes our pointer grab away
void Call(std::uint32_t at_ms, std::function<void()> action);

// Runs WinMain as the host's start-up code does, with the show command the
// program is started with, and returns its result
// (platform/virtual/virtual_main.cpp, linked with the program).
int RunProgram(int show_command = SW_SHOWNORMAL);
// The instance handle RunProgram passes to WinMain.
HINSTANCE ProgramInstance();

// What happened.
std::uint32_t Now();
bool TimedOut();
const std::vector<port::TracedCall>& Trace();
void ClearTrace();
bool WindowOpen();
bool WindowShown();
std::string WindowTitle();
Point ClientSize();
bool PointerCaptured();
// Where the client area's top-left is on the screen now.
Point WindowOrigin();
int PresentCount();
// The window as last presented, or nothing before the first present.
const std::optional<port::Surface>& Screen();
// Device contexts handed out and not yet released.
int OutstandingDCs();
// The window's own surface, as drawn so far; null when there is no window.
const port::Surface* WindowSurface();
// Gives the window another procedure and returns the one it had, as
// subclassing does on Windows; null when there is no window.
WNDPROC SubclassWindow(WNDPROC proc);

// The window menu as the port last showed it: whether its popup is open,
// the lit item, the items; and how often it was shown.
struct MenuShown {
  bool open = false;
  int highlighted = -1;
  std::vector<port::host::MenuItem> items;
  int times = 0;
};
const MenuShown& WindowMenu();

// Writes the screen to a PNG file; false when there is none or on error.
bool WriteScreenPng(const std::string& path);

}  // namespace virtual_desktop
