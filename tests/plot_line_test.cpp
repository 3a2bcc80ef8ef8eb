// PlotLine against the closed form of a line (tests/support/closed_form.h).
#include "raster/plot_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fresh_process.h"
#include "tests/support/closed_form.h"
#include "tests/support/named_lines.h"

namespace {

struct Pixel {
  int x;
  int y;
  friend bool operator==(const Pixel&, const Pixel&) = default;
  friend void PrintTo(const Pixel& p, std::ostream* os) { *os << "(" << p.x << "," << p.y << ")"; }
};

std::vector<Pixel> ClosedForm(int x1, int y1, int x2, int y2) {
  const closed_form::Line line(x1, y1, x2, y2);
  std::vector<Pixel> pixels;
  for (std::int64_t k = 0; k <= line.Length(); ++k) {
    const closed_form::Pixel p = line.At(k);
    pixels.push_back({static_cast<int>(p.x), static_cast<int>(p.y)});
  }
  return pixels;
}

class PlotLineTest : public FreshProcess {
 protected:
  void SetUp() override {
    FreshProcess::SetUp();
    hwnd_ = OpenShownWindow("plot", DefWindowProcA);
    ASSERT_NE(hwnd_, nullptr);
  }

  // The pixels PlotLine asked for, in call order, after checking that they
  // were bracketed by its own GetDC and ReleaseDC and all had `colour`.
  std::vector<Pixel> Plot(int x1, int y1, int x2, int y2, COLORREF colour = 0x123456) {
    virtual_desktop::ClearTrace();
    PlotLine(hwnd_, x1, y1, x2, y2, colour);
    const auto& trace = virtual_desktop::Trace();
    std::vector<Pixel> pixels;
    if (trace.size() < 2 || trace.front().name != "GetDC" || trace.back().name != "ReleaseDC") {
      ADD_FAILURE() << "not bracketed by GetDC/ReleaseDC";
      return pixels;
    }
    for (std::size_t i = 1; i + 1 < trace.size(); ++i) {
      const port::TracedCall& call = trace[i];
      if (call.name != "SetPixel" || call.args().size() != 3 || call.args()[2] != colour) {
        ADD_FAILURE() << "unexpected call " << call.Text();
        return pixels;
      }
      pixels.push_back({static_cast<int>(call.args()[0]), static_cast<int>(call.args()[1])});
    }
    return pixels;
  }

  HWND hwnd_ = nullptr;
};

TEST_F(PlotLineTest, NamedLines) {
  for (const named_lines::NamedLine& line : named_lines::kNamedLines) {
    SCOPED_TRACE(line.name);
    std::vector<Pixel> expected;
    for (const named_lines::Pixel& p : line.pixels) expected.push_back({p.x, p.y});
    EXPECT_THAT(Plot(line.x1, line.y1, line.x2, line.y2), ::testing::ElementsAreArray(expected));
  }
}

// Every line between two points of a 17 x 17 grid, both directions.
TEST_F(PlotLineTest, EveryLineOfAGridMatchesTheClosedForm) {
  constexpr int kGrid = 17;
  int mismatches = 0;
  for (int a = 0; a < kGrid * kGrid && mismatches < 5; ++a) {
    for (int b = 0; b < kGrid * kGrid; ++b) {
      const int x1 = a % kGrid - 8;
      const int y1 = a / kGrid - 8;
      const int x2 = b % kGrid - 8;
      const int y2 = b / kGrid - 8;
      const auto expected = ClosedForm(x1, y1, x2, y2);
      if (Plot(x1, y1, x2, y2) != expected) {
        ++mismatches;
        ADD_FAILURE() << "(" << x1 << "," << y1 << ") to (" << x2 << "," << y2 << ")";
      }
    }
  }
}

// Near the ends of the int range a 32-bit delta, error sum or step past the
// last pixel would overflow; the sanitizer build turns that into a failure.
TEST_F(PlotLineTest, LinesAtTheLimitsOfInt) {
  const struct {
    int x1, y1, x2, y2;
  } lines[] = {
      {INT_MAX - 5, 0, INT_MAX, 2},
      {INT_MIN + 5, 0, INT_MIN, -2},
      {0, INT_MAX - 6, 1, INT_MAX},
      {3, INT_MIN + 6, 0, INT_MIN},
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
      {INT_MIN, INT_MIN, INT_MIN, INT_MIN},
      {INT_MAX - 3, INT_MIN, INT_MAX, INT_MIN + 3},
      {INT_MIN + 4, INT_MAX - 9, INT_MIN, INT_MAX},
  };
  for (const auto& l : lines) {
    SCOPED_TRACE(::testing::Message()
                 << "(" << l.x1 << "," << l.y1 << ") to (" << l.x2 << "," << l.y2 << ")");
    EXPECT_EQ(Plot(l.x1, l.y1, l.x2, l.y2), ClosedForm(l.x1, l.y1, l.x2, l.y2));
  }
}

// No clipping of its own: a line far outside the window still makes one call
// per pixel, and the pixels inside reach the window.
TEST_F(PlotLineTest, LineMostlyOutsideTheWindowStillCallsForEveryPixel) {
  const auto pixels = Plot(-1000, 10, 1000, 10, RGB(255, 0, 0));
  EXPECT_EQ(pixels.size(), 2001u);
  HDC hdc = GetDC(hwnd_);
  EXPECT_EQ(GetPixel(hdc, 0, 10), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(hdc, 393, 10), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(hdc, 0, 11), RGB(255, 255, 255));
  ReleaseDC(hwnd_, hdc);
}

}  // namespace
