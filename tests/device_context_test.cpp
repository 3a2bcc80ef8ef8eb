// Device contexts over the window surface: clipping, colours, fills, handle
// checks, and that the screen only ever gets whole frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/port/text_cp932.h"
#include "tests/fresh_process.h"

namespace {

constexpr int kWidth = 394;
constexpr int kHeight = 375;

// What a frame's calls should leave on screen, painted by hand into a plain
// array: none of the port's drawing code, only the font's generated tables.
class Picture {
 public:
  [[nodiscard]] std::uint32_t at(int x, int y) const { return pixels_[Index(x, y)]; }
  void plot(int x, int y, std::uint32_t xrgb) {
    if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) pixels_[Index(x, y)] = xrgb;
  }
  void fill(const port::Rect& area, std::uint32_t xrgb) {
    for (int y = area.top; y < area.bottom; ++y) {
      for (int x = area.left; x < area.right; ++x) plot(x, y, xrgb);
    }
  }
  // Black on white, one cell per character: a lead byte with a trail byte
  // is one 16 px cell, any other byte one 8 px cell.
  void text(int x, int y, const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    while (*b != 0) {
      const bool lead = (*b >= 0x81 && *b <= 0x9F) || (*b >= 0xE0 && *b <= 0xFC);
      const bool trail = (b[1] >= 0x40 && b[1] <= 0x7E) || (b[1] >= 0x80 && b[1] <= 0xFC);
      const bool wide = lead && trail;
      const unsigned key = wide ? static_cast<unsigned>(b[0] << 8 | b[1]) : b[0];
      const int cell = wide ? 16 : 8;
      const auto rows = GlyphRows(key, cell);
      for (int r = 0; r < 16; ++r) {
        for (int c = 0; c < cell; ++c) {
          const bool ink = (rows[static_cast<std::size_t>(r)] >> (15 - c) & 1) != 0;
          plot(x + c, y + r, ink ? port::kBlack : port::kWhite);
        }
      }
      x += cell;
      b += wide ? 2 : 1;
    }
  }

 private:
  static std::size_t Index(int x, int y) {
    return static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x);
  }
  // The glyph's rows, leftmost column in bit 15; a narrow glyph in a wide
  // cell sits in its middle. Every text here has a glyph for each character.
  static std::array<std::uint16_t, 16> GlyphRows(unsigned bytes, int cell) {
    const auto decoding = port::Cp932Decoding();
    const auto mapping =
        std::find_if(decoding.begin(), decoding.end(),
                     [&](const port::Cp932Mapping& m) { return m.bytes == bytes; });
    const auto font = port::SystemFont();
    const auto glyph = mapping == decoding.end()
                           ? font.end()
                           : std::find_if(font.begin(), font.end(), [&](const port::Glyph& g) {
                               return g.code == mapping->code;
                             });
    if (glyph == font.end()) {
      ADD_FAILURE() << "no glyph for bytes 0x" << std::hex << bytes;
      return {};
    }
    auto rows = glyph->rows;
    for (auto& row : rows) row = static_cast<std::uint16_t>(row >> (cell - glyph->width) / 2);
    return rows;
  }

  std::vector<std::uint32_t> pixels_ =
      std::vector<std::uint32_t>(static_cast<std::size_t>(kWidth * kHeight), port::kWhite);
};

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

// The clear skips what is known to be white and the present what did not
// change; frames that repeat, differ in a single character, in the line's
// colour only, or end early must still each show exactly their calls. The
// screen is judged against the same calls painted by hand into an array.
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
  Picture drawn;
  const auto pixel = [](COLORREF c) {
    return static_cast<std::uint32_t>((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
  };
  for (std::size_t f = 0; f < frames.size(); ++f) {
    HDC hdc = GetDC(hwnd_);
    for (const Call& call : frames[f]) {
      switch (call.kind) {
        case Call::Clear:
          BitBlt(hdc, 0, 0, 400, 400, nullptr, 0, 0, call.colour == 0 ? BLACKNESS : WHITENESS);
          drawn.fill({0, 0, kWidth, kHeight}, pixel(call.colour));
          break;
        case Call::Box:
          BitBlt(hdc, call.x, call.y, 100, 10, nullptr, 0, 0, BLACKNESS);
          drawn.fill({call.x, call.y, call.x + 100, call.y + 10}, pixel(call.colour));
          break;
        case Call::Text: {
          const int n = static_cast<int>(std::strlen(call.text));
          TextOutA(hdc, call.x, call.y, call.text, n);
          drawn.text(call.x, call.y, call.text);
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

// A frame that repeats the last one call for call paints what the surface
// shows already: the frame log holds its calls back, so it writes nothing
// and leaves the present nothing to compare. Every other frame writes.
TEST_F(DeviceContextTest, AFrameThatRepeatsTheLastWritesNothing) {
  struct Frame {
    const char* status;
    bool line;
    bool writes;
    const char* what;
  };
  const Frame frames[] = {
      {"Drag:OFF", false, true, "the first frame"},
      {"Drag:OFF", false, false, "its repeat"},
      {"Drag:OFF", false, false, "its repeat again"},
      {"Drag:OFG", false, true, "one character changed"},
      {"Drag:OFG", false, false, "that frame repeated"},
      {"Drag:OFG", true, true, "a line"},
      {"Drag:OFG", true, true, "the same line again: pixels are never held back"},
      {"Drag:OFG", false, true, "the line gone"},
      {"Drag:OFG", false, false, "that frame repeated"},
  };
  const char* const hint = "\x82\xb1\x82\xea\x82\xcd\x83\x65\x83\x58\x83\x67";
  for (const Frame& f : frames) {
    HDC hdc = GetDC(hwnd_);
    BitBlt(hdc, 0, 0, 400, 400, nullptr, 0, 0, WHITENESS);
    for (int i = 0; f.line && i < 100; ++i) SetPixel(hdc, 40 + i, 90 + i / 3, RGB(255, 0, 0));
    TextOutA(hdc, 10, 10, f.status, static_cast<int>(std::strlen(f.status)));
    TextOutA(hdc, 10, 30, hint, static_cast<int>(std::strlen(hint)));
    ReleaseDC(hwnd_, hdc);
    EXPECT_EQ(virtual_desktop::WindowSurface()->last_period_written(), f.writes) << f.what;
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
  // Inside a DC in use but not at its start: no DC either.
  HDC live = GetDC(hwnd_);
  for (const std::size_t offset : {std::size_t{1}, sizeof(void*) / 2}) {
    auto* const h = reinterpret_cast<HDC>(reinterpret_cast<char*>(live) + offset);
    EXPECT_EQ(SetPixel(h, 1, 1, 0), CLR_INVALID) << "offset " << offset;
    EXPECT_EQ(GetPixel(h, 1, 1), CLR_INVALID) << "offset " << offset;
    EXPECT_FALSE(BitBlt(h, 0, 0, 10, 10, nullptr, 0, 0, BLACKNESS)) << "offset " << offset;
    EXPECT_FALSE(TextOutA(h, 0, 0, "a", 1)) << "offset " << offset;
  }
  ReleaseDC(hwnd_, live);
  EXPECT_EQ(virtual_desktop::Screen()->at(1, 1), port::kWhite);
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
