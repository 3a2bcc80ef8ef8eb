/*
 * Paints a classic border, caption and close box straight into a window's pixels. DrawClassicFrame
 * fills four strips around the client area, then lays the raised edge, gradient, title and close
 * box over them; the order matters because each may cover what came before. DrawCloseBox repaints
 * its whole box, so it also works alone when only the pressed look changes.
 */
#include "platform/wayland/classic_frame.h"

#include "platform/desktop/classic_look.h"
#include "platform/port/text_cp932.h"

namespace port::wayland {

namespace {

using desktop::RaisedEdge;
using desktop::SunkenEdge;

// Mixes each 8-bit channel on its own, so none spills into the next; `den` must not be zero.
// Halfway from 0x00 to 0xA6 gives 83.
std::uint32_t Blend(std::uint32_t a, std::uint32_t b, int num, int den) {
  std::uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int ca = static_cast<int>((a >> shift) & 0xFF);
    const int cb = static_cast<int>((b >> shift) & 0xFF);
    out |= static_cast<std::uint32_t>(ca + (cb - ca) * num / den) << shift;
  }
  return out;
}

void Caption(Surface& s, const Rect& caption) {
  // One less than the width, so the last column gets exactly kCaptionRight; at least 1, to avoid
  // dividing by zero.
  const int span = caption.width() > 1 ? caption.width() - 1 : 1;
  for (int x = caption.left; x < caption.right; ++x)
    s.fill({x, caption.top, x + 1, caption.bottom},
           Blend(kCaptionLeft, kCaptionRight, x - caption.left, span));
}

// The title in white over the gradient, cut before the close box.
void Title(Surface& s, const Rect& caption, int right_limit, std::string_view title) {
  const int x0 = caption.left + 3;
  const int y0 = caption.top + (caption.height() - kFontHeight) / 2;
  desktop::DrawInk(s, x0, y0, title, kTitleInk, right_limit - x0 > 0 ? right_limit - x0 : 1);
}

}  // namespace

void DrawCloseBox(Surface& window, const Rect& box, bool pressed) {
  window.fill(box, kFace);
  if (pressed)
    SunkenEdge(window, box);
  else
    RaisedEdge(window, box, kFace);
  // An 8 x 7 cross, two pixels thick, in the middle; a pixel down and right
  // while pressed.
  const int shift = pressed ? 1 : 0;
  const int cx = box.left + (box.width() - 8) / 2 + shift;
  const int cy = box.top + (box.height() - 7) / 2 + shift;
  // Row 0 fills columns 0, 1, 6 and 7; the strokes cross and end in the same columns at row 6.
  for (int i = 0; i < 7; ++i) {
    for (int t = 0; t < 2; ++t) {
      window.plot(cx + i + t, cy + i, kBlack);
      window.plot(cx + 7 - i - t, cy + i, kBlack);
    }
  }
}

void DrawClassicFrame(Surface& window, const FrameLayout& layout, std::string_view title) {
  // Without a caption nothing is drawn, not even the border.
  if (layout.caption.empty()) return;
  const Rect all{0, 0, layout.width, layout.height};
  // The border and the line under the caption, in the face colour first.
  window.fill({0, 0, layout.width, layout.client.top}, kFace);
  window.fill({0, layout.client.bottom, layout.width, layout.height}, kFace);
  window.fill({0, layout.client.top, layout.client.left, layout.client.bottom}, kFace);
  window.fill({layout.client.right, layout.client.top, layout.width, layout.client.bottom}, kFace);
  RaisedEdge(window, all, kFace);
  Caption(window, layout.caption);
  Title(window, layout.caption, layout.close_box.left - 2, title);
  DrawCloseBox(window, layout.close_box, false);
}

}  // namespace port::wayland
