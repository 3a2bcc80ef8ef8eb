// The browser host: one page (index.html) holding the window as a caption
// bar with a close button over a canvas of the client size, its pointer and
// keyboard. Built with Emscripten and Asyncify, so that Pause lets the
// browser's event loop run and WinMain's loop stays as it is.
//
// Implemented:
//  [x] The window: the page's caption shows the title, document.title is the
//      title, the canvas is exactly the client size; hidden until shown, and
//      hidden again when discarded.
//  [x] Present: putImageData of each changed rectangle, XRGB8888 turned into
//      RGBA on the way in one image of the whole surface kept between frames
//      (a quarter less CPU dragging than an image made for each rectangle);
//      nothing for an unchanged frame. Every call counts a
//      frame, read by the page as skivora.frames.
//  [x] Input: left, right and middle buttons and motion as pointer events;
//      keys as virtual-key codes (key_map.h) with the PC scan code of their
//      place (KeyboardEvent.code), Shift, Ctrl, Alt and repeat;
//      the page's close button as Kind::Close. The canvas takes focus on
//      showing and on a press. The browser's default action is kept from the
//      keys the program is handed, but Tab (leaving the canvas) and chords
//      with Ctrl, Alt or Meta (the browser's own shortcuts) keep theirs.
//  [x] Capture is pointer capture (setPointerCapture): while held, moves
//      beyond every edge of the canvas and the page arrive with client
//      coordinates outside the client area, negative ones included.
//      CaptureLost when the browser takes it away other than by the button's
//      release (which ends a pointer capture by itself in the browser).
//  [x] Live cursor: the last position the page saw anywhere on it, plus the
//      client origin (the canvas's place on the page, in CSS pixels at 1x).
//  [x] Pause: emscripten_sleep; Milliseconds: the page's performance clock.
// Not implemented:
//  [ ] More than one window, moving or resizing it.
//  [ ] Mouse wheel, extra buttons, text input and IME (the program reads none).
//  [ ] AltGr as Ctrl+Alt where the browser reports it as AltGraph alone
//      (html5.h's key event has no getModifierState).
//  [ ] A position for the cursor while it is outside the page and not
//      captured: the page sees none, so the last one it saw stays.
//  [ ] After the button is released under a capture the program still holds,
//      moves outside the canvas no longer arrive (the browser has dropped it).
#include <emscripten.h>
#include <emscripten/html5.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/port/host.h"
#include "platform/web/key_map.h"

namespace port::host {
namespace {

// Everything the host knows. Input arrives from the page's event handlers,
// which run while the program sleeps, and waits here for PumpEvents.
struct WebHost {
  bool window_open = false;
  bool left_held = false;
  std::vector<Event> pending;
};

WebHost state;

Modifiers FromFlags(int shift, int control, int alt) {
  return {shift != 0, control != 0, alt != 0};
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
  e.left_held = state.left_held;
  state.pending.push_back(e);
  const bool browser_shortcut = key->ctrlKey != 0 || key->altKey != 0 || key->metaKey != 0;
  return vk != 0x09 && !browser_shortcut ? EM_TRUE : EM_FALSE;
}

// The page's side: wires the canvas and the close button to the entry
// points at the end, and keeps the state the verbs read. The bodies are
// JavaScript, whose === clang-format would split.
// clang-format off
EM_JS(int, skv_open, (const char* title, int width, int height), {
  var canvas = document.getElementById("screen");
  var frame = document.getElementById("window");
  if (!canvas || !frame) return 0;
  var h = Module["skivoraHost"];
  if (!h) {
    h = Module["skivoraHost"] = {
      last : [ 0, 0 ],
      pointerId : null,
      captured : false,
      releasing : false,
      frames : 0,
      context : null
    };
    var clientPoint = function(e) {
      var r = canvas.getBoundingClientRect();
      var scale = r.width / canvas.width;
      return [ Math.floor((e.clientX - r.left) / scale), Math.floor((e.clientY - r.top) / scale) ];
    };
    var send = function(kind, e) {
      var p = clientPoint(e);
      h.last = p;
      Module["_skv_pointer_event"](kind, e.button, p[0], p[1], e.buttons,
                                   (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0));
    };
    // The cursor wherever the page sees it, for GetCursorPos.
    window.addEventListener(
        "pointermove", function(e) { h.last = clientPoint(e); }, true);
    canvas.addEventListener(
        "pointerdown", function(e) {
          canvas.focus();
          h.pointerId = e.pointerId;
          h.releasing = false;
          e.preventDefault();
          send(0, e);
        });
    canvas.addEventListener(
        "pointerup", function(e) {
          // The browser ends a capture when the buttons are released: that is
          // not someone else taking it.
          if (e.buttons == 0) h.releasing = true;
          send(1, e);
        });
    canvas.addEventListener(
        "pointermove", function(e) { send(2, e); });
    canvas.addEventListener(
        "lostpointercapture", function(e) {
          var taken = h.captured && !h.releasing;
          h.captured = false;
          if (taken) Module["_skv_capture_lost"]();
        });
    canvas.addEventListener(
        "contextmenu", function(e) { e.preventDefault(); });
    var close = document.getElementById("close");
    if (close)
      close.addEventListener(
          "click", function() { Module["_skv_close_event"](); });
  }
  canvas.width = width;
  canvas.height = height;
  h.context = canvas.getContext("2d", {alpha : false});
  var name = UTF8ToString(title);
  var caption = document.getElementById("title");
  if (caption) caption.textContent = name;
  document.title = name;
  return 1;
});

EM_JS(void, skv_map, (), {
  document.getElementById("window").hidden = false;
  document.getElementById("screen").focus();
});

EM_JS(void, skv_discard, (), {
  var h = Module["skivoraHost"];
  var canvas = document.getElementById("screen");
  if (h&& h.captured&& h.pointerId !== null) {
    h.captured = false;
    try {
      canvas.releasePointerCapture(h.pointerId);
    } catch (e) {
    }
  }
  document.getElementById("window").hidden = true;
});

EM_JS(void, skv_capture, (int grab), {
  var h = Module["skivoraHost"];
  var canvas = document.getElementById("screen");
  if (h.pointerId === null) return;
  try {
    if (grab) {
      h.captured = true;
      h.releasing = false;
      canvas.setPointerCapture(h.pointerId);
    } else if (h.captured) {
      h.captured = false;
      canvas.releasePointerCapture(h.pointerId);
    }
  } catch (e) {
    // The pointer is gone (released already): no capture to hold.
    h.captured = false;
  }
});

EM_JS(void, skv_last_pointer, (int* out), {
  var h = Module["skivoraHost"];
  HEAP32[out >> 2] = h ? h.last[0] : 0;
  HEAP32[(out >> 2) + 1] = h ? h.last[1] : 0;
});

EM_JS(void, skv_origin, (int* out), {
  var r = document.getElementById("screen").getBoundingClientRect();
  HEAP32[out >> 2] = Math.round(r.left + window.scrollX);
  HEAP32[(out >> 2) + 1] = Math.round(r.top + window.scrollY);
});

// `rects` holds left, top, right, bottom for each.
EM_JS(void, skv_present, (const std::uint32_t* pixels, int width, int height, const int* rects, int count), {
  var h = Module["skivoraHost"];
  h.frames++;
  if (!h.image || h.image.width !== width || h.image.height !== height) {
    h.image = h.context.createImageData(width, height);
    h.rgba = new Uint32Array(h.image.data.buffer);
  }
  var out = h.rgba;
  var base = pixels >> 2;
  for (var i = 0; i < count; i++) {
    var left = HEAP32[(rects >> 2) + i * 4];
    var top = HEAP32[(rects >> 2) + i * 4 + 1];
    var right = HEAP32[(rects >> 2) + i * 4 + 2];
    var bottom = HEAP32[(rects >> 2) + i * 4 + 3];
    for (var y = top; y < bottom; y++) {
      var row = y * width;
      for (var x = left; x < right; x++) {
        var p = HEAPU32[base + row + x];
        // 0x00RRGGBB to the bytes R, G, B, A.
        out[row + x] = 0xFF000000 | (p & 0xFF) << 16 | (p & 0xFF00) | (p >> 16 & 0xFF);
      }
    }
    h.context.putImageData(h.image, 0, 0, left, top, right - left, bottom - top);
  }
});

// clang-format on

}  // namespace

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
  skv_discard();
  state.window_open = false;
  state.left_held = false;
  state.pending.clear();
}

