// Key translation for the X11 host until the shared XKB key map lands:
// the same three functions, with the signatures that key map gives.
#pragma once

#include <xkbcommon/xkbcommon.h>

#include "platform/port/host.h"
#include "platform/port/pc_scan_code.h"

namespace port::xkb {

// The layout's meaning of the key (its level-0 keysym, so letters come out
// as upper-case ASCII whatever Shift or Caps Lock), then the key's place on a
// US keyboard, as Windows does for layouts whose letters are not Latin. 0
// when neither has a virtual-key code.
unsigned VirtualKey(xkb_keysym_t level0_sym, unsigned evdev_code);

// The PC (set 1) scan code of a key's place, from its evdev code.
port::PcScanCode ScanCode(unsigned evdev_code);

// Shift, Ctrl and Alt; AltGr (level three) counts as Ctrl+Alt, as on Windows.
port::host::Modifiers ModifiersOf(xkb_state* state);

}  // namespace port::xkb
