// The one contract between our Win32 subset and the window system under it:
// a table of verbs that each host fills once (platform/x11, platform/wayland,
// platform/web, platform/virtual), and the one table in use. The start-up of
// a program names the table before WinMain runs; until then the null host
// is in use, which reaches no window system. The port reaches a host only
// through this table. A host has at most one window at a time. The verbs are
// the host's own, not Win32's: the port's Win32 functions are built on them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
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
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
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
    // Where the host draws the window menu (Host::show_window_menu):
    WindowMenu,  // the caption's icon was clicked, at client point `at`
    MenuItem,    // an item of the shown menu was clicked: `key` its command, 0 outside
  };
  Kind kind = Kind::Motion;
  Button button = Button::Left;
  Point at;
  unsigned key = 0;        // a Win32 virtual-key code
  unsigned scan_code = 0;  // the PC set-1 scan code where the host knows it, else 0
  bool extended = false;   // the key is one of the extended (E0-prefixed) ones
  bool repeat = false;     // KeyDown only: auto-repeat of a key held down
  // KeyDown only: the character the key types with the layout and the Shift,
  // Caps Lock and AltGr state (Ctrl and Alt are the port's to apply), as a
  // code point; 0 when it types none or the host does not know. `dead` when
  // it is a dead key's accent, waiting to combine with the next key, whose
  // character is then the combined one.
  char32_t character = 0;
  bool dead = false;
  Modifiers modifiers;
  bool left_held = false;  // left button state after the event, for MK_LBUTTON
};

using EventSink = void (*)(const Event&);

// The window menu as the port runs it, for a host that draws it itself.
struct MenuItem {
  unsigned command = 0;       // the WM_SYSCOMMAND code; 0 for a separator
  const char* label = "";     // "&Close": the letter after '&' chooses it
  const char* shortcut = "";  // "Alt+F4", shown at the right
  bool greyed = false;        // shown but not to be chosen
  bool default_item = false;  // shown in bold
};
struct WindowMenuView {
  std::span<const MenuItem> items;
  bool open = false;     // the popup is on screen
  int highlighted = -1;  // the lit item, or -1
};

// One SetPixel call of a frame, whatever became of it (off the client area too).
struct PixelCall {
  int x = 0;
  int y = 0;
  std::uint32_t colour = 0;  // the COLORREF as given
};
// A frame's SetPixel calls in the order made: at most a fixed number of them
// are kept, `total` says how many there were.
struct FramePixels {
  std::span<const PixelCall> calls;
  std::uint32_t total = 0;
  bool shown = false;     // the frame reached the screen
  bool complete = false;  // recording was on for the whole frame
};

// What connecting to a window system found.
enum class Reach : std::uint8_t {
  Connected,  // the window system answered; the host's verbs may be used
  NotNamed,   // the environment names no such window system
  Failed,     // named but not reached: `why` says what failed
  Refused,    // reached, but it cannot be used (authorisation refused, not the
              // protocol, no descriptor left): `why` says what; finding
              // another display is no help
};

struct Host {
  const char* name = nullptr;  // "X11", "Wayland": how messages name it
  // Connects to the window system the environment names, within the bound a
  // silent one is given. On Failed or Refused, `why` is one line (no newline)
  // saying what, in the words of the variables a user can set. Null where
  // there is nothing to reach (the page, the virtual desktop).
  Reach (*connect)(std::string& why) = nullptr;

  // Creates the window with a client area of the given size, not yet on
  // screen. False when no window can be made or a window already exists.
  bool (*open_window)(std::string_view title, int client_width, int client_height) = nullptr;
  // Puts the window on screen.
  void (*map_window)() = nullptr;
  // Takes the window off the screen and forgets it.
  void (*discard_window)() = nullptr;

  // Hands every pending input event to `sink`, oldest first, without waiting.
  void (*pump_events)(EventSink sink) = nullptr;

  // Live pointer position in screen coordinates, read at the moment of the call.
  Point (*cursor_pos)() = nullptr;
  // Screen position of the client area's top-left pixel.
  Point (*client_origin)() = nullptr;

  // Grabs (true) or lets go of (false) the pointer, so that motion outside the
  // window still reports, with coordinates beyond the client area.
  void (*grab_pointer)(bool grab) = nullptr;

  // Shows a whole frame. `changed` are disjoint rectangles of the surface that
  // differ from the frame presented before (all of it the first time), as the
  // surface's take_damage() found them, at most Surface::kMaxChangedAreas;
  // empty when nothing changed. A host that lost what it showed (a new window
  // surface, an expose) sends all of it.
  void (*present)(const Surface& surface, std::span<const Rect> changed) = nullptr;

  // Suspends the thread, letting the window system run meanwhile.
  void (*pause)(std::uint32_t milliseconds) = nullptr;
  std::uint32_t (*milliseconds)() = nullptr;  // a monotonic clock, for MSG::time

  // Optional, null where the host has no use for them:
  // a host that draws the window menu itself is shown each change of it;
  void (*show_window_menu)(const WindowMenuView& view) = nullptr;
  // a host that can move its window puts the client area's top-left at a
  // screen point (null: the window menu's Move is greyed);
  void (*move_window)(Point client_origin) = nullptr;
  // a host whose window system runs a keyboard move of its own (a window
  // manager) starts one and answers true; false leaves it to the port;
  bool (*system_move)() = nullptr;
  // a host that wants each frame's SetPixel calls is handed them as the frame
  // ends (before its present), and answers whether to record the next frame's.
  bool (*frame_pixels)(const FramePixels& frame) = nullptr;
};

// A host that reaches nothing: no window opens, the rest does nothing.
extern const Host kNullHost;

// The table in use, and the start-up's choice of it.
const Host& Current();
void Use(const Host& host);

}  // namespace port::host
