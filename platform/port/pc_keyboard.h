// The PC keyboard's places: the set-1 scan code Win32 puts in bits 16-23 of a
// key message's lParam, and the virtual-key code a US layout gives the place,
// which Windows falls back to where a layout's own meaning has none. Every
// host reports keys by these places, whatever its window system calls them.
//
// Places are named by their Linux input-event code (linux/input-event-codes.h:
// KEY_ESC is 1, KEY_A 30), which every window system here can reach: an X
// keycode is the code + 8, a Wayland key is the code itself, and a browser's
// KeyboardEvent.code names a USB usage that Linux turns into the same code.
// The numbering began as set 1 itself, so most codes are their scan code; the
// table still lists every place, so that the exceptions stand out.
#pragma once

#include <array>
#include <cstddef>

#include "platform/win32.h"

namespace port {

// A key's scan code, and whether it is one of the E0-prefixed "extended"
// keys (bit 24). {0, false} for places a PC keyboard lacks.
struct PcScanCode {
  unsigned code = 0;
  bool extended = false;
  friend bool operator==(const PcScanCode&, const PcScanCode&) = default;
};

namespace evdev {

// The letter places, A to Z.
inline constexpr std::array<unsigned char, 26> kLetters = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                           36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                           31, 20, 22, 47, 17, 45, 21, 44};

// Letter `index` from 0 (A) to 25 (Z).
constexpr unsigned Letter(std::size_t index) {
  return kLetters[index];
}

// The digit row: 1 to 9 are KEY_1 (2) to KEY_9 (10), then KEY_0 (11).
constexpr unsigned Digit(unsigned digit) {
  return digit == 0 ? 11u : 1u + digit;
}

// F1 to F24 (n from 1 to 24): F11 and F12 come after the keypad, F13 on much
// later. 0 for any other n.
constexpr unsigned FunctionKey(unsigned n) {
  if (n >= 1 && n <= 10) return 58 + n;
  if (n == 11) return 87;
  if (n == 12) return 88;
  if (n >= 13 && n <= 24) return 170 + n;
  return 0;
}

// The digit row and the keypad: places whose virtual-key code is the same
// in every layout, as on Windows (an AZERTY '&' key is '1', a keypad 1 is
// VK_NUMPAD1 with Num Lock off too).
constexpr bool LayoutFree(unsigned evdev_code) {
  return (evdev_code >= 2 && evdev_code <= 11) || evdev_code == 55 ||
         (evdev_code >= 71 && evdev_code <= 83) || evdev_code == 96 || evdev_code == 98;
}

}  // namespace evdev

