// The drawing calls of a frame, kept to tell a frame that repeats the one
// before it call for call. Each call paints a fixed area with a fixed content
// whatever was there (opaque fills, opaque text), so such a frame paints
// exactly the picture the surface already holds: its calls are held back while
// they keep matching, and dropped when the frame ends matching to the last.
// The first call that differs, a pixel store, or a read of the surface first
// paints what was held. Frames with pixels are never held (a drag changes
// them every frame).
//
// Within a frame that does paint, a text the surface still shows from the
// last frame (nothing drew over it since) is left alone by a fill that covers
// it and owed that fill's colour instead; the same text at the same place
// then costs nothing. What is still owed is painted before a pixel lands in
// those rows (the pixel gate sends such a store here first), before a read,
// and at the end of the frame, so every frame ends as its calls say.
//
// Only Canvas (canvas.h) uses it: the surface is drawn on through both.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/port/surface.h"

namespace port {

// Where a pixel store may go straight to the surface: the columns and rows
// below `width` and from `top` to `top + height`. Closed (nothing passes),
// the first store of a frame is noticed without a check on every store.
struct PlotGate {
  unsigned width = 0;
  unsigned top = 0;
  unsigned height = 0;
  bool gated = false;  // closed, or open below a top row only
  bool closed = false;

  [[nodiscard]] bool admits(int x, int y) const {
    return static_cast<unsigned>(x) < width && static_cast<unsigned>(y) - top < height;
  }
};

class FrameLog {
 public:
  explicit FrameLog(const Surface& surface) { set_gate(surface, false); }

  // Which pixel stores may skip the log.
  [[nodiscard]] const PlotGate& gate() const { return gate_; }

  // A new frame begins; closes the pixel gate so that the frame's first
  // pixel store comes to pixels_ahead().
  void begin_frame(Surface& surface);
  // The frame's drawing calls, painted now or held.
  void fill(Surface& surface, const Rect& area, std::uint32_t xrgb);
  void text(Surface& surface, int x, int y, std::span<const char> bytes, std::uint32_t ink,
            std::uint32_t paper);
  // Before a pixel store at (x, y) the gate turned away: paints what is
  // held or owed there and opens the gate as far as it may; false when the
  // pixel is off the surface and the gate did not change.
  bool pixels_ahead(Surface& surface, int x, int y);
  // Before the surface is read mid-frame: paints what is held and owed.
  void read_ahead(Surface& surface);
  // The frame is over; true when it repeated the one before and painted nothing.
  bool end_frame(Surface& surface);

 private:
  enum class Kind : std::uint8_t { Fill, Text };
  struct Call {
    Kind kind = Kind::Fill;
    Rect area;  // Text: the pen position in left and top
    std::uint32_t ink = 0;
    std::uint32_t paper = 0;
    std::uint32_t text_begin = 0;  // into the frame's bytes
    std::uint32_t text_size = 0;
    bool pixels_after = false;  // Text: pixels were stored after it
    friend bool operator==(const Call&, const Call&) = default;
  };
  struct Frame {
    std::vector<Call> calls;
    std::vector<char> bytes;
    [[nodiscard]] std::span<const char> text_of(const Call& c) const {
      return std::span(bytes).subspan(c.text_begin, c.text_size);
    }
  };
  // A text the surface shows exactly, painted by the last frame that painted.
  struct Kept {
    Rect area;  // where it shows: clipped to the surface
    int x = 0;  // the pen position, which the clipped area may not tell
    int y = 0;
    std::uint32_t ink = 0;
    std::uint32_t paper = 0;
    std::uint32_t text_begin = 0;  // into kept_bytes_
    std::uint32_t text_size = 0;
    bool owed = false;  // a fill since has covered it: it should show `owed_colour`
    std::uint32_t owed_colour = 0;
  };

  void record(Surface& surface, Call call, std::span<const char> bytes);
  // The calls held so far into the current frame, which has none of its own yet.
  void take_held();
  void paint_held(Surface& surface);
  void paint(Surface& surface, const Call& call, std::span<const char> text);
  void paint_fill(Surface& surface, const Rect& area, std::uint32_t xrgb);
  void paint_text(Surface& surface, const Call& call, std::span<const char> text);
  static void settle(Surface& surface, Kept& kept);
  void settle_all(Surface& surface);
  void open_plots(const Surface& surface);
  // Closed, or open from row `from_row` down.
  void set_gate(const Surface& surface, bool closed, int from_row = 0);
  void keep_texts_of(const Surface& surface, const Frame& frame);

  PlotGate gate_;
  Frame current_;
  Frame previous_;  // the last frame that drew something, without pixels
  bool previous_known_ = false;
  bool holding_ = false;     // every call so far repeats the previous frame's
  std::size_t held_ = 0;     // how many: they stay in previous_ until painted
  bool has_pixels_ = false;  // the current frame stored pixels
  std::vector<Kept> kept_;
  std::vector<char> kept_bytes_;
  std::vector<Rect> holes_;  // scratch for a fill around owed texts
};

}  // namespace port
