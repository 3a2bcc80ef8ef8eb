// The benchmarks' copy of PlotLine's loop (bench/lines.cpp) still plots what
// PlotLine plots, so that its floor stays the floor of that loop.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bench/lines.h"
#include "platform/virtual/virtual_desktop.h"
#include "raster/plot_line.h"
#include "tests/support/shown_window.h"

namespace {

TEST(BenchLines, TheCopiedLoopPlotsWhatPlotLinePlots) {
  constexpr std::uint32_t kWhite = 0x00FFFFFF;
  for (const bench::LineCase& c : bench::kLineCases) {
    SCOPED_TRACE(c.name);
    virtual_desktop::Reset({.trace = false});
    HWND hwnd = OpenShownWindow("lines", DefWindowProcA,
                                static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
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
        const std::uint32_t ours = copy[static_cast<std::size_t>(y) * bench::kClientWidth +
                                        static_cast<std::size_t>(x)];
        inside += ours != kWhite ? 1 : 0;
        ASSERT_EQ(surface->at(x, y) & 0xFFFFFFu, ours) << "at (" << x << "," << y << ")";
      }
    }
    EXPECT_EQ(inside, bench::PixelsInside(c.line));
  }
}

}  // namespace