namespace scan_code {

struct Place {
  unsigned short evdev = 0;
  PcScanCode scan;
  unsigned char us_key = 0;  // the virtual-key code on a US layout; 0 for none
};

constexpr Place Plain(unsigned short evdev, unsigned code, unsigned us_key) {
  return {evdev, {code, false}, static_cast<unsigned char>(us_key)};
}
constexpr Place Extended(unsigned short evdev, unsigned code, unsigned us_key) {
  return {evdev, {code, true}, static_cast<unsigned char>(us_key)};
}

// Win32 has no virtual-key code for the place (the ISO key's is a layout's).
constexpr unsigned kNoKey = 0;

// Every place of a PC keyboard, by input-event code.
inline constexpr std::array kPlaces = {
    Plain(1, 0x01, VK_ESCAPE),       // Esc
    Plain(2, 0x02, '1'),             // 1
    Plain(3, 0x03, '2'),             // 2
    Plain(4, 0x04, '3'),             // 3
    Plain(5, 0x05, '4'),             // 4
    Plain(6, 0x06, '5'),             // 5
    Plain(7, 0x07, '6'),             // 6
    Plain(8, 0x08, '7'),             // 7
    Plain(9, 0x09, '8'),             // 8
    Plain(10, 0x0A, '9'),            // 9
    Plain(11, 0x0B, '0'),            // 0
    Plain(12, 0x0C, VK_OEM_MINUS),   // minus
    Plain(13, 0x0D, VK_OEM_PLUS),    // equal
    Plain(14, 0x0E, VK_BACK),        // Backspace
    Plain(15, 0x0F, VK_TAB),         // Tab
    Plain(16, 0x10, 'Q'),            // Q
    Plain(17, 0x11, 'W'),            // W
    Plain(18, 0x12, 'E'),            // E
    Plain(19, 0x13, 'R'),            // R
    Plain(20, 0x14, 'T'),            // T
    Plain(21, 0x15, 'Y'),            // Y
    Plain(22, 0x16, 'U'),            // U
    Plain(23, 0x17, 'I'),            // I
    Plain(24, 0x18, 'O'),            // O
    Plain(25, 0x19, 'P'),            // P
    Plain(26, 0x1A, VK_OEM_4),       // left bracket
    Plain(27, 0x1B, VK_OEM_6),       // right bracket
    Plain(28, 0x1C, VK_RETURN),      // Enter
    Plain(29, 0x1D, VK_CONTROL),     // left Ctrl
    Plain(30, 0x1E, 'A'),            // A
    Plain(31, 0x1F, 'S'),            // S
    Plain(32, 0x20, 'D'),            // D
    Plain(33, 0x21, 'F'),            // F
    Plain(34, 0x22, 'G'),            // G
    Plain(35, 0x23, 'H'),            // H
    Plain(36, 0x24, 'J'),            // J
    Plain(37, 0x25, 'K'),            // K
    Plain(38, 0x26, 'L'),            // L
    Plain(39, 0x27, VK_OEM_1),       // semicolon
    Plain(40, 0x28, VK_OEM_7),       // apostrophe
    Plain(41, 0x29, VK_OEM_3),       // grave
    Plain(42, 0x2A, VK_SHIFT),       // left Shift
    Plain(43, 0x2B, VK_OEM_5),       // backslash, also the ISO key beside Enter
    Plain(44, 0x2C, 'Z'),            // Z
    Plain(45, 0x2D, 'X'),            // X
    Plain(46, 0x2E, 'C'),            // C
    Plain(47, 0x2F, 'V'),            // V
    Plain(48, 0x30, 'B'),            // B
    Plain(49, 0x31, 'N'),            // N
    Plain(50, 0x32, 'M'),            // M
    Plain(51, 0x33, VK_OEM_COMMA),   // comma
    Plain(52, 0x34, VK_OEM_PERIOD),  // period
    Plain(53, 0x35, VK_OEM_2),       // slash
    Plain(54, 0x36, VK_SHIFT),       // right Shift
    Plain(55, 0x37, VK_MULTIPLY),    // keypad *
    Plain(56, 0x38, VK_MENU),        // left Alt
    Plain(57, 0x39, VK_SPACE),       // Space
    Plain(58, 0x3A, VK_CAPITAL),     // Caps Lock
    Plain(59, 0x3B, VK_F1),          // F1
    Plain(60, 0x3C, VK_F1 + 1),      // F2
    Plain(61, 0x3D, VK_F1 + 2),      // F3
    Plain(62, 0x3E, VK_F1 + 3),      // F4
    Plain(63, 0x3F, VK_F1 + 4),      // F5
    Plain(64, 0x40, VK_F1 + 5),      // F6
    Plain(65, 0x41, VK_F1 + 6),      // F7
    Plain(66, 0x42, VK_F1 + 7),      // F8
    Plain(67, 0x43, VK_F1 + 8),      // F9
    Plain(68, 0x44, VK_F1 + 9),      // F10
    Extended(69, 0x45,
             VK_NUMLOCK),        // Num Lock: shares 0x45 with Pause, told apart by the extended bit
    Plain(70, 0x46, VK_SCROLL),  // Scroll Lock
    Plain(71, 0x47, VK_NUMPAD0 + 7),  // keypad 7
    Plain(72, 0x48, VK_NUMPAD0 + 8),  // keypad 8
    Plain(73, 0x49, VK_NUMPAD9),      // keypad 9
    Plain(74, 0x4A, VK_SUBTRACT),     // keypad -
    Plain(75, 0x4B, VK_NUMPAD0 + 4),  // keypad 4
    Plain(76, 0x4C, VK_NUMPAD5),      // keypad 5
    Plain(77, 0x4D, VK_NUMPAD0 + 6),  // keypad 6
    Plain(78, 0x4E, VK_ADD),          // keypad +
    Plain(79, 0x4F, VK_NUMPAD1),      // keypad 1
    Plain(80, 0x50, VK_NUMPAD0 + 2),  // keypad 2
    Plain(81, 0x51, VK_NUMPAD0 + 3),  // keypad 3
    Plain(82, 0x52, VK_NUMPAD0),      // keypad 0
    Plain(83, 0x53, VK_DECIMAL),      // keypad .
    Plain(86, 0x56, kNoKey),          // the ISO key beside left Shift
    Plain(87, 0x57, VK_F11),          // F11
    Plain(88, 0x58, VK_F12),          // F12
    Extended(96, 0x1C, VK_RETURN),    // keypad Enter
    Extended(97, 0x1D, VK_CONTROL),   // right Ctrl
    Extended(98, 0x35, VK_DIVIDE),    // keypad /
    Extended(99, 0x37, VK_SNAPSHOT),  // Print Screen
    Extended(100, 0x38, VK_MENU),     // right Alt, AltGr
    Extended(102, 0x47, VK_HOME),     // Home
    Extended(103, 0x48, VK_UP),       // Up
    Extended(104, 0x49, VK_PRIOR),    // Page Up
    Extended(105, 0x4B, VK_LEFT),     // Left
    Extended(106, 0x4D, VK_RIGHT),    // Right
    Extended(107, 0x4F, VK_END),      // End
    Extended(108, 0x50, VK_DOWN),     // Down
    Extended(109, 0x51, VK_NEXT),     // Page Down
    Extended(110, 0x52, VK_INSERT),   // Insert
    Extended(111, 0x53, VK_DELETE),   // Delete
    Plain(119, 0x45, VK_PAUSE),       // Pause: sends E1 1D 45, which Windows reports as plain 0x45
    Extended(125, 0x5B, VK_LWIN),     // left Windows key
    Extended(126, 0x5C, VK_RWIN),     // right Windows key
    Extended(127, 0x5D, VK_APPS),     // Menu
    Plain(183, 0x64, VK_F13),         // F13
    Plain(184, 0x65, VK_F13 + 1),     // F14
    Plain(185, 0x66, VK_F13 + 2),     // F15
    Plain(186, 0x67, VK_F13 + 3),     // F16
    Plain(187, 0x68, VK_F13 + 4),     // F17
    Plain(188, 0x69, VK_F13 + 5),     // F18
    Plain(189, 0x6A, VK_F13 + 6),     // F19
    Plain(190, 0x6B, VK_F13 + 7),     // F20
    Plain(191, 0x6C, VK_F13 + 8),     // F21
    Plain(192, 0x6D, VK_F13 + 9),     // F22
    Plain(193, 0x6E, VK_F13 + 10),    // F23
    Plain(194, 0x76, VK_F13 + 11),    // F24
};

constexpr const Place* Find(unsigned evdev_code) {
  for (const Place& place : kPlaces) {
    if (place.evdev == evdev_code) return &place;
  }
  return nullptr;
}

// The scan code of the place with this input-event code; {} for a place a PC
// keyboard lacks (volume keys, 0).
constexpr PcScanCode FromEvdev(unsigned evdev_code) {
  const Place* place = Find(evdev_code);
  return place != nullptr ? place->scan : PcScanCode{};
}

// Letter `index` from 0 (A) to 25 (Z).
constexpr PcScanCode Letter(std::size_t index) {
  return FromEvdev(evdev::Letter(index));
}

// The digit row, 0 to 9.
constexpr PcScanCode Digit(unsigned digit) {
  return FromEvdev(evdev::Digit(digit));
}

// F1 to F24 (n from 1 to 24); {} for any other n.
constexpr PcScanCode FunctionKey(unsigned n) {
  return FromEvdev(evdev::FunctionKey(n));
}

}  // namespace scan_code

// The OEM codes a US layout gives the keys that make punctuation, by the
// character the key makes unshifted; 0 for any other character.
constexpr unsigned UsPunctuationKey(char32_t character) {
  switch (character) {
    case U';':
      return VK_OEM_1;
    case U'=':
      return VK_OEM_PLUS;
    case U',':
      return VK_OEM_COMMA;
    case U'-':
      return VK_OEM_MINUS;
    case U'.':
      return VK_OEM_PERIOD;
    case U'/':
      return VK_OEM_2;
    case U'`':
      return VK_OEM_3;
    case U'[':
      return VK_OEM_4;
    case U'\\':
      return VK_OEM_5;
    case U']':
      return VK_OEM_6;
    case U'\'':
      return VK_OEM_7;
    default:
      return 0;
  }
}

// The virtual-key code a US layout gives the place with this input-event
// code: Windows' code for the key's place; 0 for none.
constexpr unsigned UsVirtualKey(unsigned evdev_code) {
  const scan_code::Place* place = scan_code::Find(evdev_code);
  return place != nullptr ? place->us_key : 0;
}

}  // namespace port
