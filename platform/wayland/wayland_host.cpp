// The Wayland host: one xdg-shell toplevel drawn from wl_shm buffers, its
// pointer and keyboard, spoken to the compositor through wayland-client.
//
// Implemented:
//  [x] Reaching the compositor: WAYLAND_DISPLAY (or WAYLAND_SOCKET) names it;
//      unset is NotNamed (libwayland's default socket is not guessed at). A
//      socket that takes the connection and never answers is given up after
//      5 s. A compositor without wl_compositor 4, wl_shm or xdg_wm_base fails.
//  [x] The window: title as given, app_id project::kAppId (the desktop file's name and
//      StartupWMClass), min = max size so tiling compositors float it.
//  [x] Decorations: server-side through xdg-decoration where offered (and
//      granted); otherwise our own classic frame (classic_frame.h): 3 px
//      border, 19 px caption with the title, a close box that asks to close,
//      and xdg_toplevel.move from the caption. Not libdecor: without its
//      cairo plugin, which Debian only recommends, it draws nothing at all,
//      and the frame this window needs is a few rectangles in the port's own
//      metrics and font, the same on every compositor.
//  [x] Present: two wl_shm buffers; a frame goes into one the compositor has
//      released (the one committed last when it is free already, which then
//      needs only this frame's changes), with only the changed rectangles
//      copied and damaged (damage_buffer). With neither released, nothing is
//      queued: the changes wait and go with the next present that finds a
//      free buffer. An unchanged frame sends nothing.
//  [x] Pause: to the nanosecond, not watching the socket; the next pump reads
//      what came meanwhile (one wake a frame, dragging or idle).
//  [x] Input: left, right and middle buttons; motion during a held button
//      keeps coming outside the surface, with negative and too-large
//      coordinates (the implicit grab, which is what SetCapture promises
//      here). Consecutive motions are merged. Keys through libxkbcommon with
//      the keymap the compositor sends, mapped to virtual-key codes and set-1
//      scan codes by the map the X11 host uses; repeat generated from
//      repeat_info as KeyDown with `repeat`; Alt and AltGr (Ctrl+Alt) from the
//      xkb state (key_repeat.h). xdg_toplevel.close is Kind::Close. The
//      pointer over the window is the arrow of XCURSOR_THEME / XCURSOR_SIZE.
//  [x] A broken connection ends the process with exit 1 and one line.
//  [x] HiDPI (window_geometry.h): a whole-number buffer scale from the output
//      the window is on (the largest of them), SKIVORA_SCALE in place of it,
//      never multiplied with it.
//  [x] No wl_seat at all (weston headless): the window shows and frames run;
//      xdg_toplevel.close still ends it (nothing there can send one without
//      a seat, so the tests close it through sway).
// Notional:
//  [~] Screen coordinates: Wayland gives no global position and no window
//      position. The client origin is fixed at (kOriginX, kOriginY), as if
//      the window's outer corner were at the screen's; CursorPos is the last
//      pointer position the surface was told, in client pixels, plus that
//      origin, so ScreenToClient gives exact client coordinates.
//  [~] The grab: GrabPointer only records the capture; the compositor's
//      implicit grab while a button is held is what keeps motion coming.
// Not implemented:
//  [ ] Fractional output scales: wl_output reports them rounded up, and the
//      compositor scales the buffer down (not crisp); the fractional-scale
//      protocol is not used (sway 1.7 has none).
//  [ ] CaptureLost (Wayland tells no client when another takes the pointer
//      other than by wl_pointer.leave after the button is up).
//  [ ] Mouse wheel, touch, tablets, text input, the window icon (Wayland has
//      no protocol for it: shells take the icon from the desktop file).
#include "platform/wayland/wayland_host.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland-cursor.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/clock.h"
#include "platform/desktop/display_scale.h"
#include "platform/desktop/printable.h"
#include "platform/desktop/xkb_key_map.h"
#include "platform/wayland/classic_frame.h"
#include "platform/wayland/key_repeat.h"
#include "platform/wayland/window_geometry.h"
#include "project_identity.h"
#include "xdg-decoration-unstable-v1-client.h"
#include "xdg-shell-client.h"

namespace port::wayland {

namespace {

constexpr int kOriginX = kBorder;
constexpr int kOriginY = kBorder + kCaption;
constexpr int kConnectSeconds = 5;
constexpr std::size_t kBuffers = 2;
// More rectangles than this owed to a buffer go as their bounding box.
constexpr std::size_t kMaxOwed = 64;
// BTN_LEFT, BTN_RIGHT, BTN_MIDDLE of linux/input-event-codes.h.
constexpr std::uint32_t kBtnLeft = 0x110;
constexpr std::uint32_t kBtnRight = 0x111;
constexpr std::uint32_t kBtnMiddle = 0x112;

struct Output {
  wl_output* output = nullptr;
  std::uint32_t name = 0;
  int scale = 1;
};

struct Buffer {
  wl_buffer* buffer = nullptr;
  std::uint32_t* pixels = nullptr;  // into the pool's mapping
  bool busy = false;                // attached, not yet released
  bool fresh = true;                // holds nothing yet: the whole window is owed
  std::vector<Rect> owed;           // program-pixel window areas this buffer misses
};

// Everything the host knows, in one place.
struct WaylandHost {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* wm_base = nullptr;
  zxdg_decoration_manager_v1* decoration_manager = nullptr;
  wl_seat* seat = nullptr;
  wl_pointer* pointer = nullptr;
  wl_keyboard* keyboard = nullptr;
  std::vector<Output> outputs;

