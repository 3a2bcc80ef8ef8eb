// PlotLine on a real window: what it draws is read back from the window's own
// device context, so the test checks the rasteriser and the real GDI clipping
// to the client area together.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/win32.h"
#include "raster/plot_line.h"
#include "tests/support/closed_form.h"
#include "tests/support/named_lines.h"
#include "tests/windows/check.h"
#include "tests/windows/test_window.h"

namespace {

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kLine = RGB(0, 144, 49);  // the first line colour of a fresh process

struct Point {
  int x;
  int y;
};

// The closed form's pixels of the line, in order (tests/support/closed_form.h).
std::vector<Point> ClosedFormLine(int x1, int y1, int x2, int y2) {
  const closed_form::Line line(x1, y1, x2, y2);
  std::vector<Point> points;
  for (std::int64_t k = 0; k <= line.Length(); ++k) {
    const closed_form::Pixel p = line.At(k);
    points.push_back({static_cast<int>(p.x), static_cast<int>(p.y)});
  }
  return points;
}

// The shared window and read-back buffer of every case in this file.
struct Canvas {
  TestWindow window{"Skivora PlotLine test", DefWindowProcA};
  ClientSnapshot snapshot{window.width(), window.height()};
  std::vector<char> expected;

  void Clear() {
    HDC hdc = GetDC(window.hwnd());
    BitBlt(hdc, 0, 0, window.width(), window.height(), nullptr, 0, 0, WHITENESS);
    ReleaseDC(window.hwnd(), hdc);
  }
};

Canvas& TheCanvas() {
  static Canvas canvas;
  return canvas;
}

// Draws the line on a white client area and compares every client pixel:
// the expected points that fall inside it in the line colour, all else white.
void ExpectLine(Check& check, const char* label, int x1, int y1, int x2, int y2,
                const std::vector<Point>& points) {
  Canvas& canvas = TheCanvas();
  const int width = canvas.window.width();
  const int height = canvas.window.height();
  canvas.expected.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  auto index = [width](int x, int y) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x);
  };
  for (const Point& p : points) {
    if (p.x >= 0 && p.x < width && p.y >= 0 && p.y < height) canvas.expected[index(p.x, p.y)] = 1;
  }

  canvas.Clear();
  PlotLine(canvas.window.hwnd(), x1, y1, x2, y2, kLine);
  canvas.snapshot.Take(canvas.window.hwnd());

  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const COLORREF want = canvas.expected[index(x, y)] ? kLine : kWhite;
      const COLORREF got = canvas.snapshot.At(x, y);
      if (got != want) {
        check.Fail(Str(label, " (", x1, ", ", y1, ") to (", x2, ", ", y2, "): pixel (", x, ", ", y,
                       ") is 0x", std::hex, got, ", expected 0x", want, std::dec));
      }
    }
  }
}

// The named lines (tests/support/named_lines.h). Where they are given, the
// lines with negative points are cut at the client edge; moved into the
// middle they show whole.
SKIVORA_CASE(NamedLinesAsGivenAndMovedIntoView) {
  for (const named_lines::NamedLine& line : named_lines::kNamedLines) {
    for (const int offset : {0, 150}) {
      std::vector<Point> pixels;
      for (const named_lines::Pixel& p : line.pixels)
        pixels.push_back({p.x + offset, p.y + offset});
      ExpectLine(check, line.name, line.x1 + offset, line.y1 + offset, line.x2 + offset,
                 line.y2 + offset, pixels);
    }
  }
}

// GetPixel on the window's own DC sees what the read-back copy sees.
SKIVORA_CASE(WindowDcShowsThePlottedPixels) {
  Canvas& canvas = TheCanvas();
  canvas.Clear();
  PlotLine(canvas.window.hwnd(), 150, 150, 160, 153, kLine);
  HDC hdc = GetDC(canvas.window.hwnd());
  for (const Point& p : ClosedFormLine(150, 150, 160, 153)) {
    const COLORREF got = GetPixel(hdc, p.x, p.y);
    if (got != kLine) check.Fail(Str("GetPixel(", p.x, ", ", p.y, ") is 0x", std::hex, got));
  }
  if (GetPixel(hdc, 151, 151) != kWhite) check.Fail("GetPixel(151, 151) is not white");
  ReleaseDC(canvas.window.hwnd(), hdc);
}

// Lines that run across the client edges or far beyond them: only the part
// inside the client area shows, exactly where the whole line would put it.
SKIVORA_CASE(LinesAcrossTheClientEdges) {
  Canvas& canvas = TheCanvas();
  const int w = canvas.window.width();
  const int h = canvas.window.height();
  const struct {
    const char* name;
    int x1, y1, x2, y2;
  } lines[] = {
      {"through, left to right", -50, 100, w + 50, 120},
      {"out at the right and bottom", w - 10, h - 20, w + 40, h + 60},
      {"in at the top-left corner", -30, -40, 25, 30},
      {"far ends", -5000, -3000, 5000, 3000},
      {"far ends, steep", 300, -20000, 10, 20000},
      {"the last column", w - 1, 0, w - 1, h - 1},
      {"the last row", 0, h - 1, w - 1, h - 1},
      {"just beyond the last column", w, 0, w, h - 1},
      {"just beyond the last row", 0, h, w - 1, h},
      {"above the client area", -100, -5, 500, -1},
  };
  for (const auto& line : lines) {
    ExpectLine(check, line.name, line.x1, line.y1, line.x2, line.y2,
               ClosedFormLine(line.x1, line.y1, line.x2, line.y2));
  }
}

// Every line between two points of a small grid: all slopes of short lines,
// where an off-by-one in the error term shows.
SKIVORA_CASE(EveryLineOfASmallGrid) {
  std::vector<Point> grid;
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 6; ++j) grid.push_back({150 + 5 * i, 150 + 7 * j});
  }
  for (const Point& a : grid) {
    for (const Point& b : grid) {
      ExpectLine(check, "grid", a.x, a.y, b.x, b.y, ClosedFormLine(a.x, a.y, b.x, b.y));
    }
  }
}

// Every line between points on and around the client edges.
SKIVORA_CASE(EveryLineBetweenPointsAroundTheEdges) {
  Canvas& canvas = TheCanvas();
  const int w = canvas.window.width();
  const int h = canvas.window.height();
  std::vector<Point> grid;
  for (const int x : {-7, -1, 0, 3, w / 2, w - 2, w - 1, w, w + 5}) {
    for (const int y : {-6, -1, 0, 2, h / 3, h - 1, h, h + 4}) grid.push_back({x, y});
  }
  for (const Point& a : grid) {
    for (const Point& b : grid) {
      ExpectLine(check, "edge grid", a.x, a.y, b.x, b.y, ClosedFormLine(a.x, a.y, b.x, b.y));
    }
  }
}

}  // namespace
