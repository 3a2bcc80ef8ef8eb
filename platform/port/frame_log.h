// The drawing calls of a frame, kept to tell a frame that repeats the one
// before it call for call. Each call paints a fixed area with a fixed content
// whatever was there (opaque fills, opaque text), so such a frame paints
// exactly the picture the surface already holds: its calls are held back while
// they keep matching, and dropped when the frame ends matching to the last.
// The first call that differs, a pixel store, or a read of the surface first
// paints what was held. Frames with pixels are never held (a drag changes
// them every frame, and logging each one would cost more than it saves).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/port/surface.h"

namespace port {

class FrameLog {
 public:
  // A new frame begins; closes the surface's pixel gate so that the frame's
  // first pixel store comes to pixels_ahead().
  void begin_frame(Surface& surface);
  // The frame's drawing calls, painted now or held.
  void fill(Surface& surface, const Rect& area, std::uint32_t xrgb);
  void text(Surface& surface, int x, int y, std::span<const char> bytes, std::uint32_t ink,
            std::uint32_t paper);
  // Before the frame's first pixel store: paints what is held, opens the gate.
  void pixels_ahead(Surface& surface);
  // Before the surface is read mid-frame: paints what is held.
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
    friend bool operator==(const Call&, const Call&) = default;
  };
  struct Frame {
    std::vector<Call> calls;
    std::vector<char> bytes;
    [[nodiscard]] std::span<const char> text_of(const Call& c) const {
      return std::span(bytes).subspan(c.text_begin, c.text_size);
    }
  };

  void record(Surface& surface, Call call, std::span<const char> bytes);
  void paint_held(Surface& surface);
  static void paint(Surface& surface, const Call& call, std::span<const char> text);

  Frame current_;
  Frame previous_;  // the last frame that drew something, without pixels
  bool previous_known_ = false;
  bool holding_ = false;     // every call so far repeats the previous frame's
  bool has_pixels_ = false;  // the current frame stored pixels
};

}  // namespace port
