#include "platform/port/frame_log.h"

#include <algorithm>

#include "platform/port/text_cp932.h"

namespace port {
namespace {

bool Contains(const Rect& outer, const Rect& inner) {
  return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
         inner.bottom <= outer.bottom;
}

// The classic algorithm: the browser build's C++ library has no std::ranges ones.
bool SameBytes(std::span<const char> a, std::span<const char> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

bool Overlap(const Rect& a, const Rect& b) {
  return !Intersect(a, b).empty();
}

// Where a text call paints on the surface.
Rect TextArea(const Surface& surface, int x, int y, std::span<const char> text) {
  const long long right = static_cast<long long>(x) + MeasureTextCp932(text);
  const long long bottom = static_cast<long long>(y) + kFontHeight;
  return Intersect({x, y, static_cast<int>(std::min<long long>(right, surface.width())),
                    static_cast<int>(std::min<long long>(bottom, surface.height()))},
                   surface.bounds());
}

}  // namespace

void FrameLog::set_gate(const Surface& surface, bool closed, int from_row) {
  const int height = std::max(surface.height(), 0);
  const int top = std::clamp(from_row, 0, height);
  gate_.closed = closed;
  gate_.gated = closed || top != 0;
  gate_.top = static_cast<unsigned>(top);
  gate_.width = closed ? 0u : static_cast<unsigned>(std::max(surface.width(), 0));
  gate_.height = closed ? 0u : static_cast<unsigned>(height - top);
}

void FrameLog::begin_frame(Surface& surface) {
  current_.calls.clear();
  current_.bytes.clear();
  holding_ = previous_known_;
  held_ = 0;
  has_pixels_ = false;
  set_gate(surface, true);
}

void FrameLog::settle(Surface& surface, Kept& kept) {
  if (kept.owed) surface.fill(kept.area, kept.owed_colour);
  kept.owed = false;
}

void FrameLog::settle_all(Surface& surface) {
  for (Kept& k : kept_) settle(surface, k);
  kept_.clear();
}

// Pixels may land anywhere below the kept texts; one above sends the store
// to pixels_ahead() first.
void FrameLog::open_plots(const Surface& surface) {
  int below = 0;
  for (const Kept& k : kept_) below = std::max(below, k.area.bottom);
  set_gate(surface, false, below);
}

void FrameLog::paint_fill(Surface& surface, const Rect& area, std::uint32_t xrgb) {
  const Rect target = Intersect(area, surface.bounds());
  if (target.empty()) return;
  holes_.clear();
  for (auto k = kept_.begin(); k != kept_.end();) {
    if (Contains(target, k->area)) {
      k->owed = true;
      k->owed_colour = xrgb;
      holes_.push_back(k->area);
      ++k;
    } else if (Overlap(target, k->area)) {
      settle(surface, *k);
      k = kept_.erase(k);
    } else {
      ++k;
    }
  }
  if (holes_.empty()) {
    surface.fill(target, xrgb);
    return;
  }
  // Bands of rows in which the same holes lie, each filled around them.
  // Kept texts never overlap (a later call over one ends its keeping).
  std::sort(holes_.begin(), holes_.end(),
            [](const Rect& a, const Rect& b) { return a.left < b.left; });
  int y = target.top;
  while (y < target.bottom) {
    int next = target.bottom;
    for (const Rect& h : holes_) {
      if (h.top > y) next = std::min(next, h.top);
      if (h.top <= y && h.bottom > y) next = std::min(next, h.bottom);
    }
    int x = target.left;
    for (const Rect& h : holes_) {
      if (h.top > y || h.bottom <= y) continue;
      surface.fill({x, y, h.left, next}, xrgb);
      x = h.right;
    }
    surface.fill({x, y, target.right, next}, xrgb);
    y = next;
  }
}

void FrameLog::paint_text(Surface& surface, const Call& call, std::span<const char> text) {
  const Rect area = TextArea(surface, call.area.left, call.area.top, text);
  for (auto k = kept_.begin(); k != kept_.end();) {
    if (k->area == area && !area.empty()) {
      const bool same =
          k->x == call.area.left && k->y == call.area.top && k->ink == call.ink &&
          k->paper == call.paper &&
          SameBytes(std::span(kept_bytes_).subspan(k->text_begin, k->text_size), text);
      if (same) {
        k->owed = false;  // it shows exactly this text already
        return;
      }
      k = kept_.erase(k);  // painted over whole: nothing owed survives it
    } else if (Overlap(area, k->area)) {
      settle(surface, *k);
      k = kept_.erase(k);
    } else {
      ++k;
    }
  }
  DrawTextCp932(surface, call.area.left, call.area.top, text, call.ink, call.paper);
}

void FrameLog::paint(Surface& surface, const Call& call, std::span<const char> text) {
  if (call.kind == Kind::Fill) {
    paint_fill(surface, call.area, call.ink);
  } else {
    paint_text(surface, call, text);
  }
}

void FrameLog::take_held() {
  if (held_ == 0 || !current_.calls.empty()) return;
  const auto held = static_cast<std::ptrdiff_t>(held_);
  current_.calls.assign(previous_.calls.begin(), previous_.calls.begin() + held);
  const Call& last = current_.calls.back();
  const std::size_t bytes = std::size_t{last.text_begin} + last.text_size;
  current_.bytes.assign(previous_.bytes.begin(),
                        previous_.bytes.begin() + static_cast<std::ptrdiff_t>(bytes));
}

void FrameLog::paint_held(Surface& surface) {
  if (!holding_) return;
  take_held();
  holding_ = false;
  for (const Call& c : current_.calls) paint(surface, c, current_.text_of(c));
}

void FrameLog::record(Surface& surface, Call call, std::span<const char> bytes) {
  call.text_size = static_cast<std::uint32_t>(bytes.size());
  if (call.kind == Kind::Text) set_gate(surface, true);  // to learn of pixels after it
  if (holding_ && held_ < previous_.calls.size()) {
    // Compared where the previous frame keeps it: a repeated call is not copied.
    const Call& before = previous_.calls[held_];
    call.text_begin = before.text_begin;
    if (call == before && SameBytes(previous_.text_of(before), bytes)) {
      ++held_;
      return;
    }
  }
  take_held();
  call.text_begin = static_cast<std::uint32_t>(current_.bytes.size());
  current_.bytes.insert(current_.bytes.end(), bytes.begin(), bytes.end());
  current_.calls.push_back(call);
  if (holding_) {
    paint_held(surface);  // this call included
    return;
  }
  paint(surface, call, bytes);
}

void FrameLog::fill(Surface& surface, const Rect& area, std::uint32_t xrgb) {
  record(surface, {Kind::Fill, area, xrgb, 0, 0, 0}, {});
}

void FrameLog::text(Surface& surface, int x, int y, std::span<const char> bytes, std::uint32_t ink,
                    std::uint32_t paper) {
  record(surface, {Kind::Text, {x, y, x, y}, ink, paper, 0, 0}, bytes);
}

bool FrameLog::pixels_ahead(Surface& surface, int x, int y) {
  paint_held(surface);
  if (gate_.closed) {
    // The frame's first pixel, or the first since a text: from here on the
    // frame has pixels after every call so far.
    has_pixels_ = true;
    for (Call& c : current_.calls) c.pixels_after = true;
    open_plots(surface);
    return true;
  }
  if (!surface.bounds().contains(x, y)) return false;  // off the surface: nothing to paint
  // The open gate turned it away: it lands in the rows of the kept texts.
  settle_all(surface);
  set_gate(surface, false);
  return true;
}

void FrameLog::read_ahead(Surface& surface) {
  paint_held(surface);
  // An owed text painted over no longer shows its text.
  std::erase_if(kept_, [&](Kept& k) {
    const bool owed = k.owed;
    settle(surface, k);
    return owed;
  });
}

void FrameLog::keep_texts_of(const Surface& surface, const Frame& frame) {
  kept_.clear();
  kept_bytes_.clear();
  const auto& calls = frame.calls;
  for (std::size_t j = 0; j < calls.size(); ++j) {
    const Call& t = calls[j];
    if (t.kind != Kind::Text || t.pixels_after) continue;
    const auto text = frame.text_of(t);
    const Rect area = TextArea(surface, t.area.left, t.area.top, text);
    if (area.empty()) continue;
    bool covered = false;
    for (std::size_t k = j + 1; k < calls.size() && !covered; ++k) {
      const Call& later = calls[k];
      const Rect other = later.kind == Kind::Fill ? later.area
                                                  : TextArea(surface, later.area.left,
                                                             later.area.top, frame.text_of(later));
      covered = Overlap(area, other);
    }
    if (covered) continue;
    kept_.push_back({area, t.area.left, t.area.top, t.ink, t.paper,
                     static_cast<std::uint32_t>(kept_bytes_.size()), t.text_size, false, 0});
    kept_bytes_.insert(kept_bytes_.end(), text.begin(), text.end());
  }
}

bool FrameLog::end_frame(Surface& surface) {
  set_gate(surface, false);
  if (holding_ && held_ == previous_.calls.size()) {
    holding_ = false;
    return true;
  }
  paint_held(surface);  // a shorter frame: what it drew is not all there
  for (Kept& k : kept_) settle(surface, k);
  // Without calls or pixels the picture, and so the log, is as it was; pixels
  // alone still leave a picture no earlier frame can repeat.
  if (current_.calls.empty() && !has_pixels_) return false;
  keep_texts_of(surface, current_);
  if (has_pixels_) {
    previous_known_ = false;
  } else {
    std::swap(previous_, current_);
    previous_known_ = true;
  }
  return false;
}

}  // namespace port
