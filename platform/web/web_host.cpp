// The browser host: one page (index.html) holding the window as a caption
// bar with a close button over a canvas of the client size, its pointer and
// keyboard. Built with Emscripten and Asyncify, so that Pause lets the
// browser's event loop run and WinMain's loop stays as it is. The page's
// side of it is host.js (Module.skivoraHost); these are the verbs.
//
// Implemented:
//  [x] The window: the page's caption shows the title, document.title is the
//      title, the canvas is exactly the client size; hidden until shown, and
//      hidden again when discarded.
//  [x] Present: the changed rectangles are turned into the canvas's RGBA in
//      an image of the whole surface here, kept with those of earlier
//      presents (merged, capped as the port caps one present's) until the
//      page has put them on the canvas, once an animation frame, straight
//      from that image; nothing for an unchanged frame. Every call counts a
//      frame, read by the page as skivora.frames.
//  [x] Input: left, right and middle buttons, each whatever else is held,
//      and motion of the primary pointer, mapped in device pixels from the
//      canvas's painted origin; a cancelled touch or a page back from the
//      back/forward cache releases what is held. Keys as virtual-key codes
//      (key_map.h) with the PC scan code of their place (KeyboardEvent.code),
//      Shift, Ctrl, Alt and repeat; the page's close button as Kind::Close.
//      The character a key types (KeyboardEvent.key when it is one), for
//      TranslateMessage. The canvas takes focus on showing, on a press and
//      on a click on the caption.
//  [x] The window menu the port runs, drawn on the caption by window_menu.js:
//      opened by Alt+Space (kept from the browser) or a click on the icon,
//      its items as the port gives them; clicks on its items, beside it and
//      on the icon go back as Kind::MenuItem / Kind::WindowMenu, while the
//      keys stay with the canvas, where the menu's loop reads them. The browser's default action is
//      kept from the keys the program is handed, but Tab (leaving the canvas), F5, F11 and chords
//      with Ctrl, Alt or Meta (the browser's own shortcuts) keep theirs.
//      At most 10,000 events wait for the program, consecutive moves as one.
//  [x] Capture is pointer capture (setPointerCapture): while held, moves
//      beyond every edge of the canvas and the page arrive with client
//      coordinates outside the client area, negative ones included.
//      CaptureLost when the browser takes it away other than by the button's
//      release (which ends a pointer capture by itself in the browser).
//  [x] Live cursor: the last pointer position the page saw, mapped to the
//      canvas as it is at the call (so a scroll under a resting pointer
//      counts), plus the client origin (the canvas's place on the page, in
//      CSS pixels).
//  [x] Pause: emscripten_sleep; Milliseconds: the page's performance clock.
// Not implemented:
//  [ ] More than one window, moving or resizing it.
//  [ ] Mouse wheel, extra buttons, text input and IME (the program reads none);
//      dead keys (the browser names the key "Dead", not its accent: the
//      combined character comes with the next key).
//  [ ] AltGr as Ctrl+Alt where the browser reports it as AltGraph alone
//      (html5.h's key event has no getModifierState).
//  [ ] A position for the cursor while it is outside the page and not
//      captured: the page sees none, so the last one it saw stays.
//  [ ] After the button is released under a capture the program still holds,
//      moves outside the canvas no longer arrive (the browser has dropped it).
#include "platform/web/web_host.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/web/key_map.h"

