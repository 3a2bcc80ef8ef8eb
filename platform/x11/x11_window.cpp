// The window: made at the client size times the scale, with the properties
// a window manager and a task bar read, mapped with a retry for window
// managers that drop a first map.
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/desktop/clock.h"
#include "platform/desktop/display_scale.h"
#include "platform/desktop/window_icon.h"
#include "platform/x11/x11_state.h"
#include "project_identity.h"

namespace port::x11 {

namespace {

// A window manager that drops the map request is asked again this often.
constexpr std::uint32_t kMapRetryMs = 250;
// MapWindow waits this long for the map, as a window manager maps within
// milliseconds as a rule; PumpEvents goes on asking after it.
constexpr std::uint32_t kMapWaitMs = 1000;

// WM_CLASS: the instance name (the command) and the class, the app id the
// installed desktop entry is named after and its StartupWMClass repeats,
// which task bars match windows to entries (and their icons) by. Both
// strings end in a NUL, as ICCCM lays the property out.
std::string WmClass() {
  std::string value(project::kWmInstance);
  value += '\0';
  value += project::kAppId;
  value += '\0';
  return value;
}

void SetProperty(xcb_atom_t property, xcb_atom_t type, std::uint8_t format, std::size_t count,
                 const void* data) {
  xcb_change_property(x.connection, XCB_PROP_MODE_REPLACE, x.window, property, type, format,
                      static_cast<std::uint32_t>(count), data);
}

bool Ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Interned together: one round trip for all.
void InternAtoms() {
  struct Want {
    const char* name;
    xcb_atom_t* atom;
  };
  Atoms& a = x.atoms;
  const std::array<Want, 8> wants = {{
      {"WM_PROTOCOLS", &a.wm_protocols},
      {"WM_DELETE_WINDOW", &a.wm_delete_window},
      {"_NET_WM_NAME", &a.net_wm_name},
      {"_NET_WM_ICON_NAME", &a.net_wm_icon_name},
      {"_NET_WM_ICON", &a.net_wm_icon},
      {"_NET_WM_PID", &a.net_wm_pid},
      {"UTF8_STRING", &a.utf8_string},
      {"_MOTIF_WM_HINTS", &a.motif_wm_hints},
  }};
  std::array<xcb_intern_atom_cookie_t, wants.size()> cookies{};
  for (std::size_t i = 0; i < wants.size(); ++i)
    cookies[i] = xcb_intern_atom(
        x.connection, 0, static_cast<std::uint16_t>(std::strlen(wants[i].name)), wants[i].name);
  for (std::size_t i = 0; i < wants.size(); ++i) {
    auto* reply = static_cast<xcb_intern_atom_reply_t*>(WaitReply(cookies[i].sequence));
    *wants[i].atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
  }
}

// RESOURCE_MANAGER of the first screen's root, where xrdb puts it.
std::string Resources() {
  const xcb_screen_t* first = xcb_setup_roots_iterator(xcb_get_setup(x.connection)).data;
  const xcb_get_property_cookie_t cookie = xcb_get_property(
      x.connection, 0, first->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, kResourceUnits);
  auto* reply = static_cast<xcb_get_property_reply_t*>(WaitReply(cookie.sequence));
  std::string text;
  if (reply != nullptr && reply->format == 8)
    text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                static_cast<std::size_t>(xcb_get_property_value_length(reply)));
  std::free(reply);
  return text;
}

// SKIVORA_SCALE when set, else what the desktop asks for; no larger than
// lets the client area fit on the screen.
int ChooseScale(int width, int height) {
  int scale = 0;
  const char* asked = std::getenv("SKIVORA_SCALE");
  if (asked != nullptr && asked[0] != '\0') {
    if (const auto n = desktop::ParseScale(asked))
      scale = *n;
    else
      std::fprintf(stderr,
                   "skivora: SKIVORA_SCALE=%s is not a whole number from 1 to %d; ignored\n", asked,
                   desktop::kMaxScale);
  }
  if (scale == 0) {
    const std::string resources = Resources();
    scale = desktop::DesktopScale(std::getenv("GDK_SCALE"),
                                  resources.empty() ? nullptr : resources.c_str());
  }
  while (scale > 1 &&
         (width * scale > x.screen->width_in_pixels || height * scale > x.screen->height_in_pixels))
    --scale;
  return scale;
}

// WS_CAPTION | WS_SYSMENU: a caption with the close box and nothing to
// minimise or maximise with. Window managers that honour the Motif hints
// take that from both fields, the functions offered and the decorations
// (openbox keeps its buttons whatever they say).
void OfferOnlyMoveAndClose() {
  constexpr std::uint32_t kHintFunctions = 1 << 0;
  constexpr std::uint32_t kHintDecorations = 1 << 1;
  constexpr std::uint32_t kFunctionMove = 1 << 2;
  constexpr std::uint32_t kFunctionClose = 1 << 5;
  constexpr std::uint32_t kDecorBorder = 1 << 1;
  constexpr std::uint32_t kDecorTitle = 1 << 3;
  constexpr std::uint32_t kDecorMenu = 1 << 4;
  const std::array<std::uint32_t, 5> hints = {kHintFunctions | kHintDecorations,
                                              kFunctionMove | kFunctionClose,
                                              kDecorBorder | kDecorTitle | kDecorMenu, 0, 0};
  SetProperty(x.atoms.motif_wm_hints, x.atoms.motif_wm_hints, 32, hints.size(), hints.data());
}

// Not resizable: the least and the most size are the size. No position:
// the window manager places it.
void FixTheSize(int width, int height) {
  constexpr std::uint32_t kMinSize = 1 << 4;
  constexpr std::uint32_t kMaxSize = 1 << 5;
  std::array<std::uint32_t, 18> hints{};
  hints[0] = kMinSize | kMaxSize;
  hints[5] = hints[7] = static_cast<std::uint32_t>(width);
  hints[6] = hints[8] = static_cast<std::uint32_t>(height);
  SetProperty(XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, hints.size(), hints.data());
  // It takes the keyboard focus, and opens as a normal window.
  constexpr std::uint32_t kInputHint = 1 << 0;
  constexpr std::uint32_t kStateHint = 1 << 1;
  const std::array<std::uint32_t, 9> wm_hints = {kInputHint | kStateHint, 1, 1, 0, 0, 0, 0, 0, 0};
  SetProperty(XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, wm_hints.size(), wm_hints.data());
}

// The title through properties alone: _NET_WM_NAME in UTF-8, and WM_NAME,
// which is Latin-1, only when the title is ASCII; the same for the icon's.
void Name(std::string_view title) {
  SetProperty(x.atoms.net_wm_name, x.atoms.utf8_string, 8, title.size(), title.data());
  SetProperty(x.atoms.net_wm_icon_name, x.atoms.utf8_string, 8, title.size(), title.data());
  if (Ascii(title)) {
    SetProperty(XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, title.size(), title.data());
    SetProperty(XCB_ATOM_WM_ICON_NAME, XCB_ATOM_STRING, 8, title.size(), title.data());
  }
  const std::string wm_class = WmClass();
  SetProperty(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, wm_class.size(), wm_class.data());
  const auto pid = static_cast<std::uint32_t>(getpid());
  SetProperty(x.atoms.net_wm_pid, XCB_ATOM_CARDINAL, 32, 1, &pid);
  std::array<char, 256> host{};
  if (gethostname(host.data(), host.size() - 1) == 0)
    SetProperty(XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8, std::strlen(host.data()),
                host.data());
  SetProperty(x.atoms.wm_protocols, XCB_ATOM_ATOM, 32, 1, &x.atoms.wm_delete_window);
  // Task bars and window lists show the icon the package installs.
  SetProperty(x.atoms.net_wm_icon, XCB_ATOM_CARDINAL, 32, desktop::kWindowIconsLength,
              desktop::kWindowIcons);
}

// No window manager's frame around our window.
bool ParentIsRoot() {
  const xcb_query_tree_cookie_t cookie = xcb_query_tree(x.connection, x.window);
  auto* tree = static_cast<xcb_query_tree_reply_t*>(WaitReply(cookie.sequence));
  const bool root = tree != nullptr && tree->parent == x.screen->root;
  std::free(tree);
  return root;
}

// A colour map of our own shows only while installed: a window manager
// installs the focused window's (ICCCM), and with none running that is ours
// to do, or the window shows its pixels through the screen's default map.
void InstallOwnColourMap() {
  if (x.colormap == x.screen->default_colormap) return;
  const xcb_get_window_attributes_cookie_t cookie =
      xcb_get_window_attributes(x.connection, x.screen->root);
  auto* root = static_cast<xcb_get_window_attributes_reply_t*>(WaitReply(cookie.sequence));
  // A window manager is the one client that redirects the root's children.
  if (root != nullptr && (root->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT) == 0)
    xcb_install_colormap(x.connection, x.colormap);
  std::free(root);
}

std::uint8_t MapState() {
  const xcb_get_window_attributes_cookie_t cookie =
      xcb_get_window_attributes(x.connection, x.window);
  auto* attributes = static_cast<xcb_get_window_attributes_reply_t*>(WaitReply(cookie.sequence));
  const std::uint8_t state =
      attributes != nullptr ? attributes->map_state : std::uint8_t{XCB_MAP_STATE_UNMAPPED};
  std::free(attributes);
  return state;
}

// The window is on screen: what follows once. With no window manager
// nobody gives the window the focus; with one, it is the manager's to give.
void OnScreen(bool without_a_window_manager) {
  x.map_pending = false;
  x.viewable = true;
  if (without_a_window_manager)
    xcb_set_input_focus(x.connection, XCB_INPUT_FOCUS_PARENT, x.window, XCB_CURRENT_TIME);
  InstallOwnColourMap();
  Flush();
  // Start-up ends once a frame is on screen: the first present after
  // this, or the one made before the window showed.
  if (x.presented) DisarmStartupBound();
}

void AskToMap() {
  xcb_map_window(x.connection, x.window);
  Flush();
  x.map_asked_at = desktop::Milliseconds();
}

// True once the window is on screen, as the server says when asked.
bool Shown() {
  const std::uint8_t state = MapState();
  if (state == XCB_MAP_STATE_VIEWABLE) {
    OnScreen(ParentIsRoot());
    return true;
  }
  if (state == XCB_MAP_STATE_UNMAPPED && desktop::Milliseconds() - x.map_asked_at >= kMapRetryMs)
    AskToMap();
  return false;
}

// What the events read while waiting say of the map.
struct MapSigns {
  bool mapped = false;      // our window was mapped
  bool exposed = false;     // and is on screen: only a viewable window is exposed
  bool reparented = false;  // into a window manager's frame
};

// Keeps every event the server has sent so far for the pump, as far as
// there is room, noting what they say of our window's map.
void KeepEvents(MapSigns& signs) {
  while (x.early_count < x.early.size()) {
    xcb_generic_event_t* e = xcb_poll_for_queued_event(x.connection);
    if (e == nullptr) {
      PassInput();
      e = xcb_poll_for_event(x.connection);
    }
    if (e == nullptr) return;
    x.early[x.early_count++] = e;
    switch (e->response_type & 0x7F) {
      case XCB_MAP_NOTIFY:
        if (reinterpret_cast<const xcb_map_notify_event_t*>(e)->window == x.window)
          signs.mapped = true;
        break;
      case XCB_EXPOSE:
        if (reinterpret_cast<const xcb_expose_event_t*>(e)->window == x.window)
          signs.exposed = true;
        break;
      case XCB_REPARENT_NOTIFY:
        if (reinterpret_cast<const xcb_reparent_notify_event_t*>(e)->window == x.window)
          signs.reparented = true;
        break;
      default:
        break;
    }
  }
}

const desktop::Deadline& Earlier(const desktop::Deadline& a, const desktop::Deadline& b) {
  const bool a_first =
      a.at.tv_sec < b.at.tv_sec || (a.at.tv_sec == b.at.tv_sec && a.at.tv_nsec < b.at.tv_nsec);
  return a_first ? a : b;
}

}  // namespace

