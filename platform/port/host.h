// The contract between our Win32 subset and the window system under it.
// Exactly one host is linked into a program: platform/linux/ (the X11 host,
// chosen at start among the desktop hosts) for a real window, platform/web/
// for a browser page, platform/virtual/ for tests. A host has at
// most one window at a time. The verbs are the host's own, not Win32's: the
// port's Win32 functions are built on them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/port/surface.h"

namespace port::host {

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

enum class Button : std::uint8_t { Left, Right, Middle };

// Modifier state carried with input. AltGr is reported as control and alt
// together, as Windows reports it.
struct Modifiers {
  bool shift = false;
  bool control = false;
  bool alt = false;
};

struct Event {
  enum class Kind : std::uint8_t {
    ButtonDown,   // `button` pressed at client point `at`
    ButtonUp,     // `button` released at client point `at`
    Motion,       // pointer moved to client point `at`
    KeyDown,      // virtual-key code `key`; `repeat` when the key was already down
    KeyUp,        // virtual-key code `key`
    Close,        // the user asked the window to close (close box, window menu)
    CaptureLost,  // someone else took the pointer grab
  };
  Kind kind = Kind::Motion;
  Button button = Button::Left;
  Point at;
  unsigned key = 0;        // a Win32 virtual-key code
  unsigned scan_code = 0;  // the PC set-1 scan code where the host knows it, else 0
  bool extended = false;   // the key is one of the extended (E0-prefixed) ones
  bool repeat = false;     // KeyDown only: auto-repeat of a key held down
  Modifiers modifiers;
  bool left_held = false;  // left button state after the event, for MK_LBUTTON
};

using EventSink = void (*)(const Event&);

// Creates the window with a client area of the given size, not yet on screen.
// False when no window system can be reached or a window already exists.
bool OpenWindow(std::string_view title, int client_width, int client_height);
// Puts the window on screen.
void MapWindow();
// Takes the window off the screen and forgets it.
void DiscardWindow();

// Hands every pending input event to `sink`, oldest first, without waiting.
void PumpEvents(EventSink sink);

// Live pointer position in screen coordinates, read at the moment of the call.
Point CursorPos();
// Screen position of the client area's top-left pixel.
Point ClientOrigin();

// Grabs (true) or lets go of (false) the pointer, so that motion outside the
// window still reports, with coordinates beyond the client area.
void GrabPointer(bool grab);

// Shows a whole frame. `changed` are disjoint rectangles of the surface that
// differ from the frame presented before (all of it the first time), as the
// surface's take_damage() found them, at most Surface::kMaxChangedAreas;
// empty when nothing changed. A host that
// lost what it showed (a new window surface, an expose) sends all of it.
void Present(const Surface& surface, std::span<const Rect> changed);

// Suspends the thread, letting the window system run meanwhile.
void Pause(std::uint32_t milliseconds);
std::uint32_t Milliseconds();  // a monotonic clock, for MSG::time

}  // namespace port::host
