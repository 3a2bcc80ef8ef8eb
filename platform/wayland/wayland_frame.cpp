// Our classic frame under the pointer, where the compositor draws none: the
// caption moves the window, the close box asks to close.
#include "platform/wayland/wayland_state.h"

namespace port::wayland {

void FramePress(FramePart part, std::uint32_t serial) {
  if (part == FramePart::CloseBox) {
    w.close_pressed = true;
  } else if (part == FramePart::Caption && w.seat != nullptr) {
    xdg_toplevel_move(w.toplevel, w.seat, serial);
  }
}

void FrameRelease(FramePart part) {
  if (w.close_pressed && part == FramePart::CloseBox) {
    host::Event e;
    e.kind = host::Event::Kind::Close;
    Push(e);
  }
  w.close_pressed = false;
}

}  // namespace port::wayland
