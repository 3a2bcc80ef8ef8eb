// The X11 host: one window on one XCB connection, its mouse and keyboard,
// and frames in the screen's own format.
//
// Implemented:
//  [x] Connecting to the display DISPLAY names, read as libxcb reads it
//      (display_name.h: [protocol/]host:N.S, [v6]:N, the abstract socket,
//      the file, then TCP for :N) and offering the cookie libxcb would
//      (x11_cookie.cpp: the local host's for a Unix socket, 127.0.0.1, ::1
//      and ::ffff:127.0.0.1; XDM-AUTHORIZATION-1 before MIT-MAGIC-COOKIE-1).
//      The socket and the setup are ours (x11_connect.cpp, x11_handshake.cpp),
//      so a failure says what failed: nothing there, no descriptor left,
//      the server's own reason for refusing and the cookie offered or why
//      none was, something there that does not speak X (those three
//      without advice to find another display). Every wait until the
//      window shows its first frame is a poll with a deadline
//      (x11_waits.cpp): a server that sends nothing for 5 s is given up with
//      one line, one that answers slowly is waited for. Meanwhile libxcb
//      reads a socket pair of ours that holds only whole packets
//      (x11_relay.cpp), so that a server stopping inside a reply is given
//      up too; libxcb waits inside itself for the rest of a packet. The
//      keymap is read in the first pause after that, as libxkbcommon waits
//      inside itself too; a key that comes first waits for it. A server
//      that stops later is waited for, as any client does. Starting needs
//      two descriptors beside the standard three for a moment, three to
//      relay (ulimit -n 6; with fewer libxcb reads the server itself), and
//      keeps one.
//  [x] The screen DISPLAY names (":0.1"), natively.
//  [x] Every visual (x11_present.cpp): TrueColor at any depth, DirectColor
//      with straight ramps in a colour map of ours, and a screen whose own
//      visual is PseudoColor or DirectColor through a colour cube shared in
//      its default colour map (the nearest colours it holds where it has no
//      room, ramp by ramp on a DirectColor one). A screen whose own visual
//      is grey or of fixed colours draws through a TrueColor visual of its
//      depth, in a colour map of ours that we install where no window
//      manager runs (one that does installs the focused window's). Grey and
//      fixed-colour visuals forced are refused with one line.
//      SKIVORA_X11_VISUAL=0x.. forces a visual, as the tests do.
//  [x] The window (x11_window.cpp): the exact client size times the scale,
//      not resizable (the least and most size), placed by the window manager
//      (no position asked for), white beyond the frame, the title in
//      _NET_WM_NAME and WM_NAME (ASCII only) with no locale machinery, the
//      icon's name, icons of several sizes, WM_CLASS skivora, the Motif hints
//      of a caption with a close box only, WM_DELETE_WINDOW as Kind::Close.
//  [x] Showing maps it and asks again while a window manager ignores the
//      request; with no window manager it takes the focus itself.
//  [x] Input: left, right and middle buttons (every press is a press, also
//      after a release the window never heard of), motion read as it
//      comes (the port keeps the newest of a run) so none piles up, keys as
//      virtual-key codes with their PC scan codes, auto-repeat and
//      Shift/Ctrl/Alt (AltGr as Ctrl+Alt) from the server's XKB keymap, and
//      the character each key types (dead keys as their accent) for
//      TranslateMessage (x11_keyboard.cpp).
//  [x] The live cursor and the client origin of the same moment, so the
//      origin is exact whoever moved the frame: while the pointer is grabbed,
//      from the last pointer event read (its root and window coordinates),
//      as the grab sends us every move; otherwise from one QueryPointer on
//      our window. The query is still made before the first event of a
//      grab, when the grab could not be had, after our window was
//      configured, reparented or mapped, and after a move reported on
//      another of our windows. While the pointer is on another screen the
//      last position on ours stays.
//  [x] Capture as a pointer grab on SetCapture; a grab that cannot be had
//      yet is taken once the window is viewable; losing the focus or being
//      unmapped lets it go and reports CaptureLost.
//  [x] Present: only the changed rectangles, converted into an image in the
//      window's format at the whole-number scale, sent through MIT-SHM on a
//      local display and in requests no longer than the server takes
//      otherwise, where a rectangle in which few pixels changed goes as
//      those pixels (points of each colour) when that is fewer bytes;
//      everything again after an expose. At most one frame in flight, and
//      past start-up nothing waits for it: until the server has answered
//      the sync behind the last frame, the changes are held, and go from
//      the pause as soon as the answer comes (a picture a round trip).
//      The shared memory goes by descriptor (a memfd, MIT-SHM 1.2), the same
//      memory whatever IPC namespace each side runs in; a SysV segment, on
//      a server without 1.2 or asked for (SKIVORA_X11_SHM=segment, as the
//      tests do), is kept only once a few pixels put from it read back as
//      written, which costs a round trip at start.
//  [x] Whole-number scaling (display_scale.h): SKIVORA_SCALE, else
//      GDK_SCALE, else Xft.dpi as X resources match it; never larger than
//      lets the window fit on the screen.
//  [x] The pause is one poll of the connection: events are read only when
//      the server sent some. Only the events used are selected.
//  [x] The window menu the port runs (x11_menu.cpp), where no window manager
//      runs (none owns WM_S0 or names itself in _NET_SUPPORTING_WM_CHECK):
//      an override-redirect popup at the window's top-left, drawn as the
//      page draws its menu, holding the pointer grab; a release on an item
//      chooses it, a left press beside our windows closes the menu, other
//      presses and releases are the window's (the port's loop decides).
//      Move places the window itself, or asks a window manager for its
//      keyboard move (_NET_WM_MOVERESIZE).
//  [x] A lost connection ends the process at once with one line and exit 1.
//      SIGINT and SIGTERM keep their default action.
// Not implemented:
//  [ ] More than one window, resizing, maximising, fractional scaling.
//  [ ] While grabbed, a frame moved directly by another client (which sends
//      us nothing) under a pointer at rest: the origin is that of the last
//      event until the pointer moves again.
//  [ ] Mouse wheel, extra buttons, text input and IME (the program reads none).
//  [ ] Key-up/down of keys Win32 has no virtual-key code for (they are dropped).
//  [ ] With no descriptor to spare for the relay (ulimit -n 5) a server that
//      stops inside a reply at start-up is waited for, as libxcb waits.
//  [ ] The popup lights no item under the pointer (the page's does not
//      either); with a window manager the port's menu loop still runs when
//      that manager leaves Alt+Space to us, with nothing drawn.
#include "platform/x11/x11_host.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/desktop/clock.h"
#include "platform/desktop/display_scale.h"
#include "platform/x11/x11_state.h"

