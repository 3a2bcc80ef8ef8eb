// The Wayland host: one xdg-shell toplevel drawn from wl_shm buffers, its
// pointer and keyboard, spoken to the compositor through wayland-client.
//
// Implemented:
//  [x] Reaching the compositor (wayland_connect.cpp): WAYLAND_DISPLAY (or
//      WAYLAND_SOCKET) names it; unset is NotNamed (libwayland's default
//      socket is not guessed at). libwayland's own lines (XDG_RUNTIME_DIR
//      unset, a socket path too long) become the reason in ours. Every wait
//      until the window's first frame is in the compositor's hands is
//      bounded: a compositor that sends nothing for kSilenceMs is given up
//      with one line (at the connection, with the others the start-up
//      tried; later, with exit 1), one that answers slowly is waited for.
//      A compositor without wl_compositor 4, wl_shm or xdg_wm_base fails.
//  [x] The window (wayland_window.cpp): title as given, app_id
//      project::kAppId (the desktop file's name and StartupWMClass), min =
//      max size so tiling compositors float it.
//  [x] Decorations: server-side through xdg-decoration where offered (and
//      granted); otherwise our own classic frame (classic_frame.h): the
//      classic border and caption with the title, a close box that asks to
//      close (pushed in while held over it), and xdg_toplevel.move from the
//      caption (wayland_frame.cpp). Not libdecor: without its cairo plugin,
//      which Debian only recommends, it draws nothing at all, and the frame
//      this window needs is a few rectangles in the port's own metrics and
//      font, the same on every compositor.
//  [x] Present (wayland_present.cpp): two wl_shm buffers; a frame goes into
//      one the compositor has released (the one committed last when it is
//      free already, which then needs only this frame's changes), with only
//      the changed rectangles copied and damaged (damage_buffer). With
//      neither released, nothing is queued: the changes wait and go with the
//      next present that finds a free buffer. An unchanged frame sends
//      nothing.
//  [x] Pause: to the nanosecond, not watching the socket; the next pump reads
//      all that came meanwhile (one wake a frame, dragging or idle). A
//      reader thread stands by: while the main thread has not read for a
//      while (busy, or swapped out), it reads the socket as the compositor
//      sends, so that the compositor, which drops a client whose buffer is
//      full, keeps us; the listeners still run on the main thread only,
//      inside the port's calls.
//  [x] Input (wayland_input.cpp): left, right and middle buttons, each press
//      going where it is (client or frame) unless the program captures, its
//      release where the press went; motion during a held button keeps
//      coming outside the surface, with negative and too-large coordinates
//      (the implicit grab, which is what SetCapture promises here), each
//      motion handed on (the port keeps the newest of a run). Keys through
//      libxkbcommon with the keymap the compositor sends, as the X11 host
//      builds them (xkb_key_event.h): virtual-key codes, set-1 scan codes,
//      the character typed, Alt and AltGr (Ctrl+Alt) as they are once the
//      key has changed; repeat generated from repeat_info as KeyDown with
//      `repeat` (key_repeat.h). xdg_toplevel.close is Kind::Close. The
//      pointer over the window is the arrow of XCURSOR_THEME / XCURSOR_SIZE.
//  [x] The window menu the port runs (wayland_menu.cpp): an xdg_popup at the
//      client area's top-left, drawn as the page draws its menu, grabbing
//      the seat with the press that opened it; a release on an item chooses
//      it, the compositor's popup_done (a press beside our surfaces) closes
//      the menu, presses on the window are the window's.
//  [x] A broken connection ends the process with exit 1 and one line, with
//      the protocol error libwayland gave, if any.
//  [x] HiDPI (window_geometry.h): the buffer scale is the output's (the
//      largest of those the window is on), so the buffer's pixels are the
//      output's; each program pixel is SKIVORA_SCALE of them in place of the
//      output's scale, never multiplied with it; the buffer padded by less
//      than a logical pixel where that is not a whole number of them; never
//      larger than lets the window fit on the output.
//  [x] No wl_seat at all (weston headless): the window shows and frames run;
//      xdg_toplevel.close still ends it (nothing there can send one without
//      a seat, so the tests close it through sway).
// Notional:
//  [~] Screen coordinates: Wayland gives no global position and no window
//      position. The client origin is fixed at (kOriginX, kOriginY), as if
//      the window's outer corner were at the screen's; CursorPos is the last
//      pointer position the surface was told, in client pixels, plus that
//      origin, so ScreenToClient gives exact client coordinates.
//  [~] The grab: GrabPointer only records the capture; the compositor's
//      implicit grab while a button is held is what keeps motion coming.
// Not implemented:
//  [ ] Fractional output scales: wl_output reports them rounded up, and the
//      compositor scales the buffer down (not crisp); the fractional-scale
//      protocol is not used.
//  [ ] CaptureLost (Wayland tells no client when another takes the pointer
//      other than by wl_pointer.leave after the button is up).
//  [ ] Moving the window from the program: Wayland lets a client start only
//      an interactive move with a pointer press, so the window menu's Move
//      stays greyed. The popup lights no item under the pointer (the page's
//      does not either).
//  [ ] Mouse wheel, touch, tablets, text input, the window icon (Wayland has
//      no protocol for it: shells take the icon from the desktop file).
// Not survivable:
//  [ ] A stop of the whole process (SIGSTOP, a debugger, a frozen cgroup)
//      longer than the compositor's buffer for us holds while input comes:
//      every thread stops, the reader too, and the compositor drops us.
//  [ ] A burst that fills that buffer within one frame while the main thread
//      is on time: the reader stands by until the main thread is late.
#include "platform/wayland/wayland_host.h"

