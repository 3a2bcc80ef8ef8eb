// The PC keyboard's set-1 scan codes, as Win32 puts them in bits 16-23 of a
// key message's lParam: what every host reports for a key's place, whatever
// its window system calls that place.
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

}  // namespace evdev

namespace scan_code {

struct Place {
  unsigned short evdev = 0;
  PcScanCode scan;
};

constexpr Place Plain(unsigned short evdev, unsigned code) {
  return {evdev, {code, false}};
}
constexpr Place Extended(unsigned short evdev, unsigned code) {
  return {evdev, {code, true}};
}

// Every place of a PC keyboard, by input-event code.
inline constexpr std::array kPlaces = {
    Plain(1, 0x01),       // Esc
    Plain(2, 0x02),       // 1
    Plain(3, 0x03),       // 2
    Plain(4, 0x04),       // 3
    Plain(5, 0x05),       // 4
    Plain(6, 0x06),       // 5
    Plain(7, 0x07),       // 6
    Plain(8, 0x08),       // 7
    Plain(9, 0x09),       // 8
    Plain(10, 0x0A),      // 9
    Plain(11, 0x0B),      // 0
    Plain(12, 0x0C),      // minus
    Plain(13, 0x0D),      // equal
    Plain(14, 0x0E),      // Backspace
    Plain(15, 0x0F),      // Tab
    Plain(16, 0x10),      // Q
    Plain(17, 0x11),      // W
    Plain(18, 0x12),      // E
    Plain(19, 0x13),      // R
    Plain(20, 0x14),      // T
    Plain(21, 0x15),      // Y
    Plain(22, 0x16),      // U
    Plain(23, 0x17),      // I
    Plain(24, 0x18),      // O
    Plain(25, 0x19),      // P
    Plain(26, 0x1A),      // left bracket
    Plain(27, 0x1B),      // right bracket
    Plain(28, 0x1C),      // Enter
    Plain(29, 0x1D),      // left Ctrl
    Plain(30, 0x1E),      // A
    Plain(31, 0x1F),      // S
    Plain(32, 0x20),      // D
    Plain(33, 0x21),      // F
    Plain(34, 0x22),      // G
    Plain(35, 0x23),      // H
    Plain(36, 0x24),      // J
    Plain(37, 0x25),      // K
    Plain(38, 0x26),      // L
    Plain(39, 0x27),      // semicolon
    Plain(40, 0x28),      // apostrophe
    Plain(41, 0x29),      // grave
    Plain(42, 0x2A),      // left Shift
    Plain(43, 0x2B),      // backslash, also the ISO key beside Enter
    Plain(44, 0x2C),      // Z
    Plain(45, 0x2D),      // X
    Plain(46, 0x2E),      // C
    Plain(47, 0x2F),      // V
    Plain(48, 0x30),      // B
    Plain(49, 0x31),      // N
    Plain(50, 0x32),      // M
    Plain(51, 0x33),      // comma
    Plain(52, 0x34),      // period
    Plain(53, 0x35),      // slash
    Plain(54, 0x36),      // right Shift
    Plain(55, 0x37),      // keypad *
    Plain(56, 0x38),      // left Alt
    Plain(57, 0x39),      // Space
    Plain(58, 0x3A),      // Caps Lock
    Plain(59, 0x3B),      // F1
    Plain(60, 0x3C),      // F2
    Plain(61, 0x3D),      // F3
    Plain(62, 0x3E),      // F4
    Plain(63, 0x3F),      // F5
    Plain(64, 0x40),      // F6
    Plain(65, 0x41),      // F7
    Plain(66, 0x42),      // F8
    Plain(67, 0x43),      // F9
    Plain(68, 0x44),      // F10
    Extended(69, 0x45),   // Num Lock: shares 0x45 with Pause, told apart by the extended bit
    Plain(70, 0x46),      // Scroll Lock
    Plain(71, 0x47),      // keypad 7
    Plain(72, 0x48),      // keypad 8
    Plain(73, 0x49),      // keypad 9
    Plain(74, 0x4A),      // keypad -
    Plain(75, 0x4B),      // keypad 4
    Plain(76, 0x4C),      // keypad 5
    Plain(77, 0x4D),      // keypad 6
    Plain(78, 0x4E),      // keypad +
    Plain(79, 0x4F),      // keypad 1
    Plain(80, 0x50),      // keypad 2
    Plain(81, 0x51),      // keypad 3
    Plain(82, 0x52),      // keypad 0
    Plain(83, 0x53),      // keypad .
    Plain(86, 0x56),      // the ISO key beside left Shift
    Plain(87, 0x57),      // F11
    Plain(88, 0x58),      // F12
    Extended(96, 0x1C),   // keypad Enter
    Extended(97, 0x1D),   // right Ctrl
    Extended(98, 0x35),   // keypad /
    Extended(99, 0x37),   // Print Screen
    Extended(100, 0x38),  // right Alt, AltGr
    Extended(102, 0x47),  // Home
    Extended(103, 0x48),  // Up
    Extended(104, 0x49),  // Page Up
    Extended(105, 0x4B),  // Left
    Extended(106, 0x4D),  // Right
    Extended(107, 0x4F),  // End
    Extended(108, 0x50),  // Down
    Extended(109, 0x51),  // Page Down
    Extended(110, 0x52),  // Insert
    Extended(111, 0x53),  // Delete
    Plain(119, 0x45),     // Pause: sends E1 1D 45, which Windows reports as plain 0x45
    Extended(125, 0x5B),  // left Windows key
    Extended(126, 0x5C),  // right Windows key
    Extended(127, 0x5D),  // Menu
    Plain(183, 0x64),     // F13
    Plain(184, 0x65),     // F14
    Plain(185, 0x66),     // F15
    Plain(186, 0x67),     // F16
    Plain(187, 0x68),     // F17
    Plain(188, 0x69),     // F18
    Plain(189, 0x6A),     // F19
    Plain(190, 0x6B),     // F20
    Plain(191, 0x6C),     // F21
    Plain(192, 0x6D),     // F22
    Plain(193, 0x6E),     // F23
    Plain(194, 0x76),     // F24
};

// The scan code of the place with this input-event code; {} for a place a PC
// keyboard lacks (volume keys, 0).
constexpr PcScanCode FromEvdev(unsigned evdev_code) {
  for (const Place& place : kPlaces) {
    if (place.evdev == evdev_code) return place.scan;
  }
  return {};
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
}  // namespace port
