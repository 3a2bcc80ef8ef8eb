// An XRGB colour on a screen with fewer levels per channel: the nearest
// level of each, except that only white may reach the top of all three, so
// a line near white never vanishes on the white ground.
#pragma once

#include <cstdint>

namespace port::x11 {

struct Levels {
  unsigned long red = 0;
  unsigned long green = 0;
  unsigned long blue = 0;
  friend bool operator==(const Levels&, const Levels&) = default;
};

// The nearest of top + 1 levels to an 8-bit value.
constexpr unsigned long NearestLevel(unsigned value, unsigned long top) {
  return (value * top + 127) / 255;
}

constexpr Levels NearestLevels(std::uint32_t xrgb, unsigned long red_top, unsigned long green_top,
                               unsigned long blue_top) {
  xrgb &= 0xFFFFFFu;
  Levels l{NearestLevel((xrgb >> 16) & 0xFFu, red_top),
           NearestLevel((xrgb >> 8) & 0xFFu, green_top), NearestLevel(xrgb & 0xFFu, blue_top)};
  if (xrgb != 0xFFFFFFu && l == Levels{red_top, green_top, blue_top} && blue_top > 0) --l.blue;
  return l;
}

}  // namespace port::x11
