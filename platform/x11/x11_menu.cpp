// The window menu where no window manager shows one for us: an
// override-redirect popup at the window's top-left, holding the pointer
// grab as menus do, so that a press anywhere reaches it or our window.
// A release on an item chooses it; a left press beside both windows closes
// the menu; the rest of the pointer's input is the window's, as under
// Windows, where the menu's loop reads it. The keys stay with the window.
// The window's moves: the port's keyboard move places it itself; with a
// window manager, _NET_WM_MOVERESIZE hands it that manager's own.
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/desktop/display_scale.h"
#include "platform/desktop/window_menu_picture.h"
#include "platform/x11/x11_state.h"

namespace port::x11 {

namespace {

using host::Event;
using host::EventSink;
using host::Point;

struct Popup {
  xcb_window_t window = 0;
  bool shown = false;
  desktop::MenuLayout layout;
  std::vector<host::MenuItem> items;
  host::WindowMenuView view;
  Point at;  // its top-left on the root, device pixels
};

Popup& ThePopup() {
  static Popup popup;
  return popup;
}

xcb_atom_t Atom(xcb_atom_t& cached, const char* name) {
  if (cached == 0) cached = InternAtom(name);
  return cached;
}

// A window manager announces itself by owning WM_Sn (ICCCM) or through
// _NET_SUPPORTING_WM_CHECK (EWMH).
bool WindowManagerRunning() {
  static xcb_atom_t wm_s0 = 0;
  static xcb_atom_t check = 0;
  const xcb_get_selection_owner_cookie_t owner =
      xcb_get_selection_owner(x.connection, Atom(wm_s0, "WM_S0"));
  auto* owned = static_cast<xcb_get_selection_owner_reply_t*>(WaitReply(owner.sequence));
  const bool by_selection = owned != nullptr && owned->owner != XCB_NONE;
  std::free(owned);
  if (by_selection) return true;
  const xcb_get_property_cookie_t cookie =
      xcb_get_property(x.connection, 0, x.screen->root, Atom(check, "_NET_SUPPORTING_WM_CHECK"),
                       XCB_ATOM_WINDOW, 0, 1);
  auto* reply = static_cast<xcb_get_property_reply_t*>(WaitReply(cookie.sequence));
  const bool by_property = reply != nullptr && xcb_get_property_value_length(reply) == 4 &&
                           *static_cast<const xcb_window_t*>(xcb_get_property_value(reply)) != 0;
  std::free(reply);
  return by_property;
}

void Draw() {
  Popup& p = ThePopup();
  Surface picture(p.layout.width, p.layout.height);
  desktop::DrawWindowMenu(picture, p.layout, p.view);
  PutPicture(p.window, picture, x.scale);
  xcb_flush(x.connection);
}

void Grab() {
  constexpr std::uint16_t kEvents =
      XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;
  const xcb_grab_pointer_cookie_t cookie =
      xcb_grab_pointer(x.connection, 1, ThePopup().window, kEvents, XCB_GRAB_MODE_ASYNC,
                       XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME);
  std::free(WaitReply(cookie.sequence));
}

void Open() {
  Popup& p = ThePopup();
  const int width = p.layout.width * x.scale;
  const int height = p.layout.height * x.scale;
  // A keyboard move may have moved the window since it was last asked.
  const Point origin = AskOrigin();
  p.at = {std::clamp(origin.x, 0, std::max(0, x.screen->width_in_pixels - width)),
          std::clamp(origin.y, 0, std::max(0, x.screen->height_in_pixels - height))};
  if (p.window == 0) {
    p.window = xcb_generate_id(x.connection);
    constexpr std::uint32_t kEvents = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                      XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_EXPOSURE;
    const std::array<std::uint32_t, 5> values = {x.white_pixel, 0, 1, kEvents, x.colormap};
    xcb_create_window(x.connection, x.depth, p.window, x.screen->root, 0, 0,
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, x.visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT |
                          XCB_CW_EVENT_MASK | XCB_CW_COLORMAP,
                      values.data());
  }
  const std::array<std::uint32_t, 5> place = {
      static_cast<std::uint32_t>(p.at.x), static_cast<std::uint32_t>(p.at.y),
      static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), XCB_STACK_MODE_ABOVE};
  xcb_configure_window(x.connection, p.window,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                           XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_STACK_MODE,
                       place.data());
  xcb_map_window(x.connection, p.window);
  p.shown = true;
  Draw();
  Grab();
}

void Close() {
  Popup& p = ThePopup();
  if (!p.shown) return;
  p.shown = false;
  xcb_ungrab_pointer(x.connection, XCB_CURRENT_TIME);
  xcb_unmap_window(x.connection, p.window);
  // The port lets the capture go before it closes the menu: no grab of the
  // window's is lost here.
  xcb_flush(x.connection);
}

bool OnPopup(Point at) {
  const Popup& p = ThePopup();
  return at.x >= 0 && at.y >= 0 && at.x < p.layout.width && at.y < p.layout.height;
}

// Whether a root point is on our window.
bool OnWindow(int root_x, int root_y) {
  const Point o = x.origin;
  return root_x >= o.x && root_y >= o.y && root_x < o.x + x.frame.width() &&
         root_y < o.y + x.frame.height();
}

void MenuRequest(unsigned command, EventSink sink) {
  Event e;
  e.kind = Event::Kind::MenuItem;
  e.key = command;
  sink(e);
}

// A button on the popup's grab beside the popup: the window's, in its
// client coordinates, as Windows hands it on.
void ToTheWindow(const xcb_button_press_event_t& b, bool down, EventSink sink) {
  Event e;
  if (!ToButton(b.detail, e.button)) return;
  if (e.button == host::Button::Left) x.left_held = down;
  e.kind = down ? Event::Kind::ButtonDown : Event::Kind::ButtonUp;
  e.at = ToClient(b.root_x - x.origin.x, b.root_y - x.origin.y);
  e.left_held = x.left_held;
  sink(e);
}

void Button(const xcb_button_press_event_t& b, bool down, EventSink sink) {
  Popup& p = ThePopup();
  const Point at = ToClient(b.event_x, b.event_y);
  if (OnPopup(at)) {
    if (down || b.detail != XCB_BUTTON_INDEX_1) return;
    const int item = desktop::MenuItemAt(p.layout, p.items, at.x, at.y);
    if (item >= 0) MenuRequest(p.items[static_cast<std::size_t>(item)].command, sink);
    return;
  }
  // A left press beside both windows is the one that only closes the menu.
  if (down && b.detail == XCB_BUTTON_INDEX_1 && !OnWindow(b.root_x, b.root_y)) {
    MenuRequest(0, sink);
    return;
  }
  ToTheWindow(b, down, sink);
}

}  // namespace