bool CreateWindow(std::string_view title, int client_width, int client_height) {
  std::string why;
  if (!ChooseVisual(why)) {
    std::fprintf(stderr, "skivora: %s\n", why.c_str());
    return false;
  }
  InternAtoms();
  x.scale = ChooseScale(client_width, client_height);
  const int width = client_width * x.scale;
  const int height = client_height * x.scale;
  x.frame = {0, 0, width, height};
  x.window = xcb_generate_id(x.connection);
  // White beyond the frame where the window is made larger (with no window
  // manager anyone can): the ground every surface starts from.
  constexpr std::uint32_t kEvents = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
                                    XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                    XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_EXPOSURE |
                                    XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE;
  const std::array<std::uint32_t, 4> values = {x.white_pixel, 0, kEvents, x.colormap};
  const xcb_void_cookie_t made = xcb_create_window_checked(
      x.connection, x.depth, x.window, x.screen->root, 0, 0, static_cast<std::uint16_t>(width),
      static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, x.visual,
      XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP, values.data());
  xcb_generic_error_t* error = CheckRequest(made);
  if (error != nullptr) {
    std::fprintf(stderr, "skivora: the X server refused to make the window (error %u)\n",
                 error->error_code);
    std::free(error);
    x.window = 0;
    return false;
  }
  OfferOnlyMoveAndClose();
  FixTheSize(width, height);
  Name(title);
  // The icons are start-up's largest request: on to the server before
  // libxcb has more to write (x11_waits.cpp says why).
  Flush();
  x.gc = xcb_generate_id(x.connection);
  xcb_create_gc(x.connection, x.gc, x.window, 0, nullptr);
  x.ink = 0;  // a new GC's foreground
  x.resend_all = true;
  return true;
}

