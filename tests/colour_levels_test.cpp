#include "platform/x11/colour_levels.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using port::x11::Levels;
using port::x11::NearestLevels;

struct Case {
  const char* what = nullptr;
  std::uint32_t xrgb = 0;
  unsigned long red_top = 0, green_top = 0, blue_top = 0;
  Levels expected;
};

// 3-3-2 (depth 8 TrueColor), 5-5-5, 10-10-10 and a 6-level colour cube.
const Case kCases[] = {
    {"white is the top of all three", 0xFFFFFF, 7, 7, 3, {7, 7, 3}},
    {"black is level 0", 0x000000, 7, 7, 3, {0, 0, 0}},
    {"the byte above the colour is ignored", 0xFF000000, 7, 7, 3, {0, 0, 0}},
    {"each channel to its nearest level", 0x246DB6, 7, 7, 3, {1, 3, 2}},
    {"half a step rounds up", 0x800000, 1, 1, 1, {1, 0, 0}},
    {"near white stays off white at 3-3-2", 0xFAFCF0, 7, 7, 3, {7, 7, 2}},
    {"near white stays off white in a cube", 0xFEFEFE, 5, 5, 5, {5, 5, 4}},
    {"near white at 5-5-5", 0xFDFDFD, 31, 31, 31, {31, 31, 30}},
    {"10 bits hold every 8-bit value apart", 0xFFFFFE, 1023, 1023, 1023, {1023, 1023, 1019}},
    {"a channel off the top is enough", 0xFFFFC0, 7, 7, 3, {7, 7, 2}},
};

TEST(ColourLevels, NearestLevelOnlyWhiteIsWhite) {
  for (const Case& c : kCases) {
    EXPECT_EQ(NearestLevels(c.xrgb, c.red_top, c.green_top, c.blue_top), c.expected) << c.what;
  }
}

// Every colour but white keeps off the top of all three, at every layout the
// host meets.
TEST(ColourLevels, NoColourButWhiteReachesTheTop) {
  const unsigned long layouts[][3] = {{7, 7, 3}, {5, 5, 5}, {31, 31, 31}, {31, 63, 31}, {1, 1, 1}};
  for (const auto& top : layouts) {
    const Levels white{top[0], top[1], top[2]};
    for (std::uint32_t v = 0; v < 0xFFFFFF; v += 0x010101 / 3 + 7) {
      EXPECT_NE(NearestLevels(v, top[0], top[1], top[2]), white) << std::hex << v;
    }
    EXPECT_EQ(NearestLevels(0xFFFFFF, top[0], top[1], top[2]), white);
  }
}

}  // namespace
