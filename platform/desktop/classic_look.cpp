#include "platform/desktop/classic_look.h"

#include <span>

#include "platform/port/text_cp932.h"

namespace port::desktop {

namespace {

struct Ring {
  std::uint32_t top_left, bottom_right;
};

// An edge two rings wide around `r`.
void Edge(Surface& s, const Rect& r, const Ring (&rings)[2]) {
  for (int i = 0; i < 2; ++i) {
    const Rect in{r.left + i, r.top + i, r.right - i, r.bottom - i};
    s.fill({in.left, in.top, in.right - 1, in.top + 1}, rings[i].top_left);
    s.fill({in.left, in.top, in.left + 1, in.bottom - 1}, rings[i].top_left);
    s.fill({in.left, in.bottom - 1, in.right, in.bottom}, rings[i].bottom_right);
    s.fill({in.right - 1, in.top, in.right, in.bottom}, rings[i].bottom_right);
  }
}

}  // namespace

void RaisedEdge(Surface& s, const Rect& r, std::uint32_t outer_light) {
  const Ring rings[2] = {{outer_light, kDarkShadow}, {kLight, kShadow}};
  Edge(s, r, rings);
}

void SunkenEdge(Surface& s, const Rect& r) {
  const Ring rings[2] = {{kDarkShadow, kLight}, {kShadow, kFace}};
  Edge(s, r, rings);
}

void DrawInk(Surface& s, int x, int y, std::string_view text, std::uint32_t colour, int width) {
  if (text.empty()) return;
  // The font draws into a scratch row of cells, and only its ink is copied.
  Surface scratch(width, kFontHeight);
  scratch.fill(scratch.bounds(), kWhite);
  DrawTextCp932(scratch, 0, 0, std::span<const char>(text.data(), text.size()), kBlack, kWhite);
  for (int row = 0; row < scratch.height(); ++row)
    for (int col = 0; col < scratch.width(); ++col)
      if (scratch.at(col, row) == kBlack) s.plot(x + col, y + row, colour);
}

}  // namespace port::desktop
