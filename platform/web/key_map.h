// Win32 virtual-key codes for the browser's key events, as WM_KEYDOWN carries
// them in WPARAM.
#pragma once

#include <string_view>

namespace port::web {

// KeyboardEvent.key first, the layout's meaning (letters upper-case ASCII
// whatever Shift and Caps Lock say), then KeyboardEvent.code, the key's place
// on a US keyboard, which Windows falls back to for layouts whose letters are
// not Latin; keypad keys by their place, as the desktop hosts do. 0 when
// neither has a virtual-key code.
unsigned VirtualKey(std::string_view key, std::string_view code);

// The PC (set 1) scan code of the place KeyboardEvent.code names, as Win32
// puts it in bits 16-23 of a key message's lParam, and whether the key is
// one of the E0-prefixed "extended" ones (bit 24). {0, false} for places a
// PC keyboard lacks.
struct PcScanCode {
  unsigned code = 0;
  bool extended = false;
  friend bool operator==(const PcScanCode&, const PcScanCode&) = default;
};
PcScanCode ScanCode(std::string_view code);

}  // namespace port::web
