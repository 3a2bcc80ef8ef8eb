#include "platform/port/surface.h"

#include <algorithm>
#include <cstring>

namespace port {
namespace {

// A rectangle more to send costs about as much as this many pixels more in
// one: rows of changes are merged into one rectangle while that is cheaper.
constexpr int kRectCost = 1024;

int Area(const Rect& r) {
  return r.width() * r.height();
}

// Four pixels at a time whatever the optimisation level: at -O2 the compiler
// does not vectorise a loop whose count is known only at run time.
using Pixels4 = std::uint32_t __attribute__((vector_size(16)));

Pixels4 Load(const std::uint32_t* p) {
  Pixels4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

bool Any(Pixels4 v) {
  std::uint64_t halves[2];
  std::memcpy(halves, &v, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

void FillPixels(std::uint32_t* p, int count, std::uint32_t xrgb) {
  const Pixels4 v = {xrgb, xrgb, xrgb, xrgb};
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    std::memcpy(p + i, &v, sizeof v);
    std::memcpy(p + i + 4, &v, sizeof v);
    std::memcpy(p + i + 8, &v, sizeof v);
    std::memcpy(p + i + 12, &v, sizeof v);
  }
  for (; i + 4 <= count; i += 4) std::memcpy(p + i, &v, sizeof v);
  for (; i < count; ++i) p[i] = xrgb;
}

// Whether the 16 pixels at `a` and `b` differ anywhere.
bool Differ16(const std::uint32_t* a, const std::uint32_t* b) {
  return Any((Load(a) ^ Load(b)) | (Load(a + 4) ^ Load(b + 4)) | (Load(a + 8) ^ Load(b + 8)) |
             (Load(a + 12) ^ Load(b + 12)));
}

// Where `a` and `b` first and last differ, sixteen pixels at a time.
int FirstDifference(const std::uint32_t* a, const std::uint32_t* b, int count) {
  int i = 0;
  while (i + 16 <= count && !Differ16(a + i, b + i)) i += 16;
  while (i < count && a[i] == b[i]) ++i;
  return i;
}

// One past the last pixel where they differ; only called when some does.
int EndOfDifference(const std::uint32_t* a, const std::uint32_t* b, int count) {
  int end = count;
  while (end >= 16 && !Differ16(a + end - 16, b + end - 16)) end -= 16;
  while (a[end - 1] == b[end - 1]) --end;
  return end;
}

}  // namespace

Rect Intersect(const Rect& a, const Rect& b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  return r.empty() ? Rect{} : r;
}

Rect Union(const Rect& a, const Rect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

namespace {

Rect BoxOf(std::span<const Rect> areas) {
  Rect box;
  for (const Rect& r : areas) box = Union(box, r);
  return box;
}

}  // namespace

void ChangedAreas::add(const Rect& area) {
  Rect added = area;
  if (added.empty()) return;
  // A merge can make a rectangle that merges with another in turn.
  for (std::size_t i = 0; i < count_;) {
    const Rect merged = Union(areas_[i], added);
    if (Area(merged) <= Area(areas_[i]) + Area(added)) {
      added = merged;
      areas_[i] = areas_[--count_];
      i = 0;
    } else {
      ++i;
    }
  }
  if (count_ == areas_.size()) {
    added = Union(BoxOf(areas()), added);
    count_ = 0;
  }
  areas_[count_++] = added;
}

Surface::Surface(int width, int height)
    : width_(width),
      height_(height),
      plot_width_(static_cast<unsigned>(std::max(width, 0))),
      plot_height_(static_cast<unsigned>(std::max(height, 0))),
      chunks_per_row_((std::max(width, 0) + kChunkWidth - 1) >> kChunkShift),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), kWhite),
      chunks_(static_cast<std::size_t>(chunks_per_row_) * static_cast<std::size_t>(height), 0),
      rows_(static_cast<std::size_t>(std::max(height, 0)), 0) {}

int Surface::next_with(const Flags* flags, int c, int count, Flags bits) {
  // Four chunks at a time over the runs of untouched ones.
  const std::uint64_t mask = bits * std::uint64_t{0x0001000100010001};
  for (std::uint64_t four = 0; c + 4 <= count; c += 4) {
    std::memcpy(&four, flags + c, sizeof four);
    if ((four & mask) != 0) break;
  }
  while (c < count && (flags[c] & bits) == 0) ++c;
  return c;
}

void Surface::fill(const Rect& area, std::uint32_t xrgb) {
  const Rect target = Intersect(area, bounds());
  if (target.empty()) return;
  const int first = target.left >> kChunkShift;
  const int last = (target.right - 1) >> kChunkShift;
  for (int y = target.top; y < target.bottom; ++y) {
    std::uint32_t* const row = pixels_.data() + index(0, y);
    Flags* const flags = chunks_.data() + chunk(0, y);
    Flags& row_flags = rows_[static_cast<std::size_t>(y)];
    if (xrgb != kWhite) {
      std::fill(row + target.left, row + target.right, xrgb);
      std::fill(flags + first, flags + last + 1, static_cast<Flags>(kInked | kWritten));
      row_flags = kInked | kWritten;
      written_ = kWritten;
      continue;
    }
    if ((row_flags & kInked) == 0) continue;  // white already
    // Only the chunks under the area are looked at; the row may keep ink
    // beside it.
    Flags inked = first == 0 && last == chunks_per_row_ - 1 ? 0 : kInked;
    for (int c = first; (c = next_with(flags, c, last + 1, kInked)) <= last;) {
      // A run of chunks that may not be white, filled in one go.
      int e = c + 1;
      while (e <= last && (flags[e] & kInked) != 0) ++e;
      const int run_end = std::min(e << kChunkShift, width_);
      const int begin = std::max(c << kChunkShift, target.left);
      const int end = std::min(run_end, target.right);
      FillPixels(row + begin, end - begin, kWhite);
      std::fill(flags + c, flags + e, kWritten);
      // Only a chunk filled from end to end is known to be all white now.
      if (begin != c << kChunkShift) {
        flags[c] = kInked | kWritten;
        inked = kInked;
      }
      if (end != run_end) {
        flags[e - 1] = kInked | kWritten;
        inked = kInked;
      }
      c = e;
    }
    row_flags = static_cast<Flags>(kWritten | inked);
    written_ = kWritten;
  }
}

void Surface::mark(const Rect& area) {
  const Rect target = Intersect(area, bounds());
  if (target.empty()) return;
  const int first = target.left >> kChunkShift;
  const int last = (target.right - 1) >> kChunkShift;
  for (int y = target.top; y < target.bottom; ++y) {
    Flags* const flags = chunks_.data() + chunk(0, y);
    std::fill(flags + first, flags + last + 1, static_cast<Flags>(kInked | kWritten));
    rows_[static_cast<std::size_t>(y)] = kInked | kWritten;
  }
  written_ = kWritten;
}

void Surface::add_changed_span(int y, int left, int right, int& band_pixels) {
  if (!changes_.empty()) {
    Rect& band = changes_.back();
    if (band.bottom == y) {
      const Rect merged{std::min(band.left, left), band.top, std::max(band.right, right), y + 1};
      if (Area(merged) <= band_pixels + (right - left) + kRectCost) {
        band = merged;
        band_pixels += right - left;
        return;
      }
    }
  }
  changes_.push_back({left, y, right, y + 1});
  band_pixels = right - left;
}

Rect Surface::take_damage() {
  changes_.clear();
  const bool written = written_ != 0;
  written_ = 0;
  last_period_written_ = written;
  if (shown_.size() != pixels_.size()) {
    // Nothing handed out yet: all of it is new.
    shown_ = pixels_;
    for (Flags& f : chunks_) f = static_cast<Flags>(f & ~kWritten);
    for (Flags& f : rows_) f = static_cast<Flags>(f & ~kWritten);
    if (!bounds().empty()) changes_.push_back(bounds());
    return bounds();
  }
  if (!written) return {};
  Rect box;
  int band_pixels = 0;
  // Rows skipped four at a time.
  for (int y = 0; (y = next_with(rows_.data(), y, height_, kWritten)) < height_; ++y) {
    Flags& row_flags = rows_[static_cast<std::size_t>(y)];
    row_flags = static_cast<Flags>(row_flags & ~kWritten);
    Flags* const flags = chunks_.data() + chunk(0, y);
    const std::uint32_t* const now = pixels_.data() + index(0, y);
    std::uint32_t* const was = shown_.data() + index(0, y);
    int left = width_;
    int right = 0;
    // Only written chunks can differ; each run of them is compared as one.
    for (int c = 0; (c = next_with(flags, c, chunks_per_row_, kWritten)) < chunks_per_row_;) {
      int e = c + 1;
      while (e < chunks_per_row_ && (flags[e] & kWritten) != 0) ++e;
      for (int k = c; k < e; ++k) flags[k] = static_cast<Flags>(flags[k] & ~kWritten);
      const int begin = c << kChunkShift;
      const int count = std::min(e << kChunkShift, width_) - begin;
      c = e;
      const int first = FirstDifference(now + begin, was + begin, count);
      if (first == count) continue;  // written, but to what it was
      const int end = EndOfDifference(now + begin, was + begin, count);
      std::memcpy(was + begin + first, now + begin + first,
                  static_cast<std::size_t>(end - first) * sizeof *was);
      left = std::min(left, begin + first);
      right = begin + end;
    }
    if (left >= right) continue;
    add_changed_span(y, left, right, band_pixels);
    box = Union(box, {left, y, right, y + 1});
  }
  CapAreas(changes_);
  return box;
}

void Surface::CapAreas(std::vector<Rect>& areas) {
  if (areas.size() > kMaxChangedAreas) areas.assign(1, BoxOf(areas));
}

}  // namespace port
