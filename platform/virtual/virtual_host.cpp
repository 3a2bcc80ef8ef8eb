// The virtual host: the host contract over a scripted desktop, for tests.
// Implemented: one window with a fixed client origin, a cursor moved only by
// the script, capture (with a way for the script to take it away), a virtual
// clock advanced by Sleep, presents copied to a screen image, a call trace.
// A window that moves only as the port asks (the window menu's Move, where
// the options allow it).
// Not implemented: a window manager (focus, z-order), keyboard layouts.
#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <utility>

#include "platform/port/host.h"
#include "platform/port/test_hooks.h"
#include "platform/port/trace.h"
#include "platform/virtual/virtual_desktop.h"
#include "platform/win32.h"

namespace virtual_desktop {
namespace {

using port::host::Event;

struct Step {
  std::uint32_t at_ms = 0;
  std::function<void()> apply;
};

struct Desktop {
  Options options;
  std::uint32_t now_ms = 0;
  bool timed_out = false;
  std::vector<Step> script;  // kept in order of time, stable
  std::size_t next_step = 0;
  std::vector<Event> pending;
  std::vector<port::TracedCall> trace;

  bool window_open = false;
  bool window_shown = false;
  std::string title;
  Point client_size;
  Point cursor{0, 0};
  bool left_held = false;
  // Each key of the Shift, Ctrl and Alt pairs on its own: a modifier stays
  // held while either of its two keys is.
  std::array<bool, 6> modifier_keys{};
  [[nodiscard]] port::host::Modifiers held() const {
    return {modifier_keys[0] || modifier_keys[1], modifier_keys[2] || modifier_keys[3],
            modifier_keys[4] || modifier_keys[5]};
  }
  bool captured = false;
  int presents = 0;
  std::optional<port::Surface> screen;
  MenuShown menu;
};

Desktop& TheDesktop() {
  static Desktop desktop;
  return desktop;
}

void Record(const port::TracedCall& call) {
  TheDesktop().trace.push_back(call);
}

Point ToClient(Point screen) {
  const Point origin = TheDesktop().options.client_origin;
  return {screen.x - origin.x, screen.y - origin.y};
}

bool PointerInClient() {
  const Desktop& d = TheDesktop();
  const Point p = ToClient(d.cursor);
  return p.x >= 0 && p.y >= 0 && p.x < d.client_size.x && p.y < d.client_size.y;
}

// Pointer input reaches the window while the pointer is over it or captured.
bool WindowGetsPointer() {
  const Desktop& d = TheDesktop();
  return d.window_shown && (d.captured || PointerInClient());
}

void Add(std::uint32_t at_ms, std::function<void()> apply) {
  auto& script = TheDesktop().script;
  const auto at = std::ranges::upper_bound(script, at_ms, {}, &Step::at_ms);
  script.insert(at, {at_ms, std::move(apply)});
}

void PointerEvent(Event::Kind kind, port::host::Button button = port::host::Button::Left) {
  Desktop& d = TheDesktop();
  if (!WindowGetsPointer()) return;
  Event e;
  e.kind = kind;
  e.button = button;
  e.at = ToClient(d.cursor);
  e.left_held = d.left_held;
  e.modifiers = d.held();
  d.pending.push_back(e);
}

void ApplyDueSteps() {
  Desktop& d = TheDesktop();
  while (d.next_step < d.script.size() && d.script[d.next_step].at_ms <= d.now_ms) {
    // Copy out first: a step may add further steps.
    auto apply = d.script[d.next_step++].apply;
    apply();
  }
}

extern const port::host::Host kHost;
extern const port::host::Host kMovableHost;

}  // namespace

void Reset(const Options& options) {
  port::host::Use(options.movable ? kMovableHost : kHost);
  port::test_hooks::Reset();
  TheDesktop() = Desktop{};
  TheDesktop().options = options;
  port::test_hooks::TraceTo(options.trace ? Record : nullptr);
}

void PlaceCursor(Point screen) {
  TheDesktop().cursor = screen;
}

void MoveCursor(std::uint32_t at_ms, Point screen) {
  Add(at_ms, [screen] {
    TheDesktop().cursor = screen;
    PointerEvent(Event::Kind::Motion);
  });
}

void MoveCursorInClient(std::uint32_t at_ms, Point client) {
  const Point origin = TheDesktop().options.client_origin;
  MoveCursor(at_ms, {origin.x + client.x, origin.y + client.y});
}

void MoveCursorBy(std::uint32_t at_ms, Point by) {
  Add(at_ms, [by] {
    Point& cursor = TheDesktop().cursor;
    cursor = {cursor.x + by.x, cursor.y + by.y};
    PointerEvent(Event::Kind::Motion);
  });
}

void PressLeft(std::uint32_t at_ms) {
  Add(at_ms, [] {
    TheDesktop().left_held = true;
    PointerEvent(Event::Kind::ButtonDown);
  });
}

void ReleaseLeft(std::uint32_t at_ms) {
  Add(at_ms, [] {
    TheDesktop().left_held = false;
    PointerEvent(Event::Kind::ButtonUp);
  });
}

void PressRight(std::uint32_t at_ms) {
  Add(at_ms, [] { PointerEvent(Event::Kind::ButtonDown, port::host::Button::Right); });
}

void ReleaseRight(std::uint32_t at_ms) {
  Add(at_ms, [] { PointerEvent(Event::Kind::ButtonUp, port::host::Button::Right); });
}

namespace {

// Which of the six modifier keys a key is, or -1: right Ctrl and right Alt
// are the extended ones, right Shift has a scan code of its own.
int ModifierKey(unsigned virtual_key, KeyPlace place) {
  constexpr unsigned kRightShiftScan = 0x36;
  switch (virtual_key) {
    case VK_SHIFT:
      return place.scan_code == kRightShiftScan ? 1 : 0;
    case VK_CONTROL:
      return place.extended ? 3 : 2;
    case VK_MENU:
      return place.extended ? 5 : 4;
    default:
      if (virtual_key >= VK_LSHIFT && virtual_key <= VK_RMENU)
        return static_cast<int>(virtual_key - VK_LSHIFT);
      return -1;
  }
}

void KeyEvent(Event::Kind kind, unsigned virtual_key, KeyPlace place, bool repeat) {
  Desktop& d = TheDesktop();
  const bool down = kind == Event::Kind::KeyDown;
  if (const int key = ModifierKey(virtual_key, place); key >= 0)
    d.modifier_keys[static_cast<std::size_t>(key)] = down;
  if (!d.window_shown) return;
  Event e;
  e.kind = kind;
  e.key = virtual_key;
  e.scan_code = place.scan_code;
  e.extended = place.extended;
  e.repeat = repeat;
  e.character = place.character;
  e.dead = place.dead;
  e.modifiers = d.held();
  e.left_held = d.left_held;
  d.pending.push_back(e);
}

}  // namespace

void KeyDown(std::uint32_t at_ms, unsigned virtual_key, KeyPlace place) {
  Add(at_ms, [=] { KeyEvent(Event::Kind::KeyDown, virtual_key, place, false); });
}

void KeyRepeat(std::uint32_t at_ms, unsigned virtual_key, KeyPlace place) {
  Add(at_ms, [=] { KeyEvent(Event::Kind::KeyDown, virtual_key, place, true); });
}

void KeyUp(std::uint32_t at_ms, unsigned virtual_key, KeyPlace place) {
  Add(at_ms, [=] { KeyEvent(Event::Kind::KeyUp, virtual_key, place, false); });
}

void Key(std::uint32_t at_ms, unsigned virtual_key, Modifiers modifiers) {
  if (modifiers.shift) KeyDown(at_ms, VK_SHIFT);
  if (modifiers.control) KeyDown(at_ms, VK_CONTROL);
  if (modifiers.alt) KeyDown(at_ms, VK_MENU);
  KeyDown(at_ms, virtual_key);
  KeyUp(at_ms, virtual_key);
  if (modifiers.alt) KeyUp(at_ms, VK_MENU);
  if (modifiers.control) KeyUp(at_ms, VK_CONTROL);
  if (modifiers.shift) KeyUp(at_ms, VK_SHIFT);
}

void CloseBox(std::uint32_t at_ms) {
  Add(at_ms, [] {
    Desktop& d = TheDesktop();
    if (!d.window_shown) return;
    Event e;
    e.kind = Event::Kind::Close;
    d.pending.push_back(e);
  });
}

void ClickWindowIcon(std::uint32_t at_ms) {
  Add(at_ms, [] {
    Desktop& d = TheDesktop();
    if (!d.window_shown) return;
    Event e;
    e.kind = Event::Kind::WindowMenu;
    e.at = {8, -10};  // the icon, on the caption above the client area
    d.pending.push_back(e);
  });
}

void ClickMenuItem(std::uint32_t at_ms, unsigned command) {
  Add(at_ms, [command] {
    Desktop& d = TheDesktop();
    if (!d.window_shown || !d.menu.open) return;
    Event e;
    e.kind = Event::Kind::MenuItem;
    e.key = command;
    d.pending.push_back(e);
  });
}

const MenuShown& WindowMenu() {
  return TheDesktop().menu;
}

void StealCapture(std::uint32_t at_ms) {
  Add(at_ms, [] {
    Desktop& d = TheDesktop();
    if (!d.captured) return;
    d.captured = false;
    Event e;
    e.kind = Event::Kind::CaptureLost;
    d.pending.push_back(e);
  });
}

void Call(std::uint32_t at_ms, std::function<void()> action) {
  Add(at_ms, std::move(action));
}

std::uint32_t Now() {
  return TheDesktop().now_ms;
}
bool TimedOut() {
  return TheDesktop().timed_out;
}
const std::vector<port::TracedCall>& Trace() {
  return TheDesktop().trace;
}
void ClearTrace() {
  TheDesktop().trace.clear();
}
bool WindowOpen() {
  return TheDesktop().window_open;
}
bool WindowShown() {
  return TheDesktop().window_shown;
}
std::string WindowTitle() {
  return TheDesktop().title;
}
Point ClientSize() {
  return TheDesktop().client_size;
}
bool PointerCaptured() {
  return TheDesktop().captured;
}
Point WindowOrigin() {
  return TheDesktop().options.client_origin;
}
int PresentCount() {
  return TheDesktop().presents;
}
const std::optional<port::Surface>& Screen() {
  return TheDesktop().screen;
}
int OutstandingDCs() {
  return port::test_hooks::OutstandingDCs();
}
const port::Surface* WindowSurface() {
  return port::test_hooks::WindowSurface();
}
WNDPROC SubclassWindow(WNDPROC proc) {
  return port::test_hooks::SubclassWindow(proc);
}

// The host contract over the desktop above.
namespace {

using port::Rect;
using port::Surface;
using port::host::EventSink;

bool OpenWindow(std::string_view title, int client_width, int client_height) {
  auto& d = TheDesktop();
  if (d.options.refuse_window || d.window_open) return false;
  d.window_open = true;
  d.title = title;
  d.client_size = {client_width, client_height};
  return true;
}

void MapWindow() {
  TheDesktop().window_shown = true;
}

void DiscardWindow() {
  auto& d = TheDesktop();
  d.window_open = false;
  d.window_shown = false;
  d.captured = false;
}

void PumpEvents(EventSink sink) {
  auto& d = TheDesktop();
  ApplyDueSteps();
  // The sink may make the program act; take the batch first.
  std::vector<Event> batch;
  batch.swap(d.pending);
  for (const Event& e : batch) sink(e);
}

Point CursorPos() {
  return TheDesktop().cursor;
}
Point ClientOrigin() {
  return TheDesktop().options.client_origin;
}

void GrabPointer(bool grab) {
  auto& d = TheDesktop();
  if (d.window_shown) d.captured = grab;
}

void Present(const Surface& surface, std::span<const Rect> changed) {
  auto& d = TheDesktop();
  ++d.presents;
  const Rect whole = surface.bounds();
  if (!d.screen || d.screen->width() != surface.width() || d.screen->height() != surface.height()) {
    // A new screen holds nothing of ours yet.
    d.screen.emplace(surface.width(), surface.height());
    changed = std::span(&whole, 1);
  }
  for (const Rect& part : changed) {
    const Rect r = Intersect(part, whole);
    const auto bytes = static_cast<std::size_t>(r.width()) * sizeof(std::uint32_t);
    for (int y = r.top; y < r.bottom; ++y) {
      std::memcpy(d.screen->row_for_write(y).data() + r.left, surface.row(y).data() + r.left,
                  bytes);
    }
  }
}

void Pause(std::uint32_t milliseconds) {
  auto& d = TheDesktop();
  d.now_ms += milliseconds;
  ApplyDueSteps();
  if (!d.timed_out && d.now_ms > d.options.time_limit_ms) {
    d.timed_out = true;
    ::PostQuitMessage(-1);
  }
}

std::uint32_t Milliseconds() {
  return TheDesktop().now_ms;
}

// The pointer stays where it is on the screen.
void MoveWindow(Point client_origin) {
  TheDesktop().options.client_origin = client_origin;
}

void ShowWindowMenu(const port::host::WindowMenuView& view) {
  MenuShown& menu = TheDesktop().menu;
  menu.open = view.open;
  menu.highlighted = view.highlighted;
  menu.items.assign(view.items.begin(), view.items.end());
  ++menu.times;
}

constexpr port::host::Host kHost = {
    .name = "virtual",
    .connect = nullptr,
    .open_window = OpenWindow,
    .map_window = MapWindow,
    .discard_window = DiscardWindow,
    .pump_events = PumpEvents,
    .cursor_pos = CursorPos,
    .client_origin = ClientOrigin,
    .grab_pointer = GrabPointer,
    .present = Present,
    .pause = Pause,
    .milliseconds = Milliseconds,
    .show_window_menu = ShowWindowMenu,
};

constexpr port::host::Host kMovableHost = [] {
  port::host::Host host = kHost;
  host.move_window = MoveWindow;
  return host;
}();

}  // namespace

}  // namespace virtual_desktop