  // The window.
  wl_surface* surface = nullptr;
  xdg_surface* shell_surface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  zxdg_toplevel_decoration_v1* decoration = nullptr;
  std::string title;
  int client_width = 0;
  int client_height = 0;
  bool configured = false;
  bool mapped = false;
  bool framed = true;       // no server-side decoration granted: we draw the frame
  bool frame_asked = true;  // as the last decoration configure said
  std::vector<wl_output*> entered;
  std::optional<int> asked_scale;
  Scales scales;
  FrameLayout layout;
  Surface frame_art{1, 1};  // the frame's pixels, the client part unused

  // Buffers, in one shared-memory pool.
  int pool_fd = -1;
  void* pool_data = nullptr;
  std::size_t pool_size = 0;
  wl_shm_pool* pool = nullptr;
  std::array<Buffer, kBuffers> buffers;
  int buffer_width = 0;  // device pixels
  int buffer_height = 0;
  std::vector<Rect> unsent;  // changed window areas not yet committed
  const Surface* last_surface = nullptr;

  // Pointer.
  wl_cursor_theme* cursor_theme = nullptr;
  int cursor_theme_scale = 0;
  wl_surface* cursor_surface = nullptr;
  host::Point last_client;  // in client pixels
  bool left_held = false;
  bool press_in_client = false;  // the held buttons went down in the client
  unsigned buttons_held = 0;
  bool close_pressed = false;
  std::uint32_t last_press_serial = 0;
  bool grabbed = false;

  // Keyboard.
  xkb_context* xkb = nullptr;
  xkb_keymap* keymap = nullptr;
  xkb_state* keys = nullptr;
  host::Modifiers modifiers;
  KeyRepeat repeat;  // of an evdev key code

