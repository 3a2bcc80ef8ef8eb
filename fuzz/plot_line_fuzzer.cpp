// PlotLine with endpoints anywhere in the 32-bit range against the closed
// form of a line (tests/support/closed_form.h). Every SetPixel call is
// checked in order (also those outside the window), and the window's pixels
// afterwards must be exactly the line's pixels that fall inside it.
//
// One input must stay fast, and PlotLine makes one call per pixel, so the
// second endpoint is the first plus a delta of at most 4096 on each axis,
// saturated at the ends of the 32-bit range.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/port/trace.h"
#include "platform/virtual/virtual_desktop.h"
#include "platform/win32.h"
#include "raster/plot_line.h"
#include "tests/support/closed_form.h"

namespace {

constexpr int kMaxDelta = 4096;

// The calls PlotLine made, checked in order.
[[noreturn]] void Broken(const char* what, const port::TracedCall* call = nullptr) {
  std::fprintf(stderr, "broken: %s %s\n", what, call != nullptr ? call->Text().c_str() : "");
  __builtin_trap();
}

void CheckCalls(const closed_form::Line& line, COLORREF colour) {
  std::int64_t pixels = 0;
  int get_dcs = 0;
  int release_dcs = 0;
  for (const port::TracedCall& call : virtual_desktop::Trace()) {
    if (call.name == "GetDC") {
      if (get_dcs++ != 0 || pixels != 0) Broken("one GetDC, before any pixel");
      continue;
    }
    if (call.name == "ReleaseDC") {
      if (release_dcs++ != 0) Broken("one ReleaseDC");
      continue;
    }
    if (call.name != "SetPixel" || call.args().size() != 3) Broken("unexpected call", &call);
    if (get_dcs != 1 || release_dcs != 0) Broken("pixel outside GetDC/ReleaseDC", &call);
    if (pixels > line.Length()) Broken("more than max(|dx|,|dy|)+1 pixels", &call);
    const closed_form::Pixel p = line.At(pixels);
    if (call.args()[0] != p.x || call.args()[1] != p.y) Broken("pixel off the closed form", &call);
    if (call.args()[2] != colour) Broken("pixel in another colour", &call);
    ++pixels;
  }
  if (pixels != line.Length() + 1) Broken("fewer than max(|dx|,|dy|)+1 pixels");
  if (release_dcs != 1) Broken("the DC is released");
}

HWND TheWindow() {
  static HWND hwnd = [] {
    virtual_desktop::Reset();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "plot";
    RegisterClassA(&wc);
    // The program's own window: a 394 x 375 client area.
    return CreateWindowExA(0, "plot", "plot", WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT, CW_USEDEFAULT,
                           400, 400, nullptr, nullptr, nullptr, nullptr);
  }();
  return hwnd;
}

int Saturated(std::int64_t v) {
  return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  HWND hwnd = TheWindow();
  if (hwnd == nullptr) Broken("no window");

  // Anywhere, or near the window so that lines cross it often.
  int x1 = 0;
  int y1 = 0;
  if (in.ConsumeBool()) {
    x1 = in.ConsumeIntegral<int>();
    y1 = in.ConsumeIntegral<int>();
  } else {
    x1 = in.ConsumeIntegralInRange(-kMaxDelta - 10, 394 + kMaxDelta + 10);
    y1 = in.ConsumeIntegralInRange(-kMaxDelta - 10, 375 + kMaxDelta + 10);
  }
  const int x2 = Saturated(std::int64_t{x1} + in.ConsumeIntegralInRange(-kMaxDelta, kMaxDelta));
  const int y2 = Saturated(std::int64_t{y1} + in.ConsumeIntegralInRange(-kMaxDelta, kMaxDelta));
  // Any colour but white, which would not show on the cleared window.
  COLORREF colour = in.ConsumeIntegral<COLORREF>() & 0x00FFFFFFu;
  if (colour == 0x00FFFFFFu) colour = 0;

  HDC clear = GetDC(hwnd);
  BitBlt(clear, 0, 0, 400, 400, nullptr, 0, 0, WHITENESS);
  ReleaseDC(hwnd, clear);

  const closed_form::Line line(x1, y1, x2, y2);
  virtual_desktop::ClearTrace();
  PlotLine(hwnd, x1, y1, x2, y2, colour);
  CheckCalls(line, colour);
  if (virtual_desktop::OutstandingDCs() != 0) Broken("no DC is left out");

  // The window holds the line's visible pixels and nothing else.
  const port::Surface& surface = *virtual_desktop::WindowSurface();
  const int width = surface.width();
  const int height = surface.height();
  static std::vector<std::uint32_t> expected;
  expected.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), port::kWhite);
  const std::uint32_t pixel =
      ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
  for (std::int64_t k = 0; k <= line.Length(); ++k) {
    const closed_form::Pixel p = line.At(k);
    if (p.x >= 0 && p.x < width && p.y >= 0 && p.y < height) {
      expected[static_cast<std::size_t>(p.y * width + p.x)] = pixel;
    }
  }
  if (!std::ranges::equal(surface.pixels(), expected)) Broken("window pixels differ from the line");
  return 0;
}
