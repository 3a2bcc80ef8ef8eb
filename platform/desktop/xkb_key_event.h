// A key as the port's event, from the keyboard state libxkbcommon keeps for
// either desktop host: the one rule for what a key message carries.
#pragma once

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <optional>

#include "platform/port/host.h"

namespace port::xkb {

enum class KeyChange : std::uint8_t { Down, Repeat, Up };

// The event for X keycode `key` (an input-event code + 8): its virtual-key
// and scan code, on Down and Repeat the character it types, and the
// modifiers as they are once the key has changed, as Windows reports Alt's
// own press with Alt held and AltGr's with Ctrl+Alt. `state` is the keyboard
// as the window system last described it; whether that description already
// counts this key or not, the modifiers come out the same. Nothing when
// Win32 has no virtual-key code for the key. `left_held` is the host's to set.
std::optional<host::Event> KeyEventOf(xkb_state* state, xkb_keycode_t key, KeyChange change);

}  // namespace port::xkb
