// Interim: the keysym -> virtual-key map the X11 and Wayland hosts will
// share, with the same functions, until that shared one lands. Only the keys
// the program and its tests use, plus the common ones.
#pragma once

#include <xkbcommon/xkbcommon.h>

#include "platform/port/host.h"
#include "platform/port/pc_scan_code.h"

namespace port::xkb {

// The key's level-0 keysym first, then its place on a US keyboard.
unsigned VirtualKey(xkb_keysym_t level0_sym, unsigned evdev_code);
// The set-1 scan code of an evdev key code.
port::PcScanCode ScanCode(unsigned evdev_code);
// Shift, Ctrl, Alt; AltGr (Mod5, level 3) as Ctrl+Alt.
port::host::Modifiers ModifiersOf(xkb_state* state);

}  // namespace port::xkb
