// Browser key events to virtual-key codes: the same codes the desktop hosts
// give for the same keys.
#include <gtest/gtest.h>

#include "platform/web/key_map.h"

namespace {

using port::web::PcScanCode;
using port::web::ScanCode;
using port::web::VirtualKey;

struct KeyCase {
  const char* name = nullptr;
  const char* key = nullptr;   // KeyboardEvent.key
  const char* code = nullptr;  // KeyboardEvent.code
  unsigned expected = 0;
};

const KeyCase kKeyCases[] = {
    // Keys the program reacts to, and keys it must not confuse with them.
    {"escape", "Escape", "Escape", 0x1B},
    {"x", "x", "KeyX", 'X'},
    {"shift x", "X", "KeyX", 'X'},
    {"caps lock x", "X", "KeyX", 'X'},
    {"f9", "F9", "F9", 0x78},
    {"f12", "F12", "F12", 0x7B},
    {"q", "q", "KeyQ", 'Q'},
    {"return", "Enter", "Enter", 0x0D},
    {"keypad enter", "Enter", "NumpadEnter", 0x0D},
    {"f1", "F1", "F1", 0x70},
    {"f13", "F13", "F13", 0x7C},
    {"f24", "F24", "F24", 0x87},
    {"digit 0", "0", "Digit0", '0'},
    {"shift digit 1", "!", "Digit1", '1'},
    {"space", " ", "Space", 0x20},
    {"tab", "Tab", "Tab", 0x09},
    {"backspace", "Backspace", "Backspace", 0x08},
    {"delete", "Delete", "Delete", 0x2E},
    {"left", "ArrowLeft", "ArrowLeft", 0x25},
    {"up", "ArrowUp", "ArrowUp", 0x26},
    {"right", "ArrowRight", "ArrowRight", 0x27},
    {"down", "ArrowDown", "ArrowDown", 0x28},
    // Win32 reports both sides of a modifier with the one generic code.
    {"left shift", "Shift", "ShiftLeft", 0x10},
    {"right shift", "Shift", "ShiftRight", 0x10},
    {"right ctrl", "Control", "ControlRight", 0x11},
    {"left alt", "Alt", "AltLeft", 0x12},
    {"alt gr", "AltGraph", "AltRight", 0x12},
    {"left meta", "Meta", "MetaLeft", 0x5B},
    // The keypad by place, whatever Num Lock makes it say.
    {"keypad 0", "0", "Numpad0", 0x60},
    {"keypad 5, num lock off", "Clear", "Numpad5", 0x65},
    {"keypad 1, num lock off", "End", "Numpad1", 0x61},
    {"keypad plus", "+", "NumpadAdd", 0x6B},
    // Punctuation: the US OEM code, shifted or not.
    {"minus", "-", "Minus", 0xBD},
    {"shift semicolon", ":", "Semicolon", 0xBA},
    {"backslash", "\\", "Backslash", 0xDC},
    // The layout decides: on AZERTY the key in the Q place is A...
    {"azerty a", "a", "KeyQ", 'A'},
    // ...but a digit key that types '&' unshifted is still the digit.
    {"azerty 1", "&", "Digit1", '1'},
    {"azerty 4, typing an apostrophe", "'", "Digit4", '4'},
    {"azerty 6, typing a minus", "-", "Digit6", '6'},
    // Non-Latin letters and dead keys fall back to the key's place.
    {"cyrillic short i", "\xD0\xB9", "KeyQ", 'Q'},
    {"cyrillic che", "\xD1\x87", "KeyX", 'X'},
    {"dead circumflex", "Dead", "BracketLeft", 0xDB},
    {"unidentified key at F5", "Unidentified", "F5", 0x74},
    // Nothing to report.
    {"unknown key", "Unidentified", "", 0},
    {"euro sign with no place", "\xE2\x82\xAC", "", 0},
    {"volume up", "AudioVolumeUp", "AudioVolumeUp", 0},
    {"not a function key", "F0", "F0", 0},
    {"past F24", "F25", "F25", 0},
    {"keypad, unknown", "", "NumpadParenLeft", 0},
};

TEST(WebKeyMap, VirtualKeys) {
  for (const KeyCase& c : kKeyCases) {
    EXPECT_EQ(VirtualKey(c.key, c.code), c.expected) << c.name;
  }
}

struct ScanCase {
  const char* code = nullptr;  // KeyboardEvent.code
  PcScanCode expected;
};

// What a PC keyboard sends for each place, as Windows reports it in lParam:
// the same codes the desktop hosts give for the same places.
const ScanCase kScanCases[] = {
    {"Escape", {0x01, false}},
    {"KeyX", {0x2D, false}},
    {"KeyA", {0x1E, false}},
    {"KeyQ", {0x10, false}},
    {"KeyZ", {0x2C, false}},
    {"Digit1", {0x02, false}},
    {"Digit9", {0x0A, false}},
    {"Digit0", {0x0B, false}},
    {"F1", {0x3B, false}},
    {"F9", {0x43, false}},
    {"F10", {0x44, false}},
    {"F11", {0x57, false}},
    {"F12", {0x58, false}},
    {"F13", {0x64, false}},
    {"F24", {0x76, false}},
    {"Space", {0x39, false}},
    {"Enter", {0x1C, false}},
    {"NumpadEnter", {0x1C, true}},
    {"ShiftLeft", {0x2A, false}},
    {"ShiftRight", {0x36, false}},
    {"ControlLeft", {0x1D, false}},
    {"ControlRight", {0x1D, true}},
    {"AltLeft", {0x38, false}},
    {"AltRight", {0x38, true}},
    {"ArrowLeft", {0x4B, true}},
    {"Numpad4", {0x4B, false}},
    {"Delete", {0x53, true}},
    {"NumpadDecimal", {0x53, false}},
    {"NumLock", {0x45, true}},
    {"Pause", {0x45, false}},
    {"NumpadDivide", {0x35, true}},
    {"Slash", {0x35, false}},
    {"PrintScreen", {0x37, true}},
    {"NumpadMultiply", {0x37, false}},
    {"IntlBackslash", {0x56, false}},
    {"MetaLeft", {0x5B, true}},
    // Places a PC keyboard lacks, and names that are no place.
    {"AudioVolumeUp", {}},
    {"", {}},
    {"Keya", {}},
    {"F25", {}},
};

TEST(WebKeyMap, ScanCodes) {
  for (const ScanCase& c : kScanCases) {
    const PcScanCode got = ScanCode(c.code);
    EXPECT_EQ(got, c.expected) << c.code << ": got " << std::hex << got.code << " extended "
                               << got.extended;
  }
}

}  // namespace