namespace port::x11 {

State x;

host::Point ToClient(int device_x, int device_y) {
  return {desktop::FloorDiv(device_x, x.scale), desktop::FloorDiv(device_y, x.scale)};
}

bool ToButton(xcb_button_t button, host::Button& out) {
  switch (button) {
    case XCB_BUTTON_INDEX_1:
      out = host::Button::Left;
      return true;
    case XCB_BUTTON_INDEX_2:
      out = host::Button::Middle;
      return true;
    case XCB_BUTTON_INDEX_3:
      out = host::Button::Right;
      return true;
    default:
      return false;
  }
}

namespace {

using host::Event;
using host::EventSink;
using host::Point;

// A screen position with its offset from the client origin scaled down, so
// that ScreenToClient on it gives client pixels.
Point ToClientScreen(Point device) {
  const Point client = ToClient(device.x - x.origin.x, device.y - x.origin.y);
  return {x.origin.x + client.x, x.origin.y + client.y};
}

host::Modifiers ModifiersOfState(std::uint16_t state) {
  constexpr std::uint16_t kLevelThree = XCB_MOD_MASK_5;
  const bool alt_gr = (state & kLevelThree) != 0;
  return {(state & XCB_MOD_MASK_SHIFT) != 0, (state & XCB_MOD_MASK_CONTROL) != 0 || alt_gr,
          (state & XCB_MOD_MASK_1) != 0 || alt_gr};
}

bool TryGrab() {
  // Moves made before the grab may have gone to another window.
  x.pointer_followed = false;
  constexpr std::uint16_t kEvents =
      XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;
  const xcb_grab_pointer_cookie_t cookie =
      xcb_grab_pointer(x.connection, 1, x.window, kEvents, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                       XCB_NONE, XCB_NONE, XCB_CURRENT_TIME);
  auto* reply = static_cast<xcb_grab_pointer_reply_t*>(WaitReply(cookie.sequence));
  const bool grabbed = reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS;
  std::free(reply);
  x.grabbed = grabbed;
  x.grab_pending = !grabbed;
  return grabbed;
}

void LoseGrab(EventSink sink) {
  x.grab_pending = false;
  if (!x.grabbed) return;
  xcb_ungrab_pointer(x.connection, XCB_CURRENT_TIME);
  x.grabbed = false;
  Event e;
  e.kind = Event::Kind::CaptureLost;
  e.left_held = x.left_held;
  sink(e);
}

// A pointer event's root and window coordinates are of one moment: the
// cursor and the origin together, as a QueryPointer would give them.
void Follow(std::int16_t root_x, std::int16_t root_y, std::int16_t event_x, std::int16_t event_y) {
  x.cursor = {root_x, root_y};
  x.origin = {root_x - event_x, root_y - event_y};
  x.origin_known = true;
}

void Button(const xcb_button_press_event_t& b, bool down, EventSink sink) {
  if (b.same_screen != 0) Follow(b.root_x, b.root_y, b.event_x, b.event_y);
  Event e;
  if (!ToButton(b.detail, e.button)) return;
  if (e.button == host::Button::Left) x.left_held = down;
  e.kind = down ? Event::Kind::ButtonDown : Event::Kind::ButtonUp;
  e.at = ToClient(b.event_x, b.event_y);
  e.modifiers = ModifiersOfState(b.state);
  e.left_held = x.left_held;
  sink(e);
}

void Handle(const xcb_generic_event_t& event, EventSink sink) {
  const std::uint8_t type = event.response_type & 0x7F;
  // A move reported on another of our windows (the menu's popup) is not
  // one of our window's: the cursor must be asked for again.
  if (type == XCB_MOTION_NOTIFY &&
      reinterpret_cast<const xcb_motion_notify_event_t&>(event).event != x.window)
    x.pointer_followed = false;
  if (MenuEvent(event, sink)) return;
  switch (type) {
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: {
      const auto& b = reinterpret_cast<const xcb_button_press_event_t&>(event);
      if (b.event == x.window) Button(b, type == XCB_BUTTON_PRESS, sink);
      break;
    }
    case XCB_MOTION_NOTIFY: {
      const auto& m = reinterpret_cast<const xcb_motion_notify_event_t&>(event);
      // On another screen the last position on ours stays, as it does for a query.
      if (m.event != x.window || m.same_screen == 0) break;
      Follow(m.root_x, m.root_y, m.event_x, m.event_y);
      Event e;
      e.kind = Event::Kind::Motion;
      e.at = ToClient(m.event_x, m.event_y);
      e.modifiers = ModifiersOfState(m.state);
      e.left_held = (m.state & XCB_BUTTON_MASK_1) != 0;
      sink(e);
      break;
    }
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE: {
      const auto& k = reinterpret_cast<const xcb_key_press_event_t&>(event);
      if (k.event == x.window) HandleKey(k, type == XCB_KEY_PRESS, sink);
      break;
    }
    case XCB_EXPOSE:
      x.resend_all = true;
      break;
    case XCB_CONFIGURE_NOTIFY:
    case XCB_REPARENT_NOTIFY:
      x.origin_known = false;
      break;
    case XCB_MAP_NOTIFY:
      x.origin_known = false;
      x.viewable = true;
      if (x.map_pending) RetryMap();
      if (x.grab_pending) TryGrab();
      break;
    case XCB_UNMAP_NOTIFY:
      // Minimised: the server has let the grab go with the window.
      x.viewable = false;
      LoseGrab(sink);
      break;
    case XCB_FOCUS_IN:
      x.down.reset();
      if (x.grab_pending) TryGrab();
      break;
    case XCB_FOCUS_OUT: {
      const auto& f = reinterpret_cast<const xcb_focus_out_event_t&>(event);
      // Another window took the focus (not a keyboard grab of a moment, nor
      // the focus moving inside ours): the capture goes with it, so that
      // the other client can grab the pointer.
      x.down.reset();
      if (f.mode != XCB_NOTIFY_MODE_GRAB && f.mode != XCB_NOTIFY_MODE_UNGRAB &&
          f.detail != XCB_NOTIFY_DETAIL_INFERIOR && f.detail != XCB_NOTIFY_DETAIL_POINTER)
        LoseGrab(sink);
      break;
    }
    case XCB_CLIENT_MESSAGE: {
      const auto& c = reinterpret_cast<const xcb_client_message_event_t&>(event);
      if (c.window == x.window && c.type == x.atoms.wm_protocols && c.format == 32 &&
          c.data.data32[0] == x.atoms.wm_delete_window) {
        Event e;
        e.kind = Event::Kind::Close;
        sink(e);
      }
      break;
    }
    default:
      if (x.xkb_event != 0 && type == x.xkb_event) HandleXkbEvent(event);
      break;
  }
}

// What the server sent: those the map wait kept, then queued ones, the
// socket read only when the last pause saw it readable (or something else
// may have been read since).
xcb_generic_event_t* NextEvent() {
  if (x.early_next < x.early_count) return x.early[x.early_next++];
  x.early_next = x.early_count = 0;
  xcb_generic_event_t* e = xcb_poll_for_queued_event(x.connection);
  if (e != nullptr || !x.maybe_readable) return e;
  PassInput();
  e = xcb_poll_for_event(x.connection);
  if (e == nullptr) x.maybe_readable = false;
  return e;
}

bool IsKey(const xcb_generic_event_t* e) {
  const std::uint8_t type = e->response_type & 0x7F;
  return type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE;
}

// The key that waited for the keymap, once it is in; false while not.
bool KeyboardReady(EventSink sink) {
  if (x.keymap_pending) return false;
  if (x.waiting_key != nullptr) {
    Handle(*x.waiting_key, sink);
    std::free(x.waiting_key);
    x.waiting_key = nullptr;
  }
  return true;
}

void PumpEvents(EventSink sink) {
  if (x.map_pending) RetryMap();
  const bool keys = KeyboardReady(sink);
  // Motion too goes to the port as it comes: the port keeps only the newest
  // of a run, however many came while we were not reading. Nothing after a
  // key that waits for the keymap is read before it.
  while (x.waiting_key == nullptr) {
    xcb_generic_event_t* e = NextEvent();
    if (e == nullptr) break;
    if (!keys && IsKey(e)) {
      x.waiting_key = e;
      continue;
    }
    Handle(*e, sink);
    std::free(e);
  }
  ExitIfLost();
}

// The live pointer, and the origin of the same moment: while the grab sends
// us every move, the last one read; else, or when the window has moved
// since, a QueryPointer.
Point CursorPos() {
  if (x.window == 0) return {};
  if (x.grabbed && x.pointer_followed && x.origin_known) return ToClientScreen(x.cursor);
  const xcb_query_pointer_cookie_t cookie = xcb_query_pointer(x.connection, x.window);
  auto* reply = static_cast<xcb_query_pointer_reply_t*>(WaitReply(cookie.sequence));
  x.maybe_readable = true;
  if (reply != nullptr && reply->same_screen != 0) {
    Follow(reply->root_x, reply->root_y, reply->win_x, reply->win_y);
    x.pointer_followed = x.grabbed;
  }
  std::free(reply);
  return ToClientScreen(x.cursor);
}

Point ClientOrigin() {
  if (x.window == 0) return {};
  return x.origin_known ? x.origin : AskOrigin();
}

void GrabPointer(bool grab) {
  if (x.window == 0) return;
  if (grab) {
    if (!x.grabbed) TryGrab();
    return;
  }
  x.grab_pending = false;
  if (!x.grabbed) return;
  x.grabbed = false;
  xcb_ungrab_pointer(x.connection, XCB_CURRENT_TIME);
  xcb_flush(x.connection);
}

// One poll of the connection for the whole pause: nothing else runs while
// all is quiet. What arrives is read at the next pump, after the pause
// (the program's own cadence).
void Pause(std::uint32_t milliseconds) {
  const desktop::Deadline deadline = desktop::Deadline::In(milliseconds);
  // The keymap is read in the first pause once start-up is over: the window
  // shows its first whole frame first, however slow the link.
  if (x.keymap_pending && !StartupBoundArmed()) {
    x.keymap_pending = false;
    if (!StartKeyboard())
      std::fputs("skivora: the X server's keyboard map cannot be read; keys are ignored\n", stderr);
  }
  if (x.held != nullptr) SendHeldWhenAnswered(deadline);
  if (x.connection != nullptr && !x.maybe_readable && xcb_get_file_descriptor(x.connection) >= 0) {
    if (!AwaitInput(deadline)) return;
    x.maybe_readable = true;
  }
  desktop::SleepUntil(deadline);
}

bool OpenWindow(std::string_view title, int client_width, int client_height) {
  if (x.connection == nullptr || x.window != 0) return false;
  x.keymap_pending = x.keys == nullptr;
  if (!CreateWindow(title, client_width, client_height)) {
    ExitIfLost();
    return false;
  }
  return true;
}

}  // namespace

constexpr host::Host kHost = {
    .name = "X11",
    .connect = Connect,
    .open_window = OpenWindow,
    .map_window = MapWindow,
    .discard_window = DestroyWindow,
    .pump_events = PumpEvents,
    .cursor_pos = CursorPos,
    .client_origin = ClientOrigin,
    .grab_pointer = GrabPointer,
    .present = Present,
    .pause = Pause,
    .milliseconds = desktop::Milliseconds,
    .show_window_menu = ShowWindowMenu,
    .move_window = MoveWindow,
    .system_move = SystemMove,
};

}  // namespace port::x11
