// The keyboard through XKB: the server's keymap read with libxkbcommon-x11,
// kept up to date by the XKB events, and key events as virtual-key codes.
// xkb.h names a member "explicit", which C++ reserves.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wkeyword-macro"
#endif
#define explicit explicit_components
#include <xcb/xkb.h>
#undef explicit
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
#include <xkbcommon/xkbcommon-x11.h>

#include <cstdlib>
#include <optional>

#include "platform/desktop/xkb_key_event.h"
#include "platform/x11/x11_state.h"

namespace port::x11 {

namespace {

bool LoadKeymap() {
  xkb_keymap* keymap =
      xkb_x11_keymap_new_from_device(x.xkb, x.connection, x.keyboard, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keymap == nullptr) return false;
  xkb_state* state = xkb_x11_state_new_from_device(keymap, x.connection, x.keyboard);
  if (state == nullptr) {
    xkb_keymap_unref(keymap);
    return false;
  }
  xkb_state_unref(x.keys);
  xkb_keymap_unref(x.keymap);
  x.keymap = keymap;
  x.keys = state;
  return true;
}

// The keymap's changes and the modifier state, nothing else of XKB's.
void SelectXkbEvents() {
  constexpr auto kEvents =
      static_cast<std::uint16_t>(XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY |
                                 XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY);
  constexpr auto kMapParts = static_cast<std::uint16_t>(
      XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP |
      XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS |
      XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP);
  xcb_xkb_select_events(x.connection, static_cast<xcb_xkb_device_spec_t>(x.keyboard), kEvents, 0,
                        kEvents, kMapParts, kMapParts, nullptr);
}

}  // namespace

void AskForKeyboard() {
  xcb_prefetch_extension_data(x.connection, &xcb_xkb_id);
}

bool StartKeyboard() {
  std::uint8_t event_base = 0;
  if (xkb_x11_setup_xkb_extension(
          x.connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
          XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &event_base, nullptr) == 0)
    return false;
  x.xkb_event = event_base;
  // No include paths or environment: the keymap comes from the server.
  x.xkb = xkb_context_new(static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES |
                                                         XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
  if (x.xkb == nullptr) return false;
  x.keyboard = xkb_x11_get_core_keyboard_device_id(x.connection);
  if (x.keyboard < 0 || !LoadKeymap()) return false;
  SelectXkbEvents();
  // A key held down repeats as presses alone, with no release between them.
  const xcb_xkb_per_client_flags_cookie_t flags =
      xcb_xkb_per_client_flags(x.connection, static_cast<xcb_xkb_device_spec_t>(x.keyboard),
                               XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                               XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0);
  std::free(WaitReply(flags.sequence));
  return true;
}

void StopKeyboard() {
  xkb_state_unref(x.keys);
  xkb_keymap_unref(x.keymap);
  xkb_context_unref(x.xkb);
  x.keys = nullptr;
  x.keymap = nullptr;
  x.xkb = nullptr;
}

void HandleXkbEvent(const xcb_generic_event_t& event) {
  // Every XKB event starts alike: its own type and the device it is about.
  struct Head {
    std::uint8_t response_type;
    std::uint8_t xkb_type;
    std::uint16_t sequence;
    xcb_timestamp_t time;
    std::uint8_t device;
  };
  const auto& head = reinterpret_cast<const Head&>(event);
  if (head.device != x.keyboard) return;
  switch (head.xkb_type) {
    case XCB_XKB_NEW_KEYBOARD_NOTIFY:
    case XCB_XKB_MAP_NOTIFY:
      LoadKeymap();
      break;
    case XCB_XKB_STATE_NOTIFY: {
      const auto& s = reinterpret_cast<const xcb_xkb_state_notify_event_t&>(event);
      xkb_state_update_mask(x.keys, s.baseMods, s.latchedMods, s.lockedMods,
                            static_cast<xkb_layout_index_t>(s.baseGroup),
                            static_cast<xkb_layout_index_t>(s.latchedGroup), s.lockedGroup);
      break;
    }
    default:
      break;
  }
}

void HandleKey(const xcb_key_press_event_t& event, bool down, host::EventSink sink) {
  if (x.keys == nullptr) return;
  const xkb_keycode_t code = event.detail;
  const bool repeat = down && x.down.test(code);
  x.down.set(code, down);
  // x.keys is the server's word alone: the StateNotify that follows a key
  // says what it changed.
  const xkb::KeyChange change = !down    ? xkb::KeyChange::Up
                                : repeat ? xkb::KeyChange::Repeat
                                         : xkb::KeyChange::Down;
  std::optional<host::Event> e = xkb::KeyEventOf(x.keys, code, change);
  if (!e) return;
  e->left_held = x.left_held;
  sink(*e);
}

}  // namespace port::x11
