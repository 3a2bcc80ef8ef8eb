// Device contexts over the window surface: clipping, colours, fills, handle
// checks, and that the screen only ever gets whole frames.
#include <gtest/gtest.h>

#include <climits>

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
