// Device contexts over the window surface: clipping, colours, fills, handle
// checks, and that the screen only ever gets whole frames.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "platform/port/text_cp932.h"
#include "tests/fresh_process.h"

namespace {

class DeviceContextTest : public FreshProcess {
 protected:
  void SetUp() override {
    FreshProcess::SetUp();
    hwnd_ = OpenShownWindow("dc", DefWindowProcA, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ASSERT_NE(hwnd_, nullptr);
  }

  // The screen equals what was drawn, pixel for pixel.
  static void ExpectScreenMatches(HDC hdc) {
    const auto& screen = virtual_desktop::Screen();
    ASSERT_TRUE(screen.has_value());
    for (int y = 0; y < 375; ++y) {
      for (int x = 0; x < 394; ++x) {
        const std::uint32_t p = screen->at(x, y);
        const COLORREF c = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
        ASSERT_EQ(c, GetPixel(hdc, x, y)) << x << "," << y;
      }
    }
  }

  HWND hwnd_ = nullptr;
};

TEST_F(DeviceContextTest, ClientAreaOfA400By400CaptionWindowIs394By375) {
  EXPECT_EQ(virtual_desktop::ClientSize(), (virtual_desktop::Point{394, 375}));
  HDC hdc = GetDC(hwnd_);
  EXPECT_EQ(SetPixel(hdc, 393, 374, RGB(1, 2, 3)), RGB(1, 2, 3));
  EXPECT_EQ(GetPixel(hdc, 393, 374), RGB(1, 2, 3));
  ReleaseDC(hwnd_, hdc);
}

TEST_F(DeviceContextTest, PixelsOutsideTheClientAreaAreIgnored) {
  HDC hdc = GetDC(hwnd_);
  const struct {
    int x, y;
  } outside[] = {{-1, 0}, {0, -1}, {394, 0}, {0, 375}, {INT_MIN, INT_MIN}, {INT_MAX, 5}};
  for (const auto& p : outside) {
    EXPECT_EQ(SetPixel(hdc, p.x, p.y, RGB(255, 0, 0)), CLR_INVALID) << p.x << "," << p.y;
    EXPECT_EQ(GetPixel(hdc, p.x, p.y), CLR_INVALID);
  }
  ReleaseDC(hwnd_, hdc);
  HDC check = GetDC(hwnd_);
  ExpectScreenMatches(check);
  for (int y = 0; y < 375; ++y) EXPECT_EQ(GetPixel(check, 0, y), RGB(255, 255, 255));
  ReleaseDC(hwnd_, check);
}

TEST_F(DeviceContextTest, BitBltFillsOnlyWhatLiesInTheClientArea) {
  HDC hdc = GetDC(hwnd_);
  EXPECT_TRUE(BitBlt(hdc, -50, -50, 100, 60, nullptr, 0, 0, BLACKNESS));
  EXPECT_EQ(GetPixel(hdc, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(hdc, 49, 9), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(hdc, 50, 9), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(hdc, 49, 10), RGB(255, 255, 255));
  EXPECT_TRUE(BitBlt(hdc, 0, 0, 400, 400, nullptr, 0, 0, WHITENESS));
  EXPECT_EQ(GetPixel(hdc, 0, 0), RGB(255, 255, 255));
  // Huge rectangles neither overflow nor fail.
  EXPECT_TRUE(BitBlt(hdc, INT_MAX - 1, 0, INT_MAX, 10, nullptr, 0, 0, BLACKNESS));
  EXPECT_TRUE(BitBlt(hdc, INT_MIN, INT_MIN, INT_MAX, INT_MAX, nullptr, 0, 0, WHITENESS));
  // A raster operation that needs a source or brush is not ours to fake.
  EXPECT_FALSE(BitBlt(hdc, 0, 0, 10, 10, nullptr, 0, 0, 0x00CC0020));
  ReleaseDC(hwnd_, hdc);
}

TEST_F(DeviceContextTest, ScreenChangesOnlyWhenTheLastDcIsReleased) {
  const int before = virtual_desktop::PresentCount();
  HDC frame = GetDC(hwnd_);
  HDC line = GetDC(hwnd_);
  ASSERT_NE(frame, line);
  BitBlt(frame, 0, 0, 400, 400, nullptr, 0, 0, BLACKNESS);
  SetPixel(line, 5, 5, RGB(255, 0, 0));
  ReleaseDC(hwnd_, line);
  EXPECT_EQ(virtual_desktop::PresentCount(), before);
  EXPECT_EQ(virtual_desktop::Screen()->at(5, 5), port::kWhite);
  ReleaseDC(hwnd_, frame);
  EXPECT_EQ(virtual_desktop::PresentCount(), before + 1);
  HDC check = GetDC(hwnd_);
  ExpectScreenMatches(check);
  ReleaseDC(hwnd_, check);
}

// The clear and the present skip what is known to be white or unchanged;
// over a run of frames the screen must still be exactly what was drawn.
TEST_F(DeviceContextTest, ScreenFollowsEveryFrame) {
  for (int frame = 0; frame < 30; ++frame) {
    HDC hdc = GetDC(hwnd_);
    BitBlt(hdc, 0, 0, 400, 400, nullptr, 0, 0, WHITENESS);
    for (int i = 0; i <= frame * 7; ++i) {
      SetPixel(hdc, (frame * 13 + i) % 394, (i * 3 + frame) % 375, RGB(frame * 8, i % 256, 7));
    }
    if (frame % 3 == 0) TextOutA(hdc, frame * 10, frame * 11, "Drag:ON", 7);
    ReleaseDC(hwnd_, hdc);
    HDC check = GetDC(hwnd_);
    ExpectScreenMatches(check);
    ReleaseDC(hwnd_, check);
    if (HasFatalFailure()) return;
  }
}

// A frame that repeats the one before call for call may be left unpainted;
// one that differs in a single character, in the line's colour only, or by
// ending early must not be. The screen is judged against the same calls
// painted straight onto a surface of its own, frame after frame.
TEST_F(DeviceContextTest, ScreenIsWhatTheCallsDrawWhenFramesRepeat) {
  struct Call {
    enum Kind { Clear, Box, Text, Line, Read } kind;
    int x = 0, y = 0;
    COLORREF colour = 0;  // Clear: RGB(0,0,0) is BLACKNESS, else WHITENESS
    const char* text = "";
  };
  const char* const jp = "\x82\xb1\x82\xea\x82\xcd\x83\x65\x83\x58\x83\x67";  // kore wa tesuto
  const Call white{Call::Clear, 0, 0, RGB(255, 255, 255)};
  const Call black{Call::Clear, 0, 0, RGB(0, 0, 0)};
  const Call status{Call::Text, 10, 10, 0, "Drag:OFF"};
  const Call status_changed{Call::Text, 10, 10, 0, "Drag:OFG"};
  const Call hint{Call::Text, 10, 30, 0, jp};
  const Call red_line{Call::Line, 40, 90, RGB(255, 0, 0)};
  const Call blue_line{Call::Line, 40, 90, RGB(0, 0, 255)};
  const Call green_line{Call::Line, 40, 90, RGB(0, 160, 0)};
  const Call through_texts{Call::Line, 5, 5, RGB(200, 0, 200)};  // down across both lines
  const Call box{Call::Box, 30, 20, RGB(0, 0, 0)};               // half over the status line
  const Call status_moved{Call::Text, 14, 10, 0, "Drag:OFF"};
  // 480 px of 60 different characters, cut off at both edges: one pixel to
  // the left, every glyph shows elsewhere although the clipped area is the same.
  const char* const sixty = "0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijkl";
  const Call wide{Call::Text, -8, 100, 0, sixty};
  const Call wide_left{Call::Text, -9, 100, 0, sixty};
  const std::vector<std::vector<Call>> frames = {
      {white, status, hint},
      {white, status, hint},
      {white, status, hint},
      {white, status_changed, hint},  // one character
      {white, status_changed, hint},
      {white, red_line, status, hint},
      {white, blue_line, status, hint},  // the line's colour only
      {white, blue_line, status, hint},
      {white, status, hint},
      {white, status, hint},
      {white, status},  // ends early: the hint is cleared
      {white, status},
      {status, hint},  // no clear: paints over what is there
      {status, hint},
      {black, status, hint},
      {black, status, hint},
      {white, status, hint},
      {},  // draws nothing
      {white, status, hint},
      // Read mid-frame: the text is not painted yet, whatever the last frame left.
      {white, {Call::Read, 12, 14}, status, hint},
      {white, {Call::Read, 12, 14}, status, {Call::Read, 12, 14}, hint},
      {white, status, {Call::Read, 20, 34}, hint, {Call::Read, 20, 34}},
      // Frames with pixels, as a drag draws them: the texts stay where they were.
      {white, red_line, status, hint},
      {white, green_line, status, hint},
      {white, green_line, status_changed, hint},
      {white, through_texts, status, hint},  // pixels in the texts' rows
      {white, green_line, status, hint},
      {white, through_texts, status},
      {white, green_line, status, hint},
      {white, green_line, status},  // the hint is cleared
      {white, green_line, status, hint},
      {white, status, through_texts, hint},  // pixels over a text after it
      {white, green_line, status, hint},
      {white, box, green_line, status, hint},  // a fill over part of a text
      {white, green_line, box, status, hint},
      {white, green_line, status, hint, box},
      {white, green_line, status, hint},
      {white, green_line, status_moved, hint},  // partly where the status was
      {white, green_line, status, hint},
      {white, {Call::Read, 12, 14}, green_line, {Call::Read, 20, 34}, status, hint},
      {black, green_line, status, hint},
      {white, green_line, status, hint},
      {green_line},  // no clear: the line goes over what is there
      {white, status, hint},
      {red_line},             // pixels alone, after a frame a later one repeats:
      {white, status, hint},  // the repeat must still clear them
      {white, wide},
      {white, wide_left},
      {white, wide_left},
      {white, wide},
  };
  port::Surface drawn(394, 375);
  const auto pixel = [](COLORREF c) {
    return static_cast<std::uint32_t>((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
  };
  for (std::size_t f = 0; f < frames.size(); ++f) {
    HDC hdc = GetDC(hwnd_);
    for (const Call& call : frames[f]) {
      switch (call.kind) {
        case Call::Clear:
          BitBlt(hdc, 0, 0, 400, 400, nullptr, 0, 0, call.colour == 0 ? BLACKNESS : WHITENESS);
          drawn.fill(drawn.bounds(), pixel(call.colour));
          break;
        case Call::Box:
          BitBlt(hdc, call.x, call.y, 100, 10, nullptr, 0, 0, BLACKNESS);
          drawn.fill({call.x, call.y, call.x + 100, call.y + 10}, pixel(call.colour));
          break;
        case Call::Text: {
          const int n = static_cast<int>(std::strlen(call.text));
          TextOutA(hdc, call.x, call.y, call.text, n);
          port::DrawTextCp932(drawn, call.x, call.y, {call.text, static_cast<std::size_t>(n)},
                              port::kBlack, port::kWhite);
          break;
        }
        case Call::Line:
          for (int i = 0; i < 200; ++i) {
            SetPixel(hdc, call.x + i, call.y + i / 3, call.colour);
            drawn.plot(call.x + i, call.y + i / 3, pixel(call.colour));
          }
          break;
        case Call::Read:
          EXPECT_EQ(pixel(GetPixel(hdc, call.x, call.y)), drawn.at(call.x, call.y))
              << "frame " << f;
          break;
      }
    }
    ReleaseDC(hwnd_, hdc);
    const auto& screen = virtual_desktop::Screen();
    ASSERT_TRUE(screen.has_value());
    for (int y = 0; y < 375; ++y) {
      for (int x = 0; x < 394; ++x) {
        ASSERT_EQ(screen->at(x, y), drawn.at(x, y)) << "frame " << f << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(DeviceContextTest, ForeignOrReleasedHandlesAreRefused) {
  HDC hdc = GetDC(hwnd_);
  ReleaseDC(hwnd_, hdc);
  int not_a_dc = 0;
  HDC bad[] = {nullptr, hdc, reinterpret_cast<HDC>(&not_a_dc)};
  for (HDC h : bad) {
    EXPECT_EQ(SetPixel(h, 1, 1, 0), CLR_INVALID);
    EXPECT_FALSE(BitBlt(h, 0, 0, 10, 10, nullptr, 0, 0, WHITENESS));
    EXPECT_FALSE(TextOutA(h, 0, 0, "a", 1));
  }
  // Releasing what a failed GetDC gave is no mismatch; anything else is.
  EXPECT_EQ(ReleaseDC(hwnd_, nullptr), 0);
  for (HDC h : {bad[1], bad[2]}) {
#ifdef SKIVORA_DC_CHECKS
    EXPECT_DEATH(ReleaseDC(hwnd_, h), "without a matching GetDC");
#else
    EXPECT_EQ(ReleaseDC(hwnd_, h), 0);
#endif
  }
  // A DC of a window that is gone is dead too.
  HDC orphan = GetDC(hwnd_);
  DestroyWindow(hwnd_);
  EXPECT_EQ(SetPixel(orphan, 1, 1, 0), CLR_INVALID);
  EXPECT_EQ(GetDC(hwnd_), nullptr);
}

TEST_F(DeviceContextTest, FirstPaintErasesWithTheClassBrush) {
  // The class was registered with the white stock brush; paint once black.
  Restart({});
  ASSERT_NE(
      OpenShownWindow("dark", DefWindowProcA, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))),
      nullptr);
  EXPECT_EQ(virtual_desktop::Screen()->at(200, 200), port::kBlack);
}

}  // namespace
