// The Wayland host's pure parts: scales, pointer pixels, the classic frame, key repeat.
#include <gtest/gtest.h>

#include <string>

#include "platform/wayland/classic_frame.h"
#include "platform/wayland/key_repeat.h"
#include "platform/wayland/window_geometry.h"

namespace {

using port::wayland::ChooseScales;
using port::wayland::FramePart;
using port::wayland::Scales;

TEST(WaylandScales, OutputScaleOrSkivoraScaleNeverBoth) {
  const struct {
    std::optional<int> asked;
    int output = 1;
    Scales want;
  } cases[] = {
      {std::nullopt, 1, {1, 1}},
      {std::nullopt, 2, {2, 2}},  // crisp 2x: 2 buffer pixels per logical one
      {2, 2, {2, 2}},             // 394 x 375 logical, not 788 x 750
      {2, 1, {2, 1}},
      {4, 2, {4, 2}},
      {1, 2, {1, 2}},  // one output pixel each, as SKIVORA_SCALE=1 says
      {3, 2, {3, 2}},  // three output pixels each, not six
      {std::nullopt, 0, {1, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChooseScales(c.asked, c.output), c.want)
        << "asked " << c.asked.value_or(0) << " output " << c.output;
  }
}

// What each program pixel becomes on the output: SKIVORA_SCALE device
// pixels whatever the output's scale, the buffer padded to whole logical
// pixels, and never a window larger than the output.
TEST(WaylandScales, SkivoraScaleIsTheOutputsPixelsAndTheWindowFits) {
  const struct {
    std::optional<int> asked;
    int output_scale = 1;
    int output_width = 0;  // device pixels; 0: not told
    int output_height = 0;
    int width = 0;  // the window, program pixels
    int height = 0;
    Scales want;
    int logical_width = 0;
    int logical_height = 0;
  } cases[] = {
      {3, 2, 0, 0, 394, 375, {3, 2}, 591, 563},  // 1182 x 1125 padded to 1182 x 1126
      {2, 3, 0, 0, 394, 375, {2, 3}, 263, 250},  // 788 x 750 padded to 789 x 750
      {1, 2, 0, 0, 394, 375, {1, 2}, 197, 188},
      {std::nullopt, 2, 0, 0, 394, 375, {2, 2}, 394, 375},
      {2, 1, 0, 0, 400, 400, {2, 1}, 800, 800},
      // Capped as the X11 host caps it: 2 fits 1024 x 768, 3 would not.
      {8, 1, 1024, 768, 394, 375, {2, 1}, 788, 750},
      {8, 2, 2048, 1536, 394, 375, {4, 2}, 788, 750},  // 1576 x 1500 fits, 5 would not
      {std::nullopt, 2, 640, 480, 394, 375, {1, 2}, 197, 188},
      {2, 1, 300, 200, 394, 375, {1, 1}, 394, 375},  // at least 1, even if it does not fit
  };
  for (const auto& c : cases) {
    const Scales got = port::wayland::FitOnOutput(ChooseScales(c.asked, c.output_scale), c.width,
                                                  c.height, c.output_width, c.output_height);
    const std::string what = "asked " + std::to_string(c.asked.value_or(0)) + ", output scale " +
                             std::to_string(c.output_scale) + " " + std::to_string(c.output_width) +
                             "x" + std::to_string(c.output_height);
    EXPECT_EQ(got, c.want) << what << ": device " << got.device << " buffer " << got.buffer;
    EXPECT_EQ(port::wayland::ToLogical(c.width, got), c.logical_width) << what;
    EXPECT_EQ(port::wayland::ToLogical(c.height, got), c.logical_height) << what;
    // A buffer a whole number of logical pixels holding every program pixel.
    EXPECT_EQ(port::wayland::ToBufferPixels(c.height, got) % got.buffer, 0) << what;
    EXPECT_GE(port::wayland::ToBufferPixels(c.height, got), c.height * got.device) << what;
    EXPECT_LT(port::wayland::ToBufferPixels(c.height, got), c.height * got.device + got.buffer)
        << what;
  }
}

TEST(WaylandScales, PointerPixelsRoundDownAcrossZero) {
  const Scales one{1, 1};
  const Scales two{2, 2};
  const Scales asked_two{2, 1};
  EXPECT_EQ(port::wayland::ToProgramPixel(0.5, one), 0);
  EXPECT_EQ(port::wayland::ToProgramPixel(-0.5, one), -1);
  EXPECT_EQ(port::wayland::ToProgramPixel(393.99, one), 393);
  EXPECT_EQ(port::wayland::ToProgramPixel(10.75, two), 10);
  EXPECT_EQ(port::wayland::ToProgramPixel(-0.25, two), -1);
  EXPECT_EQ(port::wayland::ToProgramPixel(21.5, asked_two), 10);
  EXPECT_EQ(port::wayland::ToProgramPixel(-1.0, asked_two), -1);
  EXPECT_EQ(port::wayland::ToProgramPixel(-2.0, asked_two), -1);
  EXPECT_EQ(port::wayland::ToProgramPixel(-2.5, asked_two), -2);
  EXPECT_EQ(port::wayland::ToProgramPixel(1e12, one), 1 << 24);
  EXPECT_EQ(port::wayland::ToLogical(394, asked_two), 788);
  EXPECT_EQ(port::wayland::ToLogical(394, two), 394);
  // Three output pixels a program pixel at output scale 2: 1.5 logical ones.
  const Scales three_on_two{3, 2};
  EXPECT_EQ(port::wayland::ToProgramPixel(1.49, three_on_two), 0);
  EXPECT_EQ(port::wayland::ToProgramPixel(1.5, three_on_two), 1);
  EXPECT_EQ(port::wayland::ToProgramPixel(-0.5, three_on_two), -1);
}

TEST(WaylandFrame, ClassicMetricsAroundTheClient) {
  const auto f = port::wayland::LayoutFor(394, 375, true);
  EXPECT_EQ(f.width, 400);
  EXPECT_EQ(f.height, 400);
  EXPECT_EQ(f.client, (port::Rect{3, 22, 397, 397}));
  EXPECT_EQ(f.caption, (port::Rect{3, 3, 397, 22}));
  const auto bare = port::wayland::LayoutFor(394, 375, false);
  EXPECT_EQ(bare.width, 394);
  EXPECT_EQ(bare.client, (port::Rect{0, 0, 394, 375}));
  EXPECT_TRUE(bare.caption.empty());

  const struct {
    port::host::Point at;
    FramePart want = FramePart::Outside;
  } parts[] = {
      {{3, 22}, FramePart::Client},   {{396, 396}, FramePart::Client},
      {{3, 21}, FramePart::Caption},  {{200, 3}, FramePart::Caption},
      {{2, 100}, FramePart::Border},  {{397, 396}, FramePart::Border},
      {{0, 0}, FramePart::Border},    {{-1, 5}, FramePart::Outside},
      {{400, 5}, FramePart::Outside}, {{f.close_box.left, f.close_box.top}, FramePart::CloseBox},
  };
  for (const auto& p : parts)
    EXPECT_EQ(port::wayland::PartAt(f, p.at), p.want) << p.at.x << "," << p.at.y;
  EXPECT_EQ(port::wayland::PartAt(bare, {-1, 0}), FramePart::Outside);
  // The close box lies in the caption, at its right end.
  EXPECT_EQ(port::Intersect(f.close_box, f.caption), f.close_box);
  EXPECT_GT(f.close_box.right, 390);
}

TEST(WaylandFrame, DrawsTitleAndLeavesTheClientAlone) {
  const auto f = port::wayland::LayoutFor(394, 375, true);
  port::Surface window(f.width, f.height);
  window.fill(window.bounds(), 0x00123456);
  port::wayland::DrawClassicFrame(window, f, "Skivora Test 2");
  for (int y = f.client.top; y < f.client.bottom; y += 37)
    for (int x = f.client.left; x < f.client.right; x += 41)
      ASSERT_EQ(window.at(x, y), 0x00123456u) << x << "," << y;
  // Title ink in the caption's left part, none in its right part but the box.
  int ink_left = 0;
  int ink_right = 0;
  for (int y = f.caption.top; y < f.caption.bottom; ++y)
    for (int x = f.caption.left; x < f.close_box.left; ++x)
      if (window.at(x, y) == port::wayland::kTitleInk) ++(x < 140 ? ink_left : ink_right);
  EXPECT_GT(ink_left, 50);
  EXPECT_EQ(ink_right, 0);
  EXPECT_EQ(window.at(2, 200), port::wayland::kFace);  // inside the two edge rings
  EXPECT_EQ(window.at(f.close_box.left + 3, f.close_box.top + 3), port::wayland::kFace);
}

// Held, the close box is pushed in: the raised edge's colours swapped, the
// cross a pixel down and right; let go, it is as the frame first drew it.
TEST(WaylandFrame, CloseBoxPushedInAndOutAgain) {
  const auto f = port::wayland::LayoutFor(394, 375, true);
  port::Surface drawn(f.width, f.height);
  port::wayland::DrawClassicFrame(drawn, f, "Skivora Test 2");
  port::Surface window = drawn;
  const port::Rect& box = f.close_box;
  port::wayland::DrawCloseBox(window, box, true);
  EXPECT_EQ(window.at(box.left, box.top), 0x00404040u);
  EXPECT_EQ(window.at(box.right - 1, box.bottom - 1), 0x00FFFFFFu);
  const auto cross = [&](const port::Surface& s, int dx) {
    std::string row;
    for (int x = box.left; x < box.right; ++x) row += s.at(x, box.top + 4 + dx) == 0 ? '#' : '.';
    return row;
  };
  // The cross's second row, found a row lower and a pixel further right.
  std::string shifted = cross(drawn, 0);
  shifted = "." + shifted.substr(0, shifted.size() - 1);
  EXPECT_EQ(cross(window, 1), shifted);
  port::wayland::DrawCloseBox(window, box, false);
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) ASSERT_EQ(window.at(x, y), drawn.at(x, y)) << x << "," << y;
}

}  // namespace

