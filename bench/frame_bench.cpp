// One whole frame on the virtual host, beside its limit: a memset of the
// surface plus the same line stored straight into a plain array. The limit
// repeats the frame's work on purpose, without our port; the frames timed
// are the program's own.
//
// frame/calls/* runs the program's own frame loop, one frame per iteration:
// the desktop moves the cursor on at each pause and ends the loop when the
// benchmark has enough. frame/win_main/* runs WinMain over a second of
// virtual time (100 frames) per iteration, start-up included.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "app/line_colour.h"
#include "bench/lines.h"
#include "input/drag_state.h"
#include "platform/virtual/virtual_desktop.h"

namespace {

// A drag held at the right edge while the cursor sweeps up and down the left
// one, beyond it: every line has 400 pixels, 394 of them in the client area,
// and lies somewhere else in each frame, as when the mouse moves.
constexpr virtual_desktop::Point kAnchor{393, 187};
constexpr int kCursorX = -6;
constexpr int kSweepStep = 7;
int SweepY(std::int64_t frame) {
  return static_cast<int>((frame * kSweepStep) % bench::kClientHeight);
}
constexpr virtual_desktop::Point kClientOrigin{100, 120};  // the desktop's default
constexpr std::uint32_t kFrameMs = 10;                     // the program's pause

// A fresh process on an untraced desktop, with the left button held at the
// anchor for a drag.
void FreshProgram(std::uint32_t time_limit_ms, bool drag) {
  virtual_desktop::Reset({.time_limit_ms = time_limit_ms, .trace = false});
  startX = startY = 0;
  dragging = 0;
  lineColourState = 1;
  if (drag) {
    virtual_desktop::MoveCursorInClient(0, kAnchor);
    virtual_desktop::PressLeft(0);
  }
}

void PerFrame(benchmark::State& state, std::int64_t frames) {
  state.counters["per_frame"] = benchmark::Counter(
      static_cast<double>(frames),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void FrameCalls(benchmark::State& state, bool drag) {
  FreshProgram(std::numeric_limits<std::uint32_t>::max() - 2 * kFrameMs, drag);
  std::int64_t frame = 0;
  // At each pause: one more frame, or the end of the loop.
  std::function<void()> pause = [&] {
    if (!state.KeepRunning()) {
      PostQuitMessage(0);
      return;
    }
    virtual_desktop::PlaceCursor({kClientOrigin.x + kCursorX, kClientOrigin.y + SweepY(frame++)});
    virtual_desktop::Call(virtual_desktop::Now() + kFrameMs, pause);
  };
  virtual_desktop::Call(kFrameMs, pause);
  virtual_desktop::RunProgram();
  PerFrame(state, 1);
}

void Limit(benchmark::State& state, bool drag) {
  std::vector<std::uint32_t> pixels(std::size_t{bench::kClientWidth} * bench::kClientHeight);
  std::int64_t frame = 0;
  for (auto _ : state) {
    std::memset(pixels.data(), 0xFF, pixels.size() * sizeof pixels[0]);
    if (drag) {
      bench::PlotIntoArray(pixels, {kAnchor.x, kAnchor.y, kCursorX, SweepY(frame++)},
                           NextLineColour());
    }
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  PerFrame(state, 1);
}

// The program itself: WinMain from start-up to the end of one virtual second.
void ProgramSecond(benchmark::State& state, bool drag) {
  constexpr std::uint32_t kRunMs = 1000;
  std::int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FreshProgram(kRunMs, drag);
    if (drag) {
      for (std::uint32_t t = 10, i = 0; t <= kRunMs; t += 10, ++i) {
        virtual_desktop::MoveCursorInClient(t, {kCursorX, SweepY(i)});
      }
    }
    state.ResumeTiming();
    virtual_desktop::RunProgram();
    // One present per frame after the first paint.
    frames = virtual_desktop::PresentCount() - 1;
  }
  state.counters["frames"] = static_cast<double>(frames);
  PerFrame(state, frames);
}

BENCHMARK_CAPTURE(FrameCalls, idle, false)->Name("frame/calls/idle");
BENCHMARK_CAPTURE(FrameCalls, drag, true)->Name("frame/calls/drag");
BENCHMARK_CAPTURE(Limit, idle, false)->Name("frame/limit/idle");
BENCHMARK_CAPTURE(Limit, drag, true)->Name("frame/limit/drag");
BENCHMARK_CAPTURE(ProgramSecond, idle, false)->Name("frame/win_main/idle");
BENCHMARK_CAPTURE(ProgramSecond, drag, true)->Name("frame/win_main/drag");

}  // namespace

BENCHMARK_MAIN();
