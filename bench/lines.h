// The lines the pixel benchmarks draw, and the plain loops that bound what
// any platform's pixel call can do. Portable: the Windows benchmark uses them
// too.
#pragma once

#include <cstdint>
#include <span>

#include "platform/win32.h"

namespace bench {

// The client area of the program's 400 x 400 caption window.
inline constexpr int kClientWidth = 394;
inline constexpr int kClientHeight = 375;

// A line's end points.
struct Line {
  int x1, y1, x2, y2;
};

struct LineCase {
  const char* name;
  Line line;
};

// A 400 pixel line cannot lie wholly in the client area and a 4,000 pixel
// one has at most 394 pixels there.
inline constexpr LineCase kLineCases[] = {
    {"1px/inside", {10, 10, 10, 10}},
    {"1px/outside", {-10, 10, -10, 10}},
    {"400px/inside", {0, 0, 399, 374}},              // 394 of 400 inside
    {"400px/mostly_outside", {-300, 187, 99, 187}},  // 100 of 400 inside
    {"4000px/crossing", {-1800, 0, 2199, 374}},      // 394 of 4,000 inside
    {"4000px/outside", {-5000, 100, -1001, 300}},    // none inside
};

inline constexpr COLORREF kLineColour = RGB(0, 144, 49);

std::int64_t PixelCount(const Line& line);
// How many of its pixels fall in the client area.
std::int64_t PixelsInside(const Line& line);

// The line loop of PlotLine, storing straight into a plain XRGB array of the
// client's size with the same clip the port applies: the limit. A copy of the
// loop, not PlotLine itself: PlotLine reaches its pixels only through
// SetPixel, a call into user32/gdi32 or our port that no compiler inlines,
// and a floor with that call in it is PlotThroughCall's. bench_lines_test
// keeps the copy plotting what PlotLine plots.
void PlotIntoArray(std::span<std::uint32_t> pixels, const Line& line, COLORREF colour);

// The same loop making one out-of-line call per pixel that only clips and
// stores: what any pixel call that the compiler cannot inline costs at least.
void PlotThroughCall(std::span<std::uint32_t> pixels, const Line& line, COLORREF colour);

}  // namespace bench
