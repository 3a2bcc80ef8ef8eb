#include "platform/desktop/xkb_key_event.h"

#include "platform/desktop/xkb_key_map.h"

namespace port::xkb {

namespace {

// The modifiers once `key` has gone down or up, worked out on a copy of the
// state so that the window system's own stays its word alone. A release is
// preceded by a press in the copy: a key lets go only of what it set.
host::Modifiers ModifiersAfter(xkb_state* state, xkb_keycode_t key, bool down) {
  xkb_state* after = xkb_state_new(xkb_state_get_keymap(state));
  if (after == nullptr) return ModifiersOf(state);
  if (!down) xkb_state_update_key(after, key, XKB_KEY_DOWN);
  xkb_state_update_mask(after, xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED),
                        xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED),
                        xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED),
                        xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_DEPRESSED),
                        xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_LATCHED),
                        xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_LOCKED));
  xkb_state_update_key(after, key, down ? XKB_KEY_DOWN : XKB_KEY_UP);
  const host::Modifiers modifiers = ModifiersOf(after);
  xkb_state_unref(after);
  return modifiers;
}

}  // namespace

std::optional<host::Event> KeyEventOf(xkb_state* state, xkb_keycode_t key, KeyChange change) {
  if (state == nullptr) return std::nullopt;
  const unsigned evdev = key >= 8 ? key - 8 : 0;
  const unsigned vk = VirtualKey(Level0Sym(state, key), evdev);
  if (vk == 0) return std::nullopt;
  const bool down = change != KeyChange::Up;
  host::Event e;
  e.kind = down ? host::Event::Kind::KeyDown : host::Event::Kind::KeyUp;
  e.key = vk;
  const PcScanCode scan = ScanCode(evdev);
  e.scan_code = scan.code;
  e.extended = scan.extended;
  e.repeat = change == KeyChange::Repeat;
  if (down) {
    const Typed typed = TypedBy(state, key);
    e.character = typed.character;
    e.dead = typed.dead;
  }
  // A repeat changes nothing: the key is down in the state already.
  e.modifiers = change == KeyChange::Repeat ? ModifiersOf(state) : ModifiersAfter(state, key, down);
  return e;
}

}  // namespace port::xkb