namespace {

using port::wayland::KeyRepeat;

TEST(WaylandKeyRepeat, AfterTheDelayAtTheRateUntilReleased) {
  KeyRepeat r;
  r.set_rate(25, 600);  // every 40 ms after 600 ms
  r.press(45, 1000, true);
  EXPECT_EQ(r.due(1599), 0);
  EXPECT_EQ(r.due(1600), 1);
  EXPECT_EQ(r.key(), 45u);
  EXPECT_EQ(r.due(1639), 0);
  EXPECT_EQ(r.due(1680), 2);
  r.release(30);  // another key's release changes nothing
  EXPECT_EQ(r.due(1720), 1);
  r.release(45);
  EXPECT_EQ(r.due(5000), 0);
}

TEST(WaylandKeyRepeat, NoBurstAfterAStallNoRepeatWhereNoneIsWanted) {
  KeyRepeat r;
  r.set_rate(50, 200);  // every 20 ms
  r.press(1, 0, true);
  EXPECT_EQ(r.due(10'000), KeyRepeat::kMaxBurst);
  EXPECT_EQ(r.due(10'019), 0);  // starts over from the stall, not from the backlog
  EXPECT_EQ(r.due(10'020), 1);
  r.press(2, 10'020, false);  // a key the keymap does not repeat leaves the last one
  EXPECT_EQ(r.key(), 1u);
  r.set_rate(0, 200);  // the compositor turns repeat off
  EXPECT_FALSE(r.active());
  r.press(3, 0, true);
  EXPECT_EQ(r.due(1000), 0);
  // The clock wraps (32-bit milliseconds).
  r.set_rate(25, 600);
  r.press(4, 0xFFFFFF00u, true);
  EXPECT_EQ(r.due(0xFFFFFF00u + 600), 1);
}

}  // namespace
