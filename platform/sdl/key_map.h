// Win32 virtual-key codes and PC scan codes for SDL key events, as a key
// message carries them in WPARAM and LPARAM.
#pragma once

#include <SDL_keycode.h>

#include "platform/port/host.h"
#include "platform/port/pc_scan_code.h"

namespace port::sdl {

// The layout's meaning of the key first (`key` ignores Shift and Caps Lock, so
// letters come out as upper-case ASCII either way), then the key's place on a
// US keyboard, which is what Windows falls back to for layouts whose letters
// are not Latin. 0 when neither has a virtual-key code.
unsigned VirtualKey(SDL_Keycode key, SDL_Scancode scancode);

// The PC (set 1) scan code of a key's place.
using port::PcScanCode;
PcScanCode ScanCode(SDL_Scancode scancode);

// Shift, Ctrl and Alt from SDL's modifier state; AltGr (KMOD_MODE, which SDL
// reports for ISO_Level3_Shift on X11) counts as Ctrl+Alt, as on Windows.
port::host::Modifiers ModifiersOf(Uint16 mod);

}  // namespace port::sdl
