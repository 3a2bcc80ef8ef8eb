// A window's pixels: XRGB8888 rows in memory, with the bookkeeping that lets
// a clear touch only what is not white and a present send only what changed.
//
// The bookkeeping is per chunk of 16 pixels of a row, and per row: whether it
// may hold a pixel that is not white, and whether it was written since the
// last present. A pixel store marks its chunk and row with stores of a
// constant (no read, so a run of stores along one row is no chain through
// memory); a present compares only the written chunks with the picture it
// last handed out and reports the pixels that really differ.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace port {

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;   // exclusive
  int bottom = 0;  // exclusive

  [[nodiscard]] bool empty() const { return left >= right || top >= bottom; }
  [[nodiscard]] int width() const { return right - left; }
  [[nodiscard]] int height() const { return bottom - top; }
  [[nodiscard]] bool contains(int x, int y) const {
    return x >= left && x < right && y >= top && y < bottom;
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

Rect Intersect(const Rect& a, const Rect& b);
Rect Union(const Rect& a, const Rect& b);  // the bounding box; empty sides ignored

inline constexpr std::uint32_t kWhite = 0x00FFFFFF;
inline constexpr std::uint32_t kBlack = 0x00000000;

class Surface {
 public:
  Surface(int width, int height);

  [[nodiscard]] int width() const { return width_; }
  [[nodiscard]] int height() const { return height_; }
  [[nodiscard]] Rect bounds() const { return {0, 0, width_, height_}; }
  [[nodiscard]] std::span<const std::uint32_t> pixels() const { return pixels_; }
  [[nodiscard]] std::span<const std::uint32_t> row(int y) const {
    return std::span(pixels_).subspan(
        static_cast<std::size_t>(y) * static_cast<std::size_t>(width_),
        static_cast<std::size_t>(width_));
  }
  [[nodiscard]] std::uint32_t at(int x, int y) const { return pixels_[index(x, y)]; }

  // Stores one pixel; false, storing nothing, when (x, y) is off the surface.
  // One unsigned compare per axis also rejects negative coordinates.
  bool plot(int x, int y, std::uint32_t xrgb) {
    if (static_cast<unsigned>(x) >= plot_width_ || static_cast<unsigned>(y) >= plot_height_) {
      return false;
    }
    store(x, y, xrgb);
    return true;
  }
  // The same for a caller that has checked (x, y) itself.
  void store(int x, int y, std::uint32_t xrgb) {
    pixels_[index(x, y)] = xrgb;
    chunks_[chunk(x, y)] = kInked | kWritten;
    rows_[static_cast<std::size_t>(y)] = kInked | kWritten;
    written_ = kWritten;
  }

  // Fills the part of `area` that lies on the surface. White goes only where
  // something may not be white yet.
  void fill(const Rect& area, std::uint32_t xrgb);

  // Marks an area as drawn, for callers that store pixels through
  // row_for_write().
  void mark(const Rect& area);
  [[nodiscard]] std::span<std::uint32_t> row_for_write(int y) {
    return std::span(pixels_).subspan(
        static_cast<std::size_t>(y) * static_cast<std::size_t>(width_),
        static_cast<std::size_t>(width_));
  }

  // The bounding box of the pixels that differ from the picture the last
  // call returned for (all of the surface the first time), and starts a new
  // period. Empty when nothing changed; at once when nothing was written.
  Rect take_damage();
  // What the last take_damage() found, as disjoint rectangles inside its
  // box: rows of changed pixels, merged where that wastes little, and the
  // box alone when there would be more than kMaxChangedAreas (each one is a
  // request of its own to a window system). A host that still shows the
  // previous picture needs to send only these.
  [[nodiscard]] std::span<const Rect> changed_areas() const { return changes_; }
  static constexpr std::size_t kMaxChangedAreas = 64;
  // Areas a host still owes a window system, kept as changed_areas() is:
  // past kMaxChangedAreas, their bounding box alone.
  static void CapAreas(std::vector<Rect>& areas);
  // Whether anything was written in the period the last take_damage() ended,
  // whatever it was written to: a frame that leaves the surface alone costs
  // the present nothing.
  [[nodiscard]] bool last_period_written() const { return last_period_written_; }

 private:
  // A chunk's flags. Not a character type: stores to it may then not alias
  // the pixels or anything else, which keeps inlined pixel loops tight.
  using Flags = std::uint16_t;
  static constexpr Flags kInked = 1;    // may hold a pixel that is not white
  static constexpr Flags kWritten = 2;  // written since the last present
  static constexpr int kChunkShift = 4;
  static constexpr int kChunkWidth = 1 << kChunkShift;

  [[nodiscard]] std::size_t index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
           static_cast<std::size_t>(x);
  }
  [[nodiscard]] std::size_t chunk(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(chunks_per_row_) +
           static_cast<std::size_t>(x >> kChunkShift);
  }

  int width_;
  int height_;
  unsigned plot_width_;  // width_ and height_, for plot()'s unsigned compares
  unsigned plot_height_;
  int chunks_per_row_;
  std::vector<std::uint32_t> pixels_;
  std::vector<Flags> chunks_;
  std::vector<Flags> rows_;  // each row's flags: those of its chunks, or'ed
  Flags written_ = 0;        // kWritten when any row has it
  bool last_period_written_ = false;
  // The picture as of the last take_damage(); empty before the first.
  std::vector<std::uint32_t> shown_;
  std::vector<Rect> changes_;

  void add_changed_span(int y, int left, int right, int& band_pixels);
  // The first chunk from `c` on whose flags have one of `bits`, or `count`.
  static int next_with(const Flags* flags, int c, int count, Flags bits);
};

// The changed rectangles of presents a host has not shown yet, for a host
// that shows several at once (once an animation frame, once the window
// system has taken the last). Each one added is merged with one where the
// two cover no more than their union would (the same area again, one inside
// the other, neighbours), and they are capped as a present's are. Fixed in
// size, so a host's plain state struct can hold it.
class ChangedAreas {
 public:
  void add(const Rect& area);
  void clear() { count_ = 0; }
  [[nodiscard]] bool empty() const { return count_ == 0; }
  [[nodiscard]] std::span<const Rect> areas() const { return {areas_.data(), count_}; }

 private:
  std::array<Rect, Surface::kMaxChangedAreas> areas_{};
  std::size_t count_ = 0;
};

}  // namespace port