namespace port::web {
namespace {

using host::Event;
using host::EventSink;
using host::MenuItem;
using host::Modifiers;
using host::Point;
using host::WindowMenuView;

// Everything the host knows. Input arrives from the page's event handlers,
// which run while the program sleeps, and waits here for PumpEvents.
struct WebHost {
  bool window_open = false;
  bool left_held = false;
  std::vector<Event> pending;
  // The last presented picture as the canvas takes it (bytes R, G, B, A),
  // and what changed in it since the canvas last showed it.
  std::vector<std::uint32_t> rgba;
  ChangedAreas unpainted;
};

WebHost state;

// Windows refuses a thread more than 10,000 queued messages; input past that
// is dropped here too, so a flood of events cannot run the page out of
// memory while the program is busy.
constexpr std::size_t kMaxPending = 10000;

void Queue(const Event& e) {
  // The page hands over input as it comes, however much comes between two
  // turns of the program (a script can send thousands of moves in one go):
  // consecutive moves are one here, so that a release behind a flood of
  // them is not dropped at the cap. The port merges what the other hosts
  // read only when it pumps.
  if (e.kind == Event::Kind::Motion && !state.pending.empty() &&
      state.pending.back().kind == Event::Kind::Motion &&
      state.pending.back().left_held == e.left_held) {
    state.pending.back() = e;
    return;
  }
  if (state.pending.size() < kMaxPending) state.pending.push_back(e);
}

// Whether the browser's own action for a key the program is handed is kept
// from it: yes for what the program acts on and for what would scroll the
// page under it; no for Tab (leaving the canvas), reload and full screen
// (F5, F11), and chords with Ctrl, Alt or Meta (the browser's shortcuts).
bool KeepFromBrowser(unsigned vk, const EmscriptenKeyboardEvent& key) {
  constexpr unsigned kTab = 0x09;
  constexpr unsigned kSpace = 0x20;
  constexpr unsigned kF5 = 0x74;
  constexpr unsigned kF11 = 0x7A;
  if (vk == kTab || vk == kF5 || vk == kF11) return false;
  // Alt+Space opens the page's window menu, not the browser's.
  if (vk == kSpace && key.altKey != 0 && key.ctrlKey == 0 && key.metaKey == 0) return true;
  return key.ctrlKey == 0 && key.altKey == 0 && key.metaKey == 0;
}

Modifiers FromFlags(int shift, int control, int alt) {
  return {shift != 0, control != 0, alt != 0};
}

// KeyboardEvent.key when it is one character (UTF-8), else 0: a named key
// ("Enter", "Dead") types none the page can tell.
char32_t OneCharacter(const char* utf8) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  char32_t c = 0;
  int more = 0;
  if (p[0] < 0x80) {
    c = p[0];
  } else if ((p[0] & 0xE0) == 0xC0) {
    c = p[0] & 0x1Fu;
    more = 1;
  } else if ((p[0] & 0xF0) == 0xE0) {
    c = p[0] & 0x0Fu;
    more = 2;
  } else if ((p[0] & 0xF8) == 0xF0) {
    c = p[0] & 0x07u;
    more = 3;
  } else {
    return 0;
  }
  for (int i = 1; i <= more; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    c = (c << 6) | (p[i] & 0x3Fu);
  }
  return p[more + 1] == 0 ? c : 0;
}

EM_BOOL OnKey(int event_type, const EmscriptenKeyboardEvent* key, void* /*user_data*/) {
  if (!state.window_open) return EM_FALSE;
  const unsigned vk = web::VirtualKey(key->key, key->code);
  if (vk == 0) return EM_FALSE;
  Event e;
  e.kind = event_type == EMSCRIPTEN_EVENT_KEYDOWN ? Event::Kind::KeyDown : Event::Kind::KeyUp;
  e.key = vk;
  const web::PcScanCode scan = web::ScanCode(key->code);
  e.scan_code = scan.code;
  e.extended = scan.extended;
  e.repeat = e.kind == Event::Kind::KeyDown && key->repeat != 0;
  e.modifiers = FromFlags(key->shiftKey, key->ctrlKey, key->altKey);
  if (e.kind == Event::Kind::KeyDown) e.character = OneCharacter(key->key);
  e.left_held = state.left_held;
  Queue(e);
  return KeepFromBrowser(vk, *key) ? EM_TRUE : EM_FALSE;
}

// The page's side is platform/web/host.js (Module.skivoraHost): these only
// hand it the program's calls. The bodies are JavaScript, whose ===
// clang-format would split.
// clang-format off
EM_JS(int, skv_open, (const char* title, int width, int height), {
  var h = Module["skivoraHost"];
  if (!h || !document.getElementById("screen")) return 0;
  return h.openWindow(Module, UTF8ToString(title), width, height);
});

EM_JS(void, skv_map, (), { Module["skivoraHost"].map(); });

EM_JS(void, skv_discard, (), { Module["skivoraHost"].discard(); });

EM_JS(void, skv_capture, (int grab), { Module["skivoraHost"].capture(grab); });

EM_JS(void, skv_last_pointer, (int* out), {
  var p = Module["skivoraHost"].cursor();
  HEAP32[out >> 2] = p[0];
  HEAP32[(out >> 2) + 1] = p[1];
});

EM_JS(void, skv_origin, (int* out), {
  var p = Module["skivoraHost"].origin();
  HEAP32[out >> 2] = p[0];
  HEAP32[(out >> 2) + 1] = p[1];
});

// `rgba` is the picture in the canvas's byte order; `rects` holds left,
// top, right, bottom of each area the canvas does not show yet.
EM_JS(void, skv_present, (const std::uint32_t* rgba, int width, int height, const Rect* rects, int count), {
  Module["skivoraHost"].present(HEAPU8, rgba, width, height,
                                HEAP32.slice(rects >> 2, (rects >> 2) + count * 4));
});

// The window menu on the caption (window_menu.js); `items` one a line,
// "command|label|shortcut|greyed|default".
EM_JS(void, skv_show_menu, (int open, int lit, const char* items), {
  var m = window["skivoraWindowMenu"];
  if (m) m.show(open !== 0, lit, UTF8ToString(items));
});

// A frame's SetPixel calls, x, y, colour each, for the lens (lens.js); it
// answers whether it wants the next frame's.
EM_JS(int, skv_lens_frame, (const std::int32_t* data, int count, int total, int complete), {
  var lens = window["skivoraLens"];
  if (!lens) return 0;
  if (count >= 0) lens.framePixels(HEAP32.subarray(data >> 2, (data >> 2) + count * 3), total,
                                   complete !== 0);
  return lens.recording ? 1 : 0;
});

// clang-format on

static_assert(sizeof(host::PixelCall) == 3 * sizeof(std::int32_t));
static_assert(sizeof(Rect) == 4 * sizeof(std::int32_t));

bool FramePixels(const host::FramePixels& frame) {
  const int count = frame.shown ? static_cast<int>(frame.calls.size()) : -1;
  return skv_lens_frame(reinterpret_cast<const std::int32_t*>(frame.calls.data()), count,
                        static_cast<int>(frame.total), frame.complete ? 1 : 0) != 0;
}

void ShowWindowMenu(const WindowMenuView& view) {
  std::string items;
  for (const MenuItem& item : view.items) {
    items += std::to_string(item.command) + "|" + item.label + "|" + item.shortcut + "|" +
             (item.greyed ? "1" : "0") + "|" + (item.default_item ? "1" : "0") + "\n";
  }
  skv_show_menu(view.open ? 1 : 0, view.highlighted, items.c_str());
}

bool OpenWindow(std::string_view title, int client_width, int client_height) {
  if (state.window_open) return false;
  const std::string name(title);
  if (skv_open(name.c_str(), client_width, client_height) == 0) return false;
  emscripten_set_keydown_callback("#screen", nullptr, EM_FALSE, OnKey);
  emscripten_set_keyup_callback("#screen", nullptr, EM_FALSE, OnKey);
  state.window_open = true;
  return true;
}

void MapWindow() {
  if (state.window_open) skv_map();
}

void DiscardWindow() {
  if (!state.window_open) return;
  skv_show_menu(0, -1, "");
  skv_discard();
  state.window_open = false;
  state.left_held = false;
  state.pending.clear();
  state.rgba.clear();
  state.unpainted.clear();
}

void PumpEvents(EventSink sink) {
  // The sink may not add to the list, but take it first all the same.
  std::vector<Event> events;
  events.swap(state.pending);
  for (const Event& e : events) sink(e);
}

Point ClientOrigin() {
  std::array<int, 2> origin{};
  if (state.window_open) skv_origin(origin.data());
  return {origin[0], origin[1]};
}

Point CursorPos() {
  std::array<int, 2> last{};
  skv_last_pointer(last.data());
  const Point origin = ClientOrigin();
  return {origin.x + last[0], origin.y + last[1]};
}

void GrabPointer(bool grab) {
  if (state.window_open) skv_capture(grab ? 1 : 0);
}

// The changed areas in the canvas's byte order, kept with those of earlier
// presents until the page has painted them (once an animation frame).
void Present(const Surface& surface, std::span<const Rect> changed) {
  if (!state.window_open) return;
  const auto width = static_cast<std::size_t>(surface.width());
  const Rect whole = surface.bounds();
  if (state.rgba.size() != surface.pixels().size()) {
    state.rgba.assign(surface.pixels().size(), 0);
    changed = std::span(&whole, 1);
  }
  for (const Rect& part : changed) {
    const Rect r = Intersect(part, whole);
    if (r.empty()) continue;
    for (int y = r.top; y < r.bottom; ++y) {
      const std::uint32_t* in = surface.row(y).data();
      std::uint32_t* out = state.rgba.data() + static_cast<std::size_t>(y) * width;
      for (int x = r.left; x < r.right; ++x) {
        // 0x00RRGGBB to the bytes R, G, B and an opaque A.
        const std::uint32_t p = in[x];
        out[x] = 0xFF000000u | (p & 0xFFu) << 16 | (p & 0xFF00u) | (p >> 16 & 0xFFu);
      }
    }
    state.unpainted.add(r);
  }
  const std::span<const Rect> unpainted = state.unpainted.areas();
  skv_present(state.rgba.data(), surface.width(), surface.height(), unpainted.data(),
              static_cast<int>(unpainted.size()));
}

void Pause(std::uint32_t milliseconds) {
  emscripten_sleep(milliseconds);
}

std::uint32_t Milliseconds() {
  return static_cast<std::uint32_t>(emscripten_get_now());
}

}  // namespace