void PumpEvents(EventSink sink) {
  // The sink may not add to the list, but take it first all the same.
  std::vector<Event> events;
  events.swap(state.pending);
  for (const Event& e : events) sink(e);
}

Point CursorPos() {
  std::array<int, 2> last{};
  skv_last_pointer(last.data());
  const Point origin = ClientOrigin();
  return {origin.x + last[0], origin.y + last[1]};
}

Point ClientOrigin() {
  std::array<int, 2> origin{};
  if (state.window_open) skv_origin(origin.data());
  return {origin[0], origin[1]};
}

void GrabPointer(bool grab) {
  if (state.window_open) skv_capture(grab ? 1 : 0);
}

void Present(const Surface& surface, std::span<const Rect> changed) {
  if (!state.window_open) return;
  std::array<int, Surface::kMaxChangedAreas * 4> rects{};
  int count = 0;
  for (const Rect& part : changed) {
    const Rect r = Intersect(part, surface.bounds());
    if (r.empty()) continue;
    const auto at = static_cast<std::size_t>(count++) * 4;
    rects[at] = r.left;
    rects[at + 1] = r.top;
    rects[at + 2] = r.right;
    rects[at + 3] = r.bottom;
  }
  skv_present(surface.pixels().data(), surface.width(), surface.height(), rects.data(), count);
}

void Pause(std::uint32_t milliseconds) {
  emscripten_sleep(milliseconds);
}

std::uint32_t Milliseconds() {
  return static_cast<std::uint32_t>(emscripten_get_now());
}

}  // namespace port::host

// Called by the page's event handlers.
extern "C" {

EMSCRIPTEN_KEEPALIVE void skv_pointer_event(int kind, int button, int x, int y, int buttons,
                                            int modifiers) {
  using port::host::Button;
  using port::host::Event;
  auto& state = port::host::state;
  if (!state.window_open) return;
  Event e;
  e.at = {x, y};
  e.modifiers = port::host::FromFlags(modifiers & 1, modifiers & 2, modifiers & 4);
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
  state.pending.push_back(e);
}

EMSCRIPTEN_KEEPALIVE void skv_close_event() {
  auto& state = port::host::state;
  if (!state.window_open) return;
  port::host::Event e;
  e.kind = port::host::Event::Kind::Close;
  e.left_held = state.left_held;
  state.pending.push_back(e);
}

EMSCRIPTEN_KEEPALIVE void skv_capture_lost() {
  auto& state = port::host::state;
  if (!state.window_open) return;
  port::host::Event e;
  e.kind = port::host::Event::Kind::CaptureLost;
  e.left_held = state.left_held;
  state.pending.push_back(e);
}

}  // extern "C"
