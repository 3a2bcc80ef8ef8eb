// Whole-number scaling for HiDPI screens: each pixel of the program's client
// area is shown as an N x N square, so a pixel picture stays crisp, and the
// pointer's device coordinates are divided by N on the way back.
#pragma once

#include <optional>
#include <string_view>

namespace port::desktop {

// Larger would not fit the window on any screen made today.
constexpr int kMaxScale = 8;

// A whole number from 1 to kMaxScale, as SKIVORA_SCALE and GDK_SCALE hold it;
// nothing for anything else.
std::optional<int> ParseScale(std::string_view text);

// The scale an X11 desktop asks for in its resources (Xft.dpi, as xrdb loads
// it into RESOURCE_MANAGER, matched as X resources are, so Xft*dpi and *dpi
// count too): ScaleFromDpi of its value; nothing when it is not set or is
// not a finite positive number.
std::optional<int> ScaleFromXResources(std::string_view resources);

// A dpi rounded down to a whole multiple of 96, from 1 to kMaxScale.
std::optional<int> ScaleFromDpi(std::string_view text);

// What the X11 desktop asks for: GDK_SCALE, then Xft.dpi, else 1. Either
// pointer may be null (not set).
int DesktopScale(const char* gdk_scale, const char* x_resources);

// value / n rounded towards minus infinity, so that the device pixels just
// left of or above the window map to -1, not to 0.
constexpr int FloorDiv(int value, int n) {
  const int q = value / n;
  return (value % n != 0 && value < 0) ? q - 1 : q;
}

}  // namespace port::desktop