constexpr host::Host kHost = {
    .name = "web",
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
    .frame_pixels = FramePixels,
};

}  // namespace port::web

// Called by the page's event handlers.
extern "C" {

EMSCRIPTEN_KEEPALIVE void skv_pointer_event(int kind, int button, int x, int y, int buttons,
                                            int modifiers) {
  using port::host::Button;
  using port::host::Event;
  auto& state = port::web::state;
  if (!state.window_open) return;
  Event e;
  e.at = {x, y};
  e.modifiers = port::web::FromFlags(modifiers & 1, modifiers & 2, modifiers & 4);
  e.left_held = (buttons & 1) != 0;
  if (kind == 2) {
    e.kind = Event::Kind::Motion;
  } else {
    // DOM buttons: 0 left, 1 middle, 2 right.
    static constexpr std::array<Button, 3> kButtons = {Button::Left, Button::Middle, Button::Right};
    if (button < 0 || button > 2) return;
    e.kind = kind == 0 ? Event::Kind::ButtonDown : Event::Kind::ButtonUp;
    e.button = kButtons[static_cast<std::size_t>(button)];
  }
  state.left_held = e.left_held;
  port::web::Queue(e);
}

EMSCRIPTEN_KEEPALIVE void skv_close_event() {
  auto& state = port::web::state;
  if (!state.window_open) return;
  port::host::Event e;
  e.kind = port::host::Event::Kind::Close;
  e.left_held = state.left_held;
  port::web::Queue(e);
}

// A click on the caption's icon, at client point (x, y).
EMSCRIPTEN_KEEPALIVE void skv_window_menu(int x, int y) {
  auto& state = port::web::state;
  if (!state.window_open) return;
  port::host::Event e;
  e.kind = port::host::Event::Kind::WindowMenu;
  e.at = {x, y};
  e.left_held = state.left_held;
  port::web::Queue(e);
}

// A click on the window menu's item of `command`, or beside the menu (0).
EMSCRIPTEN_KEEPALIVE void skv_menu_item(unsigned command) {
  auto& state = port::web::state;
  if (!state.window_open) return;
  port::host::Event e;
  e.kind = port::host::Event::Kind::MenuItem;
  e.key = command;
  e.left_held = state.left_held;
  port::web::Queue(e);
}

// The page has put every area it was given on the canvas.
EMSCRIPTEN_KEEPALIVE void skv_painted() {
  port::web::state.unpainted.clear();
}

EMSCRIPTEN_KEEPALIVE void skv_capture_lost() {
  auto& state = port::web::state;
  if (!state.window_open) return;
  port::host::Event e;
  e.kind = port::host::Event::Kind::CaptureLost;
  e.left_held = state.left_held;
  port::web::Queue(e);
}

}  // extern "C"