  std::vector<host::Event> events;  // read from the compositor, not yet pumped
  bool read_due = true;             // no pump has read the socket since the last pause
};

WaylandHost state;

// --- events into our own queue ------------------------------------------

void Push(const host::Event& e) {
  if (e.kind == host::Event::Kind::Motion && !state.events.empty() &&
      state.events.back().kind == host::Event::Kind::Motion) {
    state.events.back() = e;  // only the newest position matters
    return;
  }
  state.events.push_back(e);
}

// As the last wl_keyboard.modifiers left them (asked of xkb then, not at
// every motion).
host::Modifiers CurrentModifiers() {
  return state.modifiers;
}

// --- registry ------------------------------------------------------------

void OutputGeometry(void* /*unused*/, wl_output* /*unused*/, std::int32_t /*unused*/,
                    std::int32_t /*unused*/, std::int32_t /*unused*/, std::int32_t /*unused*/,
                    std::int32_t /*unused*/, const char* /*unused*/, const char* /*unused*/,
                    std::int32_t /*unused*/) {}
void OutputMode(void* /*unused*/, wl_output* /*unused*/, std::uint32_t /*unused*/,
                std::int32_t /*unused*/, std::int32_t /*unused*/, std::int32_t /*unused*/) {}
void OutputDone(void* /*unused*/, wl_output* /*unused*/) {}
void ApplyScale();
void OutputScale(void* /*unused*/, wl_output* output, std::int32_t factor) {
  for (auto& o : state.outputs)
    if (o.output == output) o.scale = factor < 1 ? 1 : factor;
  ApplyScale();
}
const wl_output_listener kOutputListener = {OutputGeometry, OutputMode, OutputDone,
                                            OutputScale,    nullptr,    nullptr};

void WmPing(void* /*unused*/, xdg_wm_base* base, std::uint32_t serial) {
  xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener kWmBaseListener = {WmPing};

void BindSeat(std::uint32_t name, std::uint32_t version);

void RegistryGlobal(void* /*unused*/, wl_registry* registry, std::uint32_t name,
                    const char* interface, std::uint32_t version) {
  const std::string_view what = interface;
  if (what == wl_compositor_interface.name && version >= 4) {
    state.compositor =
        static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
  } else if (what == wl_shm_interface.name) {
    state.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (what == xdg_wm_base_interface.name) {
    state.wm_base =
        static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    xdg_wm_base_add_listener(state.wm_base, &kWmBaseListener, nullptr);
  } else if (what == zxdg_decoration_manager_v1_interface.name) {
    state.decoration_manager = static_cast<zxdg_decoration_manager_v1*>(
        wl_registry_bind(registry, name, &zxdg_decoration_manager_v1_interface, 1));
  } else if (what == wl_seat_interface.name && state.seat == nullptr) {
    BindSeat(name, version);
  } else if (what == wl_output_interface.name && version >= 2) {
    Output o;
    o.name = name;
    o.output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2));
    wl_output_add_listener(o.output, &kOutputListener, nullptr);
    state.outputs.push_back(o);
  }
}

void RegistryGlobalRemove(void* /*unused*/, wl_registry* /*unused*/, std::uint32_t name) {
  auto& outs = state.outputs;
  for (auto it = outs.begin(); it != outs.end(); ++it) {
    if (it->name != name) continue;
    std::erase(state.entered, it->output);
    wl_output_destroy(it->output);
    outs.erase(it);
    ApplyScale();
    return;
  }
}
const wl_registry_listener kRegistryListener = {RegistryGlobal, RegistryGlobalRemove};

// --- pointer -------------------------------------------------------------

// A surface-local position as a point of the window, in program pixels.
host::Point WindowPixel(wl_fixed_t x, wl_fixed_t y) {
  return {ToProgramPixel(wl_fixed_to_double(x), state.scales),
          ToProgramPixel(wl_fixed_to_double(y), state.scales)};
}

host::Point ToClientPoint(host::Point window) {
  return {window.x - state.layout.client.left, window.y - state.layout.client.top};
}

// The arrow (IDC_ARROW) of the user's cursor theme (XCURSOR_THEME and
// XCURSOR_SIZE, as toolkits read them), at the window's buffer scale; none
// when the theme has none, and the compositor keeps what it showed.
void ShowArrow(wl_pointer* pointer, std::uint32_t serial) {
  const int scale = state.scales.buffer;
  if (state.cursor_theme == nullptr || state.cursor_theme_scale != scale) {
    if (state.cursor_theme != nullptr) wl_cursor_theme_destroy(state.cursor_theme);
    const char* theme = std::getenv("XCURSOR_THEME");
    const char* size_text = std::getenv("XCURSOR_SIZE");
    const int size = size_text != nullptr ? std::atoi(size_text) : 0;
    constexpr int kDefaultSize = 24;
    state.cursor_theme = wl_cursor_theme_load(
        theme, (size > 0 && size <= 256 ? size : kDefaultSize) * scale, state.shm);
    state.cursor_theme_scale = scale;
  }
  if (state.cursor_theme == nullptr) return;
  wl_cursor* arrow = wl_cursor_theme_get_cursor(state.cursor_theme, "left_ptr");
  if (arrow == nullptr) arrow = wl_cursor_theme_get_cursor(state.cursor_theme, "default");
  if (arrow == nullptr || arrow->image_count == 0) return;
  wl_cursor_image* image = arrow->images[0];
  wl_buffer* buffer = wl_cursor_image_get_buffer(image);
  if (buffer == nullptr) return;
  if (state.cursor_surface == nullptr)
    state.cursor_surface = wl_compositor_create_surface(state.compositor);
  wl_surface_set_buffer_scale(state.cursor_surface, scale);
  wl_surface_attach(state.cursor_surface, buffer, 0, 0);
  wl_surface_damage_buffer(state.cursor_surface, 0, 0, static_cast<std::int32_t>(image->width),
                           static_cast<std::int32_t>(image->height));
  wl_surface_commit(state.cursor_surface);
  wl_pointer_set_cursor(pointer, serial, state.cursor_surface,
                        static_cast<std::int32_t>(image->hotspot_x) / scale,
                        static_cast<std::int32_t>(image->hotspot_y) / scale);
}

void PointerEnter(void* /*unused*/, wl_pointer* pointer, std::uint32_t serial,
                  wl_surface* /*unused*/, wl_fixed_t x, wl_fixed_t y) {
  ShowArrow(pointer, serial);
  state.last_client = ToClientPoint(WindowPixel(x, y));
}

void PointerLeave(void* /*unused*/, wl_pointer* /*unused*/, std::uint32_t /*unused*/,
                  wl_surface* /*unused*/) {
  // The held buttons' grab is over, or never was.
  state.buttons_held = 0;
  state.press_in_client = false;
  state.close_pressed = false;
}

void PointerMotion(void* /*unused*/, wl_pointer* /*unused*/, std::uint32_t /*unused*/, wl_fixed_t x,
                   wl_fixed_t y) {
  const host::Point window = WindowPixel(x, y);
  const host::Point client = ToClientPoint(window);
  state.last_client = client;
  const bool over_client = PartAt(state.layout, window) == FramePart::Client;
  // Over the frame only while captured or dragging from the client, as
  // Win32 sends no WM_MOUSEMOVE for the non-client area.
  if (!over_client && !state.grabbed && !state.press_in_client) return;
  host::Event e;
  e.kind = host::Event::Kind::Motion;
  e.at = client;
  e.modifiers = CurrentModifiers();
  e.left_held = state.left_held;
  Push(e);
}

bool ToButton(std::uint32_t code, host::Button& out) {
  switch (code) {
    case kBtnLeft:
      out = host::Button::Left;
      return true;
    case kBtnRight:
      out = host::Button::Right;
      return true;
    case kBtnMiddle:
      out = host::Button::Middle;
      return true;
    default:
      return false;
  }
}

// A press on the frame: the caption moves the window, the close box closes
// it when released over it.
void FramePress(FramePart part, std::uint32_t serial) {
  if (part == FramePart::CloseBox) {
    state.close_pressed = true;
  } else if (part == FramePart::Caption && state.seat != nullptr) {
    xdg_toplevel_move(state.toplevel, state.seat, serial);
  }
}

void PointerButton(void* /*unused*/, wl_pointer* /*unused*/, std::uint32_t serial,
                   std::uint32_t /*unused*/, std::uint32_t code, std::uint32_t button_state) {
  host::Button button{};
  if (!ToButton(code, button)) return;
  const bool down = button_state == WL_POINTER_BUTTON_STATE_PRESSED;
  const unsigned bit = 1u << static_cast<unsigned>(button);
  const host::Point client = state.last_client;
  const host::Point window{client.x + state.layout.client.left, client.y + state.layout.client.top};
  const FramePart part = PartAt(state.layout, window);
  if (down) {
    const bool first = state.buttons_held == 0;
    state.buttons_held |= bit;
    if (first) state.press_in_client = part == FramePart::Client;
    if (!state.press_in_client && !state.grabbed) {
      if (first && button == host::Button::Left) FramePress(part, serial);
      return;
    }
  } else {
    state.buttons_held &= ~bit;
    const bool was_client = state.press_in_client;
    if (state.buttons_held == 0) state.press_in_client = false;
    if (!was_client && !state.grabbed) {
      if (button == host::Button::Left && state.close_pressed && part == FramePart::CloseBox) {
        host::Event e;
        e.kind = host::Event::Kind::Close;
        Push(e);
      }
      if (button == host::Button::Left) state.close_pressed = false;
      return;
    }
  }
  if (button == host::Button::Left) state.left_held = down;
  host::Event e;
  e.kind = down ? host::Event::Kind::ButtonDown : host::Event::Kind::ButtonUp;
  e.button = button;
  e.at = client;
  e.modifiers = CurrentModifiers();
  e.left_held = state.left_held;
  Push(e);
}

// The wheel and the grouping of events: nothing the program reads, but
// libwayland calls every listener of the version bound.
void PointerAxis(void* /*unused*/, wl_pointer* /*unused*/, std::uint32_t /*unused*/,
                 std::uint32_t /*unused*/, wl_fixed_t /*unused*/) {}
void PointerFrame(void* /*unused*/, wl_pointer* /*unused*/) {}
void PointerAxisSource(void* /*unused*/, wl_pointer* /*unused*/, std::uint32_t /*unused*/) {}
void PointerAxisStop(void* /*unused*/, wl_pointer* /*unused*/, std::uint32_t /*unused*/,
                     std::uint32_t /*unused*/) {}
void PointerAxisDiscrete(void* /*unused*/, wl_pointer* /*unused*/, std::uint32_t /*unused*/,
                         std::int32_t /*unused*/) {}
void PointerAxisValue120(void* /*unused*/, wl_pointer* /*unused*/, std::uint32_t /*unused*/,
                         std::int32_t /*unused*/) {}

const wl_pointer_listener kPointerListener = {
    PointerEnter, PointerLeave,      PointerMotion,   PointerButton,       PointerAxis,
    PointerFrame, PointerAxisSource, PointerAxisStop, PointerAxisDiscrete, PointerAxisValue120};

// --- keyboard ------------------------------------------------------------

void DropKeymap() {
  if (state.keys != nullptr) xkb_state_unref(state.keys);
  if (state.keymap != nullptr) xkb_keymap_unref(state.keymap);
  state.keys = nullptr;
  state.keymap = nullptr;
}

void KeyboardKeymap(void* /*unused*/, wl_keyboard* /*unused*/, std::uint32_t format,
                    std::int32_t fd, std::uint32_t size) {
  if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || size == 0) {
    close(fd);
    return;
  }
  void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (text == MAP_FAILED) return;
  if (state.xkb == nullptr) state.xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  xkb_keymap* keymap =
      state.xkb == nullptr
          ? nullptr
          : xkb_keymap_new_from_buffer(state.xkb, static_cast<const char*>(text), size - 1,
                                       XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
  munmap(text, size);
  if (keymap == nullptr) return;
  DropKeymap();
  state.keymap = keymap;
  state.keys = xkb_state_new(keymap);
  state.modifiers = {};
}

void KeyboardEnter(void* /*unused*/, wl_keyboard* /*unused*/, std::uint32_t /*unused*/,
                   wl_surface* /*unused*/, wl_array* /*unused*/) {}

void KeyboardLeave(void* /*unused*/, wl_keyboard* /*unused*/, std::uint32_t /*unused*/,
                   wl_surface* /*unused*/) {
  state.repeat.stop();
}

bool KeyEvent(unsigned evdev_code, bool down, bool repeat, host::Event& e) {
  if (state.keymap == nullptr) return false;
  const unsigned key = xkb::VirtualKey(xkb::Level0Sym(state.keys, evdev_code + 8), evdev_code);
  if (key == 0) return false;
  e.kind = down ? host::Event::Kind::KeyDown : host::Event::Kind::KeyUp;
  e.key = key;
  const PcScanCode scan = xkb::ScanCode(evdev_code);
  e.scan_code = scan.code;
  e.extended = scan.extended;
  e.repeat = repeat;
  if (down) {
    const xkb::Typed typed = xkb::TypedBy(state.keys, evdev_code + 8);
    e.character = typed.character;
    e.dead = typed.dead;
  }
  e.modifiers = CurrentModifiers();
  e.left_held = state.left_held;
  return true;
}

void KeyboardKey(void* /*unused*/, wl_keyboard* /*unused*/, std::uint32_t /*unused*/,
                 std::uint32_t /*unused*/, std::uint32_t key, std::uint32_t key_state) {
  const bool down = key_state == WL_KEYBOARD_KEY_STATE_PRESSED;
  host::Event e;
  if (KeyEvent(key, down, false, e)) Push(e);
  if (down) {
    state.repeat.press(
        key, desktop::Milliseconds(),
        state.keymap != nullptr && xkb_keymap_key_repeats(state.keymap, key + 8) != 0);
  } else {
    state.repeat.release(key);
  }
}

void KeyboardModifiers(void* /*unused*/, wl_keyboard* /*unused*/, std::uint32_t /*unused*/,
                       std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                       std::uint32_t group) {
  if (state.keys == nullptr) return;
  xkb_state_update_mask(state.keys, depressed, latched, locked, 0, 0, group);
  state.modifiers = xkb::ModifiersOf(state.keys);
}

void KeyboardRepeatInfo(void* /*unused*/, wl_keyboard* /*unused*/, std::int32_t rate,
                        std::int32_t delay) {
  state.repeat.set_rate(rate, delay);
}

const wl_keyboard_listener kKeyboardListener = {KeyboardKeymap,    KeyboardEnter,
                                                KeyboardLeave,     KeyboardKey,
                                                KeyboardModifiers, KeyboardRepeatInfo};

// Repeats due by now, as Windows sends them: KeyDown again with the
// repeat flag, at the compositor's rate after its delay.
void GenerateRepeats() {
  for (int n = state.repeat.due(desktop::Milliseconds()); n > 0; --n) {
    host::Event e;
    if (KeyEvent(state.repeat.key(), true, true, e)) Push(e);
  }
}

// --- seat ----------------------------------------------------------------

void SeatCapabilities(void* /*unused*/, wl_seat* seat, std::uint32_t caps) {
  const bool has_pointer = (caps & WL_SEAT_CAPABILITY_POINTER) != 0;
  const bool has_keyboard = (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
  if (has_pointer && state.pointer == nullptr) {
    state.pointer = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(state.pointer, &kPointerListener, nullptr);
  } else if (!has_pointer && state.pointer != nullptr) {
    wl_pointer_destroy(state.pointer);
    state.pointer = nullptr;
  }
  if (has_keyboard && state.keyboard == nullptr) {
    state.keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(state.keyboard, &kKeyboardListener, nullptr);
  } else if (!has_keyboard && state.keyboard != nullptr) {
    wl_keyboard_destroy(state.keyboard);
    state.keyboard = nullptr;
    state.repeat.stop();
  }
}

void SeatName(void* /*unused*/, wl_seat* /*unused*/, const char* /*unused*/) {}
const wl_seat_listener kSeatListener = {SeatCapabilities, SeatName};

void BindSeat(std::uint32_t name, std::uint32_t version) {
  state.seat = static_cast<wl_seat*>(
      wl_registry_bind(state.registry, name, &wl_seat_interface, std::min(version, 5u)));
  wl_seat_add_listener(state.seat, &kSeatListener, nullptr);
}

// --- the connection ------------------------------------------------------

// Waits for the compositor to answer everything sent so far, at most until
// `deadline_ms`; false when it does not (or the connection broke).
bool RoundTripBy(std::uint32_t deadline_ms) {
  bool done = false;
  wl_callback* sync = wl_display_sync(state.display);
  static const wl_callback_listener kDone = {
      [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
  wl_callback_add_listener(sync, &kDone, &done);
  while (!done) {
    if (wl_display_flush(state.display) < 0 && errno != EAGAIN) break;
    if (wl_display_prepare_read(state.display) != 0) {
      if (wl_display_dispatch_pending(state.display) < 0) break;
      continue;
    }
    const auto left = static_cast<std::int32_t>(deadline_ms - desktop::Milliseconds());
    pollfd p{wl_display_get_fd(state.display), POLLIN, 0};
    const int ready = left > 0 ? poll(&p, 1, left) : 0;
    if (ready <= 0) {
      wl_display_cancel_read(state.display);
      if (ready < 0 && errno == EINTR) continue;
      break;
    }
    if (wl_display_read_events(state.display) < 0) break;
    if (wl_display_dispatch_pending(state.display) < 0) break;
  }
  if (!done) wl_callback_destroy(sync);
  return done;
}

// "WAYLAND_DISPLAY=wayland-1" or what else names the socket.
std::string Named() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const char* socket = std::getenv("WAYLAND_SOCKET");
  if (socket != nullptr && socket[0] != '\0')
    return "WAYLAND_SOCKET=" + printable::Echo(socket, 40);
  return "WAYLAND_DISPLAY=" + printable::Echo(display != nullptr ? display : "", 40);
}

// After a connect that failed: the proxies are ours to free, the display's
// disconnect frees none of them.
void Disconnect() {
  for (auto& o : state.outputs) wl_output_destroy(o.output);
  if (state.keyboard != nullptr) wl_keyboard_destroy(state.keyboard);
  if (state.pointer != nullptr) wl_pointer_destroy(state.pointer);
  if (state.seat != nullptr) wl_seat_destroy(state.seat);
  if (state.decoration_manager != nullptr)
    zxdg_decoration_manager_v1_destroy(state.decoration_manager);
  if (state.wm_base != nullptr) xdg_wm_base_destroy(state.wm_base);
  if (state.shm != nullptr) wl_shm_destroy(state.shm);
  if (state.compositor != nullptr) wl_compositor_destroy(state.compositor);
  if (state.registry != nullptr) wl_registry_destroy(state.registry);
  if (state.display != nullptr) wl_display_disconnect(state.display);
  DropKeymap();
  if (state.xkb != nullptr) xkb_context_unref(state.xkb);
  state = WaylandHost{};
}

host::Reach Connect(std::string& why) {
  if (state.display != nullptr) return host::Reach::Connected;
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const char* socket = std::getenv("WAYLAND_SOCKET");
  if ((display == nullptr || display[0] == '\0') && (socket == nullptr || socket[0] == '\0'))
    return host::Reach::NotNamed;
  state.display = wl_display_connect(nullptr);
  if (state.display == nullptr) {
    why = "Wayland: " + Named() + " could not be opened";
    return host::Reach::Failed;
  }
  state.registry = wl_display_get_registry(state.display);
  wl_registry_add_listener(state.registry, &kRegistryListener, nullptr);
  const std::uint32_t deadline = desktop::Milliseconds() + kConnectSeconds * 1000;
  // Two round trips: the globals, then what binding them sent (the seat's
  // capabilities, the outputs' scales).
  bool answered = RoundTripBy(deadline);
  if (answered) answered = RoundTripBy(deadline);
  if (!answered) {
    const bool broken = wl_display_get_error(state.display) != 0;
    why = "the Wayland compositor at " + Named() +
          (broken ? " closed the connection"
                  : " takes the connection but does not answer; gave up after " +
                        std::to_string(kConnectSeconds) + " s");
    Disconnect();
    return host::Reach::Failed;
  }
  const char* missing = state.compositor == nullptr ? "wl_compositor 4"
                        : state.shm == nullptr      ? "wl_shm"
                        : state.wm_base == nullptr  ? "xdg_wm_base"
                                                    : nullptr;
  if (missing != nullptr) {
    why = "the compositor at " + Named() + " has no " + missing;
    Disconnect();
    return host::Reach::Failed;
  }
  return host::Reach::Connected;
}

// --- buffers ---------------------------------------------------------------

void DestroyBuffers() {
  for (auto& b : state.buffers) {
    if (b.buffer != nullptr) wl_buffer_destroy(b.buffer);
    b = Buffer{};
  }
  if (state.pool != nullptr) wl_shm_pool_destroy(state.pool);
  if (state.pool_data != nullptr) munmap(state.pool_data, state.pool_size);
  if (state.pool_fd >= 0) close(state.pool_fd);
  state.pool = nullptr;
  state.pool_data = nullptr;
  state.pool_fd = -1;
  state.pool_size = 0;
}

void BufferRelease(void* data, wl_buffer* /*unused*/) {
  static_cast<Buffer*>(data)->busy = false;
}
const wl_buffer_listener kBufferListener = {BufferRelease};

bool CreateBuffers() {
  DestroyBuffers();
  state.buffer_width = state.layout.width * state.scales.device;
  state.buffer_height = state.layout.height * state.scales.device;
  const int stride = state.buffer_width * 4;
  const auto one = static_cast<std::size_t>(stride) * static_cast<std::size_t>(state.buffer_height);
  state.pool_size = one * kBuffers;
  state.pool_fd = memfd_create("skivora-frames", MFD_CLOEXEC);
  if (state.pool_fd < 0 || ftruncate(state.pool_fd, static_cast<off_t>(state.pool_size)) != 0) {
    DestroyBuffers();
    return false;
  }
  state.pool_data =
      mmap(nullptr, state.pool_size, PROT_READ | PROT_WRITE, MAP_SHARED, state.pool_fd, 0);
  if (state.pool_data == MAP_FAILED) {
    state.pool_data = nullptr;
    DestroyBuffers();
    return false;
  }
  state.pool =
      wl_shm_create_pool(state.shm, state.pool_fd, static_cast<std::int32_t>(state.pool_size));
  for (std::size_t i = 0; i < kBuffers; ++i) {
    Buffer& b = state.buffers[i];
    b.buffer = wl_shm_pool_create_buffer(state.pool, static_cast<std::int32_t>(one * i),
                                         state.buffer_width, state.buffer_height, stride,
                                         WL_SHM_FORMAT_XRGB8888);
    b.pixels =
        reinterpret_cast<std::uint32_t*>(static_cast<unsigned char*>(state.pool_data) + one * i);
    wl_buffer_add_listener(b.buffer, &kBufferListener, &b);
  }
  return true;
}

// Copies a window area (program pixels) into the buffer, each program pixel
// as a device x device square.
// Copies one row's span of program pixels, each as n device pixels.
void CopySpan(const std::uint32_t* from, int count, int n, std::uint32_t* to) {
  if (n == 1) {
    std::memcpy(to, from, static_cast<std::size_t>(count) * sizeof(std::uint32_t));
    return;
  }
  for (int i = 0; i < count; ++i) std::fill_n(to + static_cast<std::ptrdiff_t>(i) * n, n, from[i]);
}

void CopyArea(Buffer& b, const Rect& window_area) {
  const Rect area = Intersect(window_area, Rect{0, 0, state.layout.width, state.layout.height});
  if (area.empty()) return;
  const int n = state.scales.device;
  const auto stride = static_cast<std::size_t>(state.buffer_width);
  const Rect& client = state.layout.client;
  for (int y = area.top; y < area.bottom; ++y) {
    std::uint32_t* out = b.pixels + static_cast<std::size_t>(y * n) * stride;
    const auto frame_row = state.frame_art.row(y);
    // The row in three parts: frame, client, frame (either may be empty).
    const bool client_row = y >= client.top && y < client.bottom && state.last_surface != nullptr;
    const int client_left =
        client_row ? std::clamp(client.left, area.left, area.right) : area.right;
    const int client_right =
        client_row ? std::clamp(client.right, client_left, area.right) : area.right;
    CopySpan(frame_row.data() + area.left, client_left - area.left, n,
             out + static_cast<std::ptrdiff_t>(area.left) * n);
    if (client_right > client_left) {
      const auto row = state.last_surface->row(y - client.top);
      CopySpan(row.data() + (client_left - client.left), client_right - client_left, n,
               out + static_cast<std::ptrdiff_t>(client_left) * n);
    }
    CopySpan(frame_row.data() + client_right, area.right - client_right, n,
             out + static_cast<std::ptrdiff_t>(client_right) * n);
    for (int r = 1; r < n; ++r)
      std::memcpy(
          out + static_cast<std::size_t>(r) * stride + static_cast<std::size_t>(area.left * n),
          out + static_cast<std::size_t>(area.left * n),
          static_cast<std::size_t>(area.width() * n) * 4);
  }
}

void Owe(Buffer& b, const Rect& r) {
  if (b.fresh) return;
  b.owed.push_back(r);
  if (b.owed.size() > kMaxOwed) {
    Rect all = b.owed.front();
    for (const Rect& o : b.owed) all = Union(all, o);
    b.owed.assign(1, all);
  }
}

// Commits what is unsent through a released buffer; false when none is free.
bool Commit() {
  if (!state.mapped || !state.configured || state.unsent.empty()) return true;
  // Of the released buffers, the one that misses least: the one committed
  // last, when the compositor let go of it already, needs only this frame.
  Buffer* free = nullptr;
  for (Buffer& candidate : state.buffers) {
    if (candidate.buffer == nullptr || candidate.busy) continue;
    if (free == nullptr || (free->fresh && !candidate.fresh) ||
        (!candidate.fresh && candidate.owed.size() < free->owed.size()))
      free = &candidate;
  }
  if (free == nullptr) return false;
  Buffer& b = *free;
  if (b.fresh) {
    CopyArea(b, {0, 0, state.layout.width, state.layout.height});
    b.fresh = false;
  } else {
    for (const Rect& r : b.owed) CopyArea(b, r);
    for (const Rect& r : state.unsent) CopyArea(b, r);
  }
  b.owed.clear();
  for (auto& other : state.buffers)
    if (&other != &b)
      for (const Rect& r : state.unsent) Owe(other, r);
  wl_surface_attach(state.surface, b.buffer, 0, 0);
  const int n = state.scales.device;
  for (const Rect& r : state.unsent)
    wl_surface_damage_buffer(state.surface, r.left * n, r.top * n, r.width() * n, r.height() * n);
  state.unsent.clear();
  b.busy = true;
  wl_surface_commit(state.surface);
  wl_display_flush(state.display);
  return true;
}

void SendAll() {
  state.unsent.assign(1, Rect{0, 0, state.layout.width, state.layout.height});
}

// The window's size, frame and buffers as the decoration and scale now are.
void Rebuild() {
  if (state.surface == nullptr) return;
  state.layout = LayoutFor(state.client_width, state.client_height, state.framed);
  state.frame_art = Surface(state.layout.width, state.layout.height);
  DrawClassicFrame(state.frame_art, state.layout, state.title);
  const int w = ToLogical(state.layout.width, state.scales);
  const int h = ToLogical(state.layout.height, state.scales);
  xdg_toplevel_set_min_size(state.toplevel, w, h);
  xdg_toplevel_set_max_size(state.toplevel, w, h);
  xdg_surface_set_window_geometry(state.shell_surface, 0, 0, w, h);
  wl_surface_set_buffer_scale(state.surface, state.scales.buffer);
  CreateBuffers();
  SendAll();
}

void ApplyScale() {
  if (state.surface == nullptr) return;
  int output_scale = 1;
  // Before the window is on an output, the largest of them: a window drawn
  // too fine is shown scaled down for a moment rather than blurred.
  for (const auto& o : state.outputs)
    if (state.entered.empty() ||
        std::find(state.entered.begin(), state.entered.end(), o.output) != state.entered.end())
      output_scale = std::max(output_scale, o.scale);
  const Scales now = ChooseScales(state.asked_scale, output_scale);
  if (now == state.scales) return;
  state.scales = now;
  Rebuild();
  if (state.mapped) Commit();
}

// --- the window --------------------------------------------------------------

void SurfaceEnter(void* /*unused*/, wl_surface* /*unused*/, wl_output* output) {
  state.entered.push_back(output);
  ApplyScale();
}
void SurfaceLeave(void* /*unused*/, wl_surface* /*unused*/, wl_output* output) {
  std::erase(state.entered, output);
  ApplyScale();
}
const wl_surface_listener kSurfaceListener = {SurfaceEnter, SurfaceLeave};

void ShellConfigure(void* /*unused*/, xdg_surface* shell_surface, std::uint32_t serial) {
  xdg_surface_ack_configure(shell_surface, serial);
  const bool was_configured = state.configured;
  state.configured = true;
  if (state.framed != state.frame_asked) {
    state.framed = state.frame_asked;
    Rebuild();
  } else if (!was_configured) {
    SendAll();
  }
  if (state.mapped) Commit();
}
const xdg_surface_listener kShellListener = {ShellConfigure};

void ToplevelConfigure(void* /*unused*/, xdg_toplevel* /*unused*/, std::int32_t /*unused*/,
                       std::int32_t /*unused*/, wl_array* /*unused*/) {}
void ToplevelClose(void* /*unused*/, xdg_toplevel* /*unused*/) {
  host::Event e;
  e.kind = host::Event::Kind::Close;
  Push(e);
}
const xdg_toplevel_listener kToplevelListener = {ToplevelConfigure, ToplevelClose, nullptr,
                                                 nullptr};

void DecorationConfigure(void* /*unused*/, zxdg_toplevel_decoration_v1* /*unused*/,
                         std::uint32_t mode) {
  state.frame_asked = mode != ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE;
}
const zxdg_toplevel_decoration_v1_listener kDecorationListener = {DecorationConfigure};

std::optional<int> AskedScale() {
  const char* asked = std::getenv("SKIVORA_SCALE");
  if (asked == nullptr || asked[0] == '\0') return std::nullopt;
  if (const auto n = desktop::ParseScale(asked)) return n;
  std::fprintf(stderr, "skivora: SKIVORA_SCALE=%s is not a whole number from 1 to %d; ignored\n",
               asked, desktop::kMaxScale);
  return std::nullopt;
}

bool OpenWindow(std::string_view title, int client_width, int client_height) {
  if (state.display == nullptr || state.surface != nullptr) return false;
  state.title.assign(title);
  state.client_width = client_width;
  state.client_height = client_height;
  state.asked_scale = AskedScale();
  state.surface = wl_compositor_create_surface(state.compositor);
  wl_surface_add_listener(state.surface, &kSurfaceListener, nullptr);
  state.shell_surface = xdg_wm_base_get_xdg_surface(state.wm_base, state.surface);
  xdg_surface_add_listener(state.shell_surface, &kShellListener, nullptr);
  state.toplevel = xdg_surface_get_toplevel(state.shell_surface);
  xdg_toplevel_add_listener(state.toplevel, &kToplevelListener, nullptr);
  xdg_toplevel_set_title(state.toplevel, state.title.c_str());
  xdg_toplevel_set_app_id(state.toplevel, project::kAppId);
  state.framed = state.frame_asked = true;
  if (state.decoration_manager != nullptr) {
    state.decoration = zxdg_decoration_manager_v1_get_toplevel_decoration(state.decoration_manager,
                                                                          state.toplevel);
    zxdg_toplevel_decoration_v1_add_listener(state.decoration, &kDecorationListener, nullptr);
    zxdg_toplevel_decoration_v1_set_mode(state.decoration,
                                         ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    // Its answer comes with the first configure; until then, no frame.
    state.framed = state.frame_asked = false;
  }
  state.scales = ChooseScales(state.asked_scale, 1);
  state.scales.device = 0;  // so that ApplyScale always rebuilds once
  ApplyScale();
  if (state.buffers[0].buffer == nullptr) {
    std::fprintf(stderr, "skivora: no shared memory for the window's pixels\n");
    return false;
  }
  return true;
}

void MapWindow() {
  if (state.surface == nullptr || state.mapped) return;
  // The first commit has no buffer: it asks for the configure that any
  // buffer must wait for.
  wl_surface_commit(state.surface);
  RoundTripBy(desktop::Milliseconds() + kConnectSeconds * 1000);
  state.mapped = true;
  SendAll();
  Commit();
}

void DiscardWindow() {
  if (state.surface == nullptr) return;
  DestroyBuffers();
  if (state.decoration != nullptr) zxdg_toplevel_decoration_v1_destroy(state.decoration);
  xdg_toplevel_destroy(state.toplevel);
  xdg_surface_destroy(state.shell_surface);
  wl_surface_destroy(state.surface);
  wl_display_flush(state.display);
  state.decoration = nullptr;
  state.toplevel = nullptr;
  state.shell_surface = nullptr;
  state.surface = nullptr;
  state.configured = state.mapped = false;
  state.entered.clear();
  state.unsent.clear();
  state.last_surface = nullptr;
}

// A broken connection ends the program, as a lost X server does: no window
// is left to show anything in.
[[noreturn]] void ConnectionLost() {
  const int error = wl_display_get_error(state.display);
  std::fprintf(stderr, "skivora: lost the connection to the Wayland compositor (%s)\n",
               std::strerror(error != 0 ? error : EPIPE));
  _exit(1);
}

// Reads what the compositor sent, without waiting.
void ReadNow() {
  while (wl_display_prepare_read(state.display) != 0)
    if (wl_display_dispatch_pending(state.display) < 0) ConnectionLost();
  pollfd p{wl_display_get_fd(state.display), POLLIN, 0};
  const bool ready = poll(&p, 1, 0) > 0;
  if (ready) {
    if (wl_display_read_events(state.display) < 0) ConnectionLost();
  } else {
    wl_display_cancel_read(state.display);
  }
  if (wl_display_dispatch_pending(state.display) < 0) ConnectionLost();
}

void PumpEvents(host::EventSink sink) {
  if (state.display == nullptr) return;
  // Once a pause: what arrives while the program works through the queue
  // waits for the next frame, as it would have waited in the socket.
  if (state.read_due) {
    state.read_due = false;
    ReadNow();
  }
  if (wl_display_flush(state.display) < 0 && errno != EAGAIN) ConnectionLost();
  GenerateRepeats();
  std::vector<host::Event> ready;
  ready.swap(state.events);
  for (const auto& e : ready) sink(e);
  ready.clear();
  if (state.events.empty()) state.events.swap(ready);  // keep the capacity
}

host::Point ClientOrigin() {
  return {kOriginX, kOriginY};
}

host::Point CursorPos() {
  return {kOriginX + state.last_client.x, kOriginY + state.last_client.y};
}

void GrabPointer(bool grab) {
  state.grabbed = grab;
}

void Present(const Surface& surface, std::span<const Rect> changed) {
  if (state.surface == nullptr) return;
  state.last_surface = &surface;
  const Rect& client = state.layout.client;
  for (const Rect& r : changed)
    state.unsent.push_back(
        {r.left + client.left, r.top + client.top, r.right + client.left, r.bottom + client.top});
  if (state.unsent.size() > kMaxOwed) {
    Rect all = state.unsent.front();
    for (const Rect& r : state.unsent) all = Union(all, r);
    state.unsent.assign(1, all);
  }
  Commit();
}

// Sleeps to the nanosecond, not watching the socket: the next pump reads
// whatever came meanwhile at once. Watching it would wake the process for
// every motion and release while dragging.
void Pause(std::uint32_t milliseconds) {
  const desktop::Deadline deadline = desktop::Deadline::In(milliseconds);
  if (state.display != nullptr && wl_display_flush(state.display) < 0 && errno != EAGAIN)
    ConnectionLost();
  desktop::SleepUntil(deadline);
  state.read_due = true;
}

}  // namespace

constexpr host::Host kHost = {
    .name = "Wayland",
    .connect = Connect,
    .open_window = OpenWindow,
    .map_window = MapWindow,
    .discard_window = DiscardWindow,
    .pump_events = PumpEvents,
    .cursor_pos = CursorPos,
    .client_origin = ClientOrigin,
    .grab_pointer = GrabPointer,
    .present = Present,
    .pause = Pause,
    .milliseconds = desktop::Milliseconds,
};

}  // namespace port::wayland
