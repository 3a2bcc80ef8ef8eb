// A window's surface with the frame log in front of it: every drawing call
// goes through here, so the log sees all of a frame and its pixel gate stays
// its own. Hosts and tests read the surface; only this class writes it.
// Built with SKIVORA_FRAME_LOG off, the calls go straight to the surface, so
// that what the log saves can be measured side by side.
#pragma once

#include <cstdint>
#include <span>

#include "platform/port/frame_log.h"
#include "platform/port/surface.h"
#include "platform/port/text_cp932.h"

namespace port {

#ifdef SKIVORA_NO_FRAME_LOG
inline constexpr bool kFrameLog = false;
#else
inline constexpr bool kFrameLog = true;
#endif

class Canvas {
 public:
  Canvas(int width, int height) : surface_(width, height), log_(surface_) {}

  [[nodiscard]] const Surface& surface() const { return surface_; }

  // A frame is drawn between these two (the window's first DC out, its last
  // one back).
  void begin_frame() {
    if constexpr (kFrameLog) log_.begin_frame(surface_);
  }
  void end_frame() {
    if constexpr (kFrameLog) (void)log_.end_frame(surface_);
  }

  void fill(const Rect& area, std::uint32_t xrgb) {
    if constexpr (kFrameLog) {
      log_.fill(surface_, area, xrgb);
    } else {
      surface_.fill(area, xrgb);
    }
  }
  void text(int x, int y, std::span<const char> bytes, std::uint32_t ink, std::uint32_t paper) {
    if constexpr (kFrameLog) {
      log_.text(surface_, x, y, bytes, ink, paper);
    } else {
      (void)DrawTextCp932(surface_, x, y, bytes, ink, paper);
    }
  }
  // As Surface::plot. Once a frame's pixels are under way, a store is one
  // check of the gate and the store itself.
  bool plot(int x, int y, std::uint32_t xrgb) {
    if (log_.gate().admits(x, y)) [[likely]] {
      surface_.store(x, y, xrgb);
      return true;
    }
    return log_.gate().gated && plot_gated(x, y, xrgb);
  }
  // The pixel at (x, y), which must be on the surface, as the frame's calls
  // so far leave it.
  [[nodiscard]] std::uint32_t read(int x, int y) {
    if constexpr (kFrameLog) log_.read_ahead(surface_);
    return surface_.at(x, y);
  }

  // As Surface::take_damage(); the rectangles are surface().changed_areas().
  Rect take_damage() { return surface_.take_damage(); }

 private:
  // A store the gate turned away: the frame's first, the first since a text,
  // or one among texts the log still keeps.
  bool plot_gated(int x, int y, std::uint32_t xrgb);

  Surface surface_;
  FrameLog log_;
};

}  // namespace port
