// The PC keyboard's set-1 scan codes, as Win32 puts them in bits 16-23 of a
// key message's lParam: what every host reports for a key's place, whatever
// its window system calls that place.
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

namespace scan_code {

// The letter places, A to Z.
inline constexpr std::array<unsigned char, 26> kLetters = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Letter `index` from 0 (A) to 25 (Z).
constexpr PcScanCode Letter(std::size_t index) {
  return {kLetters[index], false};
}

// The digit row: 1 to 9 are 0x02 to 0x0A, 0 is 0x0B.
constexpr PcScanCode Digit(unsigned digit) {
  return {digit == 0 ? 0x0Bu : 0x01u + digit, false};
}

// F1 to F24 (n from 1 to 24); F11, F12 and F13 on are not in order after F10.
constexpr PcScanCode FunctionKey(unsigned n) {
  constexpr std::array<unsigned char, 12> kF13On = {0x64, 0x65, 0x66, 0x67, 0x68, 0x69,
                                                    0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x76};
  if (n >= 1 && n <= 10) return {0x3A + n, false};
  if (n == 11) return {0x57, false};
  if (n == 12) return {0x58, false};
  if (n >= 13 && n <= 24) return {kF13On[n - 13], false};
  return {};
}

}  // namespace scan_code
}  // namespace port
