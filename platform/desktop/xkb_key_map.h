// Win32 virtual-key codes, PC scan codes and modifiers for the Linux desktop
// hosts' keys, as a key message carries them in WPARAM and LPARAM. The X11 and
// Wayland hosts both read the keyboard through libxkbcommon; a key is named by
// its input-event code (an X keycode minus 8, a Wayland key as it comes).
#pragma once

#include <xkbcommon/xkbcommon.h>

#include "platform/port/host.h"
#include "platform/port/pc_keyboard.h"

namespace port::xkb {

// The layout's meaning first (the key's level-0 keysym in its group: letters
// as upper-case ASCII whatever Shift/Caps, digits, Windows' VK for named
// keys), then the key's place on a US keyboard (what Windows falls back to for
// non-Latin layouts, e.g. Russian). 0 when neither has a virtual-key code.
// The digit row is always its digits and the keypad always its place, as on
// Windows: an AZERTY '&' key is '1', a keypad 1 is VK_NUMPAD1 with Num Lock
// off too.
unsigned VirtualKey(xkb_keysym_t level0_sym, unsigned evdev_code);

// The PC (set 1) scan code of a key's place.
port::PcScanCode ScanCode(unsigned evdev_code);

// Shift, Ctrl, Alt from an xkb_state; AltGr (ISO_Level3_Shift / Mod5 as
// layouts use it) counts as Ctrl+Alt, as on Windows.
port::host::Modifiers ModifiersOf(xkb_state* state);

// The level-0 keysym of X keycode / xkb keycode `key` in the group `state`
// has it in now: what VirtualKey wants, whatever Shift, Caps Lock or AltGr
// make the key type. XKB_KEY_NoSymbol when the key has none.
xkb_keysym_t Level0Sym(xkb_state* state, xkb_keycode_t key);

// What a key types with the layout and the Shift, Caps Lock and AltGr state
// it is in now, before Ctrl and Alt, which TranslateMessage applies itself: a
// Unicode code point, 0 when it types none. `dead` for a dead key, whose
// spacing accent `character` then is.
struct Typed {
  char32_t character = 0;
  bool dead = false;
};
Typed TypedBy(xkb_state* state, xkb_keycode_t key);

}  // namespace port::xkb