void ShowWindowMenu(const host::WindowMenuView& view) {
  if (x.window == 0) return;
  Popup& p = ThePopup();
  if (!view.open) {
    Close();
    return;
  }
  if (!p.shown && WindowManagerRunning()) return;
  p.items.assign(view.items.begin(), view.items.end());
  p.view = view;
  p.view.items = p.items;
  if (p.shown) {
    Draw();
    return;
  }
  p.layout = desktop::LayOutWindowMenu(p.items);
  Open();
}

bool MenuEvent(const xcb_generic_event_t& event, host::EventSink sink) {
  Popup& p = ThePopup();
  if (p.window == 0) return false;
  switch (event.response_type & 0x7F) {
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: {
      const auto& b = reinterpret_cast<const xcb_button_press_event_t&>(event);
      if (b.event != p.window) return false;
      if (p.shown) Button(b, (event.response_type & 0x7F) == XCB_BUTTON_PRESS, sink);
      return true;
    }
    case XCB_MOTION_NOTIFY:
      return reinterpret_cast<const xcb_motion_notify_event_t&>(event).event == p.window;
    case XCB_EXPOSE: {
      const auto& e = reinterpret_cast<const xcb_expose_event_t&>(event);
      if (e.window != p.window) return false;
      if (p.shown && e.count == 0) Draw();
      return true;
    }
    default:
      return false;
  }
}

void DestroyMenu() {
  Popup& p = ThePopup();
  if (p.window == 0) return;
  xcb_destroy_window(x.connection, p.window);
  p.window = 0;
  p.shown = false;
}

void MoveWindow(host::Point client_origin) {
  if (x.window == 0) return;
  const std::array<std::uint32_t, 2> place = {static_cast<std::uint32_t>(client_origin.x),
                                              static_cast<std::uint32_t>(client_origin.y)};
  xcb_configure_window(x.connection, x.window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y,
                       place.data());
  xcb_flush(x.connection);
  x.origin = client_origin;
  x.origin_known = false;
}

// The window manager's own keyboard move, where one runs.
bool SystemMove() {
  if (x.window == 0 || !WindowManagerRunning()) return false;
  static xcb_atom_t moveresize = 0;
  constexpr std::uint32_t kMoveKeyboard = 10;
  constexpr std::uint32_t kFromApplication = 1;
  const host::Point pointer = x.cursor;
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = x.window;
  message.type = Atom(moveresize, "_NET_WM_MOVERESIZE");
  message.data.data32[0] = static_cast<std::uint32_t>(pointer.x);
  message.data.data32[1] = static_cast<std::uint32_t>(pointer.y);
  message.data.data32[2] = kMoveKeyboard;
  message.data.data32[3] = 0;
  message.data.data32[4] = kFromApplication;
  xcb_send_event(x.connection, 0, x.screen->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(x.connection);
  return true;
}

}  // namespace port::x11
