#include "platform/port/frame_log.h"

#include <algorithm>

#include "platform/port/text_cp932.h"

namespace port {

void FrameLog::begin_frame(Surface& surface) {
  current_.calls.clear();
  current_.bytes.clear();
  holding_ = previous_known_;
  has_pixels_ = false;
  surface.gate_plots(true);
}

void FrameLog::paint(Surface& surface, const Call& call, std::span<const char> text) {
  if (call.kind == Kind::Fill) {
    surface.fill(call.area, call.ink);
  } else {
    DrawTextCp932(surface, call.area.left, call.area.top, text, call.ink, call.paper);
  }
}

void FrameLog::paint_held(Surface& surface) {
  if (!holding_) return;
  holding_ = false;
  for (const Call& c : current_.calls) paint(surface, c, current_.text_of(c));
}

void FrameLog::record(Surface& surface, Call call, std::span<const char> bytes) {
  if (has_pixels_) {
    // This frame is no candidate for the next one to repeat: no need to log.
    paint(surface, call, bytes);
    return;
  }
  call.text_begin = static_cast<std::uint32_t>(current_.bytes.size());
  call.text_size = static_cast<std::uint32_t>(bytes.size());
  current_.bytes.insert(current_.bytes.end(), bytes.begin(), bytes.end());
  const std::size_t k = current_.calls.size();
  current_.calls.push_back(call);
  if (holding_) {
    if (k < previous_.calls.size()) {
      Call before = previous_.calls[k];
      const bool same_text = std::ranges::equal(previous_.text_of(before), bytes);
      before.text_begin = call.text_begin;
      if (same_text && before == call) return;  // held
    }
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

void FrameLog::pixels_ahead(Surface& surface) {
  paint_held(surface);
  has_pixels_ = true;
  surface.gate_plots(false);
}

void FrameLog::read_ahead(Surface& surface) {
  paint_held(surface);
}

bool FrameLog::end_frame(Surface& surface) {
  surface.gate_plots(false);
  if (holding_ && current_.calls.size() == previous_.calls.size()) {
    holding_ = false;
    return true;
  }
  paint_held(surface);  // a shorter frame: what it drew is not all there
  if (has_pixels_) {
    previous_known_ = false;
  } else if (!current_.calls.empty()) {
    // A frame that drew nothing leaves the picture, and so the log, as it was.
    std::swap(previous_, current_);
    previous_known_ = true;
  }
  return false;
}

}  // namespace port
