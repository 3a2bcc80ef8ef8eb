// Win32 virtual-key codes for the browser's key events, as WM_KEYDOWN carries
// them in WPARAM.
#pragma once

#include <string_view>

#include "platform/port/pc_keyboard.h"

namespace port::web {

// KeyboardEvent.key first, the layout's meaning (letters upper-case ASCII
// whatever Shift and Caps Lock say), then KeyboardEvent.code, the key's place
// on a US keyboard, which Windows falls back to for layouts whose letters are
// not Latin; the digit row and the keypad by their place whatever they type,
// as the desktop hosts do. 0 when neither has a virtual-key code.
unsigned VirtualKey(std::string_view key, std::string_view code);

// The PC (set 1) scan code of the place KeyboardEvent.code names.
using port::PcScanCode;
PcScanCode ScanCode(std::string_view code);

}  // namespace port::web