void MapWindow() {
  if (x.window == 0) return;
  ArmStartupBound("showing the window");
  x.map_pending = true;
  AskToMap();
  // Woken by the server, not by a clock, and told by its events: our map
  // and no window manager's frame, or an expose, is the window on screen,
  // with no reply to wait for. The server is asked only when a retry is
  // due, for a window manager that drops a map. By the clock, not by turns:
  // over a slow link each look costs.
  const desktop::Deadline give_up = desktop::Deadline::In(kMapWaitMs);
  MapSigns signs;
  bool ask = false;
  while (!(ask && Shown())) {
    if (x.early_count == x.early.size() || give_up.passed()) break;
    KeepEvents(signs);  // what came with the last reply, or since
    if (signs.exposed || (signs.mapped && !signs.reparented)) {
      OnScreen(!signs.reparented);
      break;
    }
    const std::uint32_t since = desktop::Milliseconds() - x.map_asked_at;
    ask = since >= kMapRetryMs;
    if (!ask) {
      const desktop::Deadline retry = desktop::Deadline::In(kMapRetryMs - since);
      ask = !AwaitInput(Earlier(retry, give_up));
    }
  }
  x.maybe_readable = true;
}

host::Point AskOrigin() {
  const xcb_translate_coordinates_cookie_t cookie =
      xcb_translate_coordinates(x.connection, x.window, x.screen->root, 0, 0);
  auto* reply = static_cast<xcb_translate_coordinates_reply_t*>(WaitReply(cookie.sequence));
  x.maybe_readable = true;
  if (reply != nullptr) {
    x.origin = {reply->dst_x, reply->dst_y};
    x.origin_known = true;
  }
  std::free(reply);
  return x.origin;
}

void RetryMap() {
  if (x.map_pending && desktop::Milliseconds() - x.map_asked_at >= kMapRetryMs) Shown();
}

void DestroyWindow() {
  if (x.window == 0) return;
  if (x.grabbed) xcb_ungrab_pointer(x.connection, XCB_CURRENT_TIME);
  DestroyMenu();
  ReleaseImage();
  for (std::size_t i = x.early_next; i < x.early_count; ++i) std::free(x.early[i]);
  x.early_count = x.early_next = 0;
  x.unsent.clear();
  xcb_free_gc(x.connection, x.gc);
  xcb_destroy_window(x.connection, x.window);
  xcb_flush(x.connection);
  x.window = 0;
  x.gc = 0;
  x.grabbed = x.grab_pending = x.left_held = false;
  x.map_pending = x.viewable = false;
  x.presented = false;
  x.origin_known = false;
  x.scale = 1;
}

}  // namespace port::x11
