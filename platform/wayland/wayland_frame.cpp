// Our classic frame under the pointer, where the compositor draws none: the
// caption moves the window, the close box asks to close, drawn pushed in
// while it is held with the pointer over it.
#include "platform/wayland/classic_frame.h"
#include "platform/wayland/wayland_state.h"

namespace port::wayland {

namespace {

void ShowClosePushed(bool pushed) {
  if (pushed == w.close_shown_pushed || w.layout.close_box.empty()) return;
  w.close_shown_pushed = pushed;
  DrawCloseBox(w.frame_art, w.layout.close_box, pushed);
  w.unsent.push_back(w.layout.close_box);
  Surface::CapAreas(w.unsent);
  Commit();
}

}  // namespace

void FramePress(FramePart part, std::uint32_t serial) {
  if (part == FramePart::CloseBox) {
    w.close_pressed = true;
    ShowClosePushed(true);
  } else if (part == FramePart::Caption && w.seat != nullptr) {
    xdg_toplevel_move(w.toplevel, w.seat, serial);
  }
}

void FramePointerAt(FramePart part) {
  if (w.close_pressed) ShowClosePushed(part == FramePart::CloseBox);
}

void FrameRelease(FramePart part) {
  if (w.close_pressed && part == FramePart::CloseBox) {
    host::Event e;
    e.kind = host::Event::Kind::Close;
    Push(e);
  }
  FrameLetGo();
}

void FrameLetGo() {
  w.close_pressed = false;
  ShowClosePushed(false);
}

}  // namespace port::wayland
