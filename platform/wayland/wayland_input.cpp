// The seat: the pointer over our surface and its cursor, the keyboard with
// the compositor's keymap, and repeat as a Wayland client makes it itself.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-cursor.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "platform/desktop/clock.h"
#include "platform/desktop/xkb_key_event.h"
#include "platform/desktop/xkb_key_map.h"
#include "platform/wayland/wayland_state.h"

namespace port::wayland {

namespace {

// BTN_LEFT, BTN_RIGHT, BTN_MIDDLE of linux/input-event-codes.h.
constexpr std::uint32_t kBtnLeft = 0x110;
constexpr std::uint32_t kBtnRight = 0x111;
constexpr std::uint32_t kBtnMiddle = 0x112;

// As the last wl_keyboard.modifiers left them (asked of xkb then, not at
// every motion).
host::Modifiers CurrentModifiers() {
  return w.modifiers;
}

// --- pointer -------------------------------------------------------------

// A surface-local position as a point of the window, in program pixels.
host::Point WindowPixel(wl_fixed_t x, wl_fixed_t y) {
  return {ToProgramPixel(wl_fixed_to_double(x), w.scales),
          ToProgramPixel(wl_fixed_to_double(y), w.scales)};
}

host::Point ToClientPoint(host::Point window) {
  return {window.x - w.layout.client.left, window.y - w.layout.client.top};
}

// The arrow (IDC_ARROW) of the user's cursor theme (XCURSOR_THEME and
// XCURSOR_SIZE, as toolkits read them), at the window's buffer scale; none
// when the theme has none, and the compositor keeps what it showed.
void ShowArrow(wl_pointer* pointer, std::uint32_t serial) {
  const int scale = w.scales.buffer;
  if (w.cursor_theme == nullptr || w.cursor_theme_scale != scale) {
    if (w.cursor_theme != nullptr) wl_cursor_theme_destroy(w.cursor_theme);
    const char* theme = std::getenv("XCURSOR_THEME");
    const char* size_text = std::getenv("XCURSOR_SIZE");
    const int size = size_text != nullptr ? std::atoi(size_text) : 0;
    constexpr int kDefaultSize = 24;
    w.cursor_theme =
        wl_cursor_theme_load(theme, (size > 0 && size <= 256 ? size : kDefaultSize) * scale, w.shm);
    w.cursor_theme_scale = scale;
  }
  if (w.cursor_theme == nullptr) return;
  wl_cursor* arrow = wl_cursor_theme_get_cursor(w.cursor_theme, "left_ptr");
  if (arrow == nullptr) arrow = wl_cursor_theme_get_cursor(w.cursor_theme, "default");
  if (arrow == nullptr || arrow->image_count == 0) return;
  wl_cursor_image* image = arrow->images[0];
  wl_buffer* buffer = wl_cursor_image_get_buffer(image);
  if (buffer == nullptr) return;
  if (w.cursor_surface == nullptr) w.cursor_surface = wl_compositor_create_surface(w.compositor);
  wl_surface_set_buffer_scale(w.cursor_surface, scale);
  wl_surface_attach(w.cursor_surface, buffer, 0, 0);
  wl_surface_damage_buffer(w.cursor_surface, 0, 0, static_cast<std::int32_t>(image->width),
                           static_cast<std::int32_t>(image->height));
  wl_surface_commit(w.cursor_surface);
  wl_pointer_set_cursor(pointer, serial, w.cursor_surface,
                        static_cast<std::int32_t>(image->hotspot_x) / scale,
                        static_cast<std::int32_t>(image->hotspot_y) / scale);
}

void PointerEnter(void* /*unused*/, wl_pointer* pointer, std::uint32_t serial, wl_surface* surface,
                  wl_fixed_t x, wl_fixed_t y) {
  ShowArrow(pointer, serial);
  w.pointer_surface = surface;
  if (IsMenuSurface(surface)) {
    MenuPointerAt(WindowPixel(x, y));
    return;
  }
  w.last_client = ToClientPoint(WindowPixel(x, y));
}

void PointerLeave(void* /*unused*/, wl_pointer* /*unused*/, std::uint32_t /*unused*/,
                  wl_surface* surface) {
  if (w.pointer_surface == surface) w.pointer_surface = nullptr;
  if (IsMenuSurface(surface)) return;
  // The held buttons' grab is over, or never was.
  w.client_buttons = 0;
  w.frame_buttons = 0;
  FrameLetGo();
}

void PointerMotion(void* /*unused*/, wl_pointer* /*unused*/, std::uint32_t /*unused*/, wl_fixed_t x,
                   wl_fixed_t y) {
  if (IsMenuSurface(w.pointer_surface)) {
    MenuPointerAt(WindowPixel(x, y));
    return;
  }
  const host::Point window = WindowPixel(x, y);
  const host::Point client = ToClientPoint(window);
  w.last_client = client;
  const FramePart part = PartAt(w.layout, window);
  FramePointerAt(part);
  // Over the frame only while captured or dragging from the client, as
  // Win32 sends no WM_MOUSEMOVE for the non-client area.
  if (part != FramePart::Client && !w.grabbed && w.client_buttons == 0) return;
  host::Event e;
  e.kind = host::Event::Kind::Motion;
  e.at = client;
  e.modifiers = CurrentModifiers();
  e.left_held = w.left_held;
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

void PointerButton(void* /*unused*/, wl_pointer* /*unused*/, std::uint32_t serial,
                   std::uint32_t /*unused*/, std::uint32_t code, std::uint32_t button_state) {
  host::Button button{};
  if (!ToButton(code, button)) return;
  const bool down = button_state == WL_POINTER_BUTTON_STATE_PRESSED;
  if (down) w.last_input_serial = serial;
  if (IsMenuSurface(w.pointer_surface)) {
    MenuButton(button == host::Button::Left, down);
    return;
  }
  const unsigned bit = 1u << static_cast<unsigned>(button);
  const host::Point client = w.last_client;
  const host::Point window{client.x + w.layout.client.left, client.y + w.layout.client.top};
  const FramePart part = PartAt(w.layout, window);
  // Each press goes where it is, or to the program while it captures; its
  // release goes where the press went.
  if (down) {
    if (!w.grabbed && part != FramePart::Client) {
      w.frame_buttons |= bit;
      if (button == host::Button::Left) FramePress(part, serial);
      return;
    }
    w.client_buttons |= bit;
  } else {
    const bool to_client = (w.client_buttons & bit) != 0 || w.grabbed;
    const bool to_frame = (w.frame_buttons & bit) != 0;
    w.client_buttons &= ~bit;
    w.frame_buttons &= ~bit;
    if (!to_client) {
      if (to_frame && button == host::Button::Left) FrameRelease(part);
      return;
    }
  }
  if (button == host::Button::Left) w.left_held = down;
  host::Event e;
  e.kind = down ? host::Event::Kind::ButtonDown : host::Event::Kind::ButtonUp;
  e.button = button;
  e.at = client;
  e.modifiers = CurrentModifiers();
  e.left_held = w.left_held;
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

void KeyboardKeymap(void* /*unused*/, wl_keyboard* /*unused*/, std::uint32_t format,
                    std::int32_t fd, std::uint32_t size) {
  if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || size == 0) {
    close(fd);
    return;
  }
  void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (text == MAP_FAILED) return;
  if (w.xkb == nullptr) w.xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  xkb_keymap* keymap =
      w.xkb == nullptr
          ? nullptr
          : xkb_keymap_new_from_buffer(w.xkb, static_cast<const char*>(text), size - 1,
                                       XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
  munmap(text, size);
  if (keymap == nullptr) return;
  DropKeymap();
  w.keymap = keymap;
  w.keys = xkb_state_new(keymap);
  w.modifiers = {};
}

void KeyboardEnter(void* /*unused*/, wl_keyboard* /*unused*/, std::uint32_t /*unused*/,
                   wl_surface* /*unused*/, wl_array* /*unused*/) {}

void KeyboardLeave(void* /*unused*/, wl_keyboard* /*unused*/, std::uint32_t /*unused*/,
                   wl_surface* /*unused*/) {
  w.repeat.stop();
}

// `keys` is as the last wl_keyboard.modifiers left it, which the
// compositor sends after the key it follows.
void PushKey(unsigned evdev_code, xkb::KeyChange change) {
  std::optional<host::Event> e = xkb::KeyEventOf(w.keys, evdev_code + 8, change);
  if (!e) return;
  e->left_held = w.left_held;
  Push(*e);
}

void KeyboardKey(void* /*unused*/, wl_keyboard* /*unused*/, std::uint32_t serial,
                 std::uint32_t /*unused*/, std::uint32_t key, std::uint32_t key_state) {
  const bool down = key_state == WL_KEYBOARD_KEY_STATE_PRESSED;
  if (down) w.last_input_serial = serial;
  PushKey(key, down ? xkb::KeyChange::Down : xkb::KeyChange::Up);
  if (down) {
    w.repeat.press(key, desktop::Milliseconds(),
                   w.keymap != nullptr && xkb_keymap_key_repeats(w.keymap, key + 8) != 0);
  } else {
    w.repeat.release(key);
  }
}

void KeyboardModifiers(void* /*unused*/, wl_keyboard* /*unused*/, std::uint32_t /*unused*/,
                       std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                       std::uint32_t group) {
  if (w.keys == nullptr) return;
  xkb_state_update_mask(w.keys, depressed, latched, locked, 0, 0, group);
  w.modifiers = xkb::ModifiersOf(w.keys);
}

void KeyboardRepeatInfo(void* /*unused*/, wl_keyboard* /*unused*/, std::int32_t rate,
                        std::int32_t delay) {
  w.repeat.set_rate(rate, delay);
}

const wl_keyboard_listener kKeyboardListener = {KeyboardKeymap,    KeyboardEnter,
                                                KeyboardLeave,     KeyboardKey,
                                                KeyboardModifiers, KeyboardRepeatInfo};

// --- seat ----------------------------------------------------------------

void SeatCapabilities(void* /*unused*/, wl_seat* seat, std::uint32_t caps) {
  const bool has_pointer = (caps & WL_SEAT_CAPABILITY_POINTER) != 0;
  const bool has_keyboard = (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
  if (has_pointer && w.pointer == nullptr) {
    w.pointer = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(w.pointer, &kPointerListener, nullptr);
  } else if (!has_pointer && w.pointer != nullptr) {
    wl_pointer_destroy(w.pointer);
    w.pointer = nullptr;
  }
  if (has_keyboard && w.keyboard == nullptr) {
    w.keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(w.keyboard, &kKeyboardListener, nullptr);
  } else if (!has_keyboard && w.keyboard != nullptr) {
    wl_keyboard_destroy(w.keyboard);
    w.keyboard = nullptr;
    w.repeat.stop();
  }
}

void SeatName(void* /*unused*/, wl_seat* /*unused*/, const char* /*unused*/) {}
const wl_seat_listener kSeatListener = {SeatCapabilities, SeatName};

}  // namespace

void Push(const host::Event& e) {
  w.events.push_back(e);
}

void DropKeymap() {
  if (w.keys != nullptr) xkb_state_unref(w.keys);
  if (w.keymap != nullptr) xkb_keymap_unref(w.keymap);
  w.keys = nullptr;
  w.keymap = nullptr;
}

// As Windows sends them: KeyDown again with the repeat flag, at the
// compositor's rate after its delay.
void GenerateRepeats() {
  for (int n = w.repeat.due(desktop::Milliseconds()); n > 0; --n)
    PushKey(w.repeat.key(), xkb::KeyChange::Repeat);
}

void BindSeat(std::uint32_t name, std::uint32_t version) {
  w.seat = static_cast<wl_seat*>(
      wl_registry_bind(w.registry, name, &wl_seat_interface, std::min(version, 5u)));
  wl_seat_add_listener(w.seat, &kSeatListener, nullptr);
}

}  // namespace port::wayland