#include <cerrno>
#include <vector>

#include "platform/desktop/clock.h"
#include "platform/wayland/wayland_state.h"

namespace port::wayland {

State w;

namespace {

void PumpEvents(host::EventSink sink) {
  if (w.display == nullptr) return;
  // Once a pause: what arrives while the program works through the queue
  // waits for the next frame, as it would have waited in the socket.
  if (w.read_due) {
    w.read_due = false;
    ReadNow();
  }
  if (wl_display_flush(w.display) < 0 && errno != EAGAIN) ConnectionLost();
  GenerateRepeats();
  std::vector<host::Event> ready;
  ready.swap(w.events);
  for (const auto& e : ready) sink(e);
  ready.clear();
  if (w.events.empty()) w.events.swap(ready);  // keep the capacity
}

host::Point ClientOrigin() {
  return {kOriginX, kOriginY};
}

host::Point CursorPos() {
  return {kOriginX + w.last_client.x, kOriginY + w.last_client.y};
}

void GrabPointer(bool grab) {
  w.grabbed = grab;
}

// Sleeps to the nanosecond, not watching the socket: the next pump reads
// whatever came meanwhile at once. Watching it would wake the process for
// every motion and release while dragging.
void Pause(std::uint32_t milliseconds) {
  const desktop::Deadline deadline = desktop::Deadline::In(milliseconds);
  if (w.display != nullptr && wl_display_flush(w.display) < 0 && errno != EAGAIN) ConnectionLost();
  desktop::SleepUntil(deadline);
  w.read_due = true;
}

}  // namespace

constexpr host::Host kHost = {
    .name = "Wayland",
    .connect = Connect,
    .open_window = OpenWindow,
    .map_window = MapWindow,
    .discard_window = DiscardWindow,
    .pump_events = PumpEvents,
    .cursor_pos = CursorPos,
    .client_origin = ClientOrigin,
    .grab_pointer = GrabPointer,
    .present = Present,
    .pause = Pause,
    .milliseconds = desktop::Milliseconds,
    .show_window_menu = ShowWindowMenu,
};

}  // namespace port::wayland
