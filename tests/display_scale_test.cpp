#include "platform/desktop/display_scale.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using port::desktop::DesktopScale;
using port::desktop::FloorDiv;
using port::desktop::ParseScale;
using port::desktop::ScaleFromXResources;

TEST(DisplayScale, ParseScaleTakesOnlyWholeNumbersInRange) {
  const struct {
    const char* text = nullptr;
    std::optional<int> expected;
  } cases[] = {
      {"1", 1},
      {"2", 2},
      {" 3\t", 3},
      {"8", 8},
      {"0", std::nullopt},
      {"9", std::nullopt},
      {"-2", std::nullopt},
      {"1.5", std::nullopt},
      {"2x", std::nullopt},
      {"", std::nullopt},
      {"two", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseScale(c.text), c.expected) << "'" << c.text << "'";
}

TEST(DisplayScale, XftDpiRoundsDownToWholeMultiplesOf96) {
  const struct {
    const char* resources = nullptr;
    std::optional<int> expected;
  } cases[] = {
      {"Xft.dpi:\t96\n", 1},
      {"Xft.dpi:\t191\n", 1},
      {"Xft.dpi:\t192\n", 2},
      {"Xft.dpi:\t287.9\n", 2},
      {"Xft.dpi:\t288\n", 3},
      {"Xft.dpi:\t72\n", 1},  // below 96: never smaller than the program's own size
      {"Xft.dpi:\t10000\n", 8},
      // Among other resources, with and without a final newline.
      {"Xcursor.size:\t48\nXft.antialias:\t1\nXft.dpi:\t192", 2},
      {"Xcursor.size:\t48\n", std::nullopt},
      {"", std::nullopt},
      // A resource whose name merely ends like it is another resource.
      {"MyXft.dpi:\t192\n", std::nullopt},
      {"Xft.dpi:\tlarge\n", std::nullopt},
      // Matched as X resources are: a loose binding or a wildcard names it
      // too, and the most specific one wins.
      {"Xft*dpi:\t192\n", 2},
      {"*dpi:\t288\n", 3},
      {"*dpi:\t288\nXft.dpi:\t192\n", 2},
      {"Xft.dpi:\t192\n*dpi:\t288\n", 2},
      // No screen's resolution: not a finite positive number.
      {"Xft.dpi:\tinf\n", std::nullopt},
      {"Xft.dpi:\tnan\n", std::nullopt},
      {"Xft.dpi:\t0\n", std::nullopt},
      {"Xft.dpi:\t-192\n", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ScaleFromXResources(c.resources), c.expected) << "'" << c.resources << "'";
}

TEST(DisplayScale, GdkScaleComesBeforeXftDpi) {
  EXPECT_EQ(DesktopScale("3", "Xft.dpi:\t192\n"), 3);
  EXPECT_EQ(DesktopScale(nullptr, "Xft.dpi:\t192\n"), 2);
  // Not a whole number: the next setting decides.
  EXPECT_EQ(DesktopScale("1.5", "Xft.dpi:\t192\n"), 2);
  EXPECT_EQ(DesktopScale(nullptr, nullptr), 1);
  EXPECT_EQ(DesktopScale(nullptr, "Xcursor.size:\t48\n"), 1);
}

TEST(DisplayScale, FloorDivRoundsTowardsMinusInfinity) {
  const struct {
    int value, n, expected;
  } cases[] = {
      {0, 2, 0},   {1, 2, 0},   {2, 2, 1},   {787, 2, 393}, {-1, 2, -1}, {-2, 2, -1},
      {-3, 2, -2}, {-1, 3, -1}, {-3, 3, -1}, {-4, 3, -2},   {5, 1, 5},   {-5, 1, -5},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FloorDiv(c.value, c.n), c.expected) << c.value << " / " << c.n;
}

}  // namespace
