#include "platform/port/canvas.h"

namespace port {

// Out of line, so that the inlined store saves no registers for it.
[[gnu::noinline]] bool Canvas::plot_gated(int x, int y, std::uint32_t xrgb) {
  while (log_.gate().gated && log_.pixels_ahead(surface_, x, y)) {
    if (log_.gate().admits(x, y)) {
      surface_.store(x, y, xrgb);
      return true;
    }
  }
  return false;
}

}  // namespace port
