// PlotLine through the port's whole call path (GetDC, one SetPixel per pixel,
// ReleaseDC), beside the same loop storing straight into a plain array and
// the same loop making one bare out-of-line call per pixel.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/lines.h"
#include "platform/virtual/virtual_desktop.h"
#include "raster/plot_line.h"
#include "tests/support/shown_window.h"

namespace {

void Count(benchmark::State& state, const bench::Line& line) {
  const auto pixels = bench::PixelCount(line);
  state.SetItemsProcessed(state.iterations() * pixels);
  state.counters["pixels"] = static_cast<double>(pixels);
  state.counters["inside"] = static_cast<double>(bench::PixelsInside(line));
  // Seconds per pixel; the report shows it in ns.
  state.counters["per_pixel"] = benchmark::Counter(
      static_cast<double>(pixels),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void PortPlotLine(benchmark::State& state, bench::Line line) {
  // Untraced: what is timed is the call, not a test's record of it.
  virtual_desktop::Reset({.trace = false});
  HWND hwnd = OpenShownWindow("Skivora bench", DefWindowProcA,
                              static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // The frame holds its own DC while PlotLine runs, so PlotLine's ReleaseDC
  // does not present: the same as in the program.
  HDC frame = GetDC(hwnd);
  for (auto _ : state) {
    benchmark::DoNotOptimize(line);
    PlotLine(hwnd, line.x1, line.y1, line.x2, line.y2, bench::kLineColour);
  }
  ReleaseDC(hwnd, frame);
  Count(state, line);
}

void PlainArray(benchmark::State& state, bench::Line line) {
  std::vector<std::uint32_t> pixels(std::size_t{bench::kClientWidth} * bench::kClientHeight,
                                    0x00FFFFFF);
  for (auto _ : state) {
    benchmark::DoNotOptimize(line);
    bench::PlotIntoArray(pixels, line, bench::kLineColour);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  Count(state, line);
}

void CallPerPixel(benchmark::State& state, bench::Line line) {
  std::vector<std::uint32_t> pixels(std::size_t{bench::kClientWidth} * bench::kClientHeight,
                                    0x00FFFFFF);
  for (auto _ : state) {
    benchmark::DoNotOptimize(line);
    bench::PlotThroughCall(pixels, line, bench::kLineColour);
    benchmark::ClobberMemory();
  }
  Count(state, line);
}

const bool kRegistered = [] {
  for (const bench::LineCase& c : bench::kLineCases) {
    benchmark::RegisterBenchmark((std::string("plot_line/port/") + c.name).c_str(), PortPlotLine,
                                 c.line);
    benchmark::RegisterBenchmark((std::string("plot_line/plain_array/") + c.name).c_str(),
                                 PlainArray, c.line);
    benchmark::RegisterBenchmark((std::string("plot_line/call_per_pixel/") + c.name).c_str(),
                                 CallPerPixel, c.line);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
