// The least a client of the program's kind costs on XCB: a white window of
// the client size and the program's title, and a loop that polls its
// connection with a 10 ms timeout and reads every event; while the left
// button is held it marks where the last motion put the pointer (black,
// the mark before white again), one flush a turn. Idle it does one poll a
// turn and nothing else: the floor under the program's idle frame; dragging,
// what following the pointer costs at the least. bench/side_by_side.py runs
// it beside the program.
#include <poll.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdlib>

int main() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c) != 0) return 1;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t window = xcb_generate_id(c);
  const std::array<std::uint32_t, 2> values = {
      screen->white_pixel, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS |
                               XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                               XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 394, 375, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values.data());
  const char title[] = "Skivora Test 2";
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      sizeof title - 1, title);
  const xcb_gcontext_t ink = xcb_generate_id(c);
  const xcb_gcontext_t paper = xcb_generate_id(c);
  xcb_create_gc(c, ink, window, XCB_GC_FOREGROUND, &screen->black_pixel);
  xcb_create_gc(c, paper, window, XCB_GC_FOREGROUND, &screen->white_pixel);
  xcb_map_window(c, window);
  xcb_flush(c);
  pollfd connection{xcb_get_file_descriptor(c), POLLIN, 0};
  bool held = false;
  bool moved = false;
  xcb_point_t mark{-1, -1};
  xcb_point_t now{};
  for (;;) {
    poll(&connection, 1, 10);
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
      switch (e->response_type & 0x7F) {
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
          const auto* b = reinterpret_cast<const xcb_button_press_event_t*>(e);
          if (b->detail == 1) held = (e->response_type & 0x7F) == XCB_BUTTON_PRESS;
          break;
        }
        case XCB_MOTION_NOTIFY: {
          const auto* m = reinterpret_cast<const xcb_motion_notify_event_t*>(e);
          now = {m->event_x, m->event_y};
          moved = held;
          break;
        }
        default:
          break;
      }
      std::free(e);
    }
    if (xcb_connection_has_error(c) != 0) return 1;
    if (moved) {
      xcb_poly_point(c, XCB_COORD_MODE_ORIGIN, window, paper, 1, &mark);
      xcb_poly_point(c, XCB_COORD_MODE_ORIGIN, window, ink, 1, &now);
      xcb_flush(c);
      mark = now;
      moved = false;
    }
  }
}
