// The benchmarks' copy of PlotLine's loop (bench/lines.cpp) still plots what
// PlotLine plots, so that its floor stays the floor of that loop.
#include "bench/lines.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "platform/virtual/virtual_desktop.h"
#include "raster/plot_line.h"
#include "tests/support/shown_window.h"

namespace {

// The benchmarks' lines, and lines whose error sum meets its bound exactly
// (deltas with a common factor), in all four directions and both octants.
std::vector<bench::LineCase> Cases() {
  std::vector<bench::LineCase> cases(std::begin(bench::kLineCases), std::end(bench::kLineCases));
  cases.insert(cases.end(), {{"diagonal", {0, 0, 374, 374}},
                             {"shallow 2:1", {10, 20, 210, 120}},
                             {"steep 1:3 up", {5, 300, 105, 0}},
                             {"back and up", {390, 370, 0, 0}},
                             {"steep back", {200, 10, 140, 370}}});
  return cases;
}

TEST(BenchLines, TheCopiedLoopPlotsWhatPlotLinePlots) {
  constexpr std::uint32_t kWhite = 0x00FFFFFF;
  for (const bench::LineCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    virtual_desktop::Reset({.trace = false});
    HWND hwnd =
        OpenShownWindow("lines", DefWindowProcA, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ASSERT_NE(hwnd, nullptr);
    PlotLine(hwnd, c.line.x1, c.line.y1, c.line.x2, c.line.y2, bench::kLineColour);
    const port::Surface* surface = virtual_desktop::WindowSurface();
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(surface->width(), bench::kClientWidth);
    ASSERT_EQ(surface->height(), bench::kClientHeight);

    std::vector<std::uint32_t> copy(std::size_t{bench::kClientWidth} * bench::kClientHeight,
                                    kWhite);
    bench::PlotIntoArray(copy, c.line, bench::kLineColour);
    std::int64_t inside = 0;
    for (int y = 0; y < bench::kClientHeight; ++y) {
      for (int x = 0; x < bench::kClientWidth; ++x) {
        const std::uint32_t ours =
            copy[static_cast<std::size_t>(y) * bench::kClientWidth + static_cast<std::size_t>(x)];
        inside += ours != kWhite ? 1 : 0;
        ASSERT_EQ(surface->at(x, y) & 0xFFFFFFu, ours) << "at (" << x << "," << y << ")";
      }
    }
    EXPECT_EQ(inside, bench::PixelsInside(c.line));
  }
}

}  // namespace
