// The real window host: one SDL2 window with a software framebuffer, its
// mouse and keyboard, for X11 first and Wayland or macOS as far as SDL goes.
//
// Implemented:
//  [x] A window of the exact client size asked for, titled as given, not
//      resizable; on X11 it sets Motif hints for move and close only, like
//      WS_CAPTION|WS_SYSMENU. Openbox ignores them and still shows minimise
//      and maximise.
//  [x] No display is a failure with one line on stderr. SDL is not let fall back
//      to its "offscreen", "dummy" or "evdev" drivers, which show nothing, unless
//      SDL_VIDEODRIVER names one (the explicit way to run with no screen).
//  [x] Present: copies the rows that changed inside the given area into the
//      window surface and sends only those (an XShmPutImage each on X11, one
//      round trip for all), nothing for an unchanged frame; converts when the
//      window surface is not XRGB8888; sends the whole surface again after an expose.
//  [x] Input: left, right and middle buttons, motion, keys as virtual-key codes
//      (key_map.h), the close box as Kind::Close (SDL_QUIT is never acted on).
//  [x] Live cursor: on X11 asked of the server at the moment of the call
//      (XQueryPointer). SDL's global state is a cache refreshed by XInput2 raw
//      motion once pumped, and another client's pointer warp (xdotool's) makes
//      none. On Wayland, which has no global position, the last position SDL
//      saw in the window plus the client origin.
//  [x] Capture only on SetCapture (SDL's auto-capture is off); a capture asked
//      for before the window has focus is taken when focus arrives; CaptureLost
//      when SDL drops the capture (focus taken by another window).
//  [x] Showing maps the window itself and asks again while a window manager
//      ignores the request, rather than SDL's unbounded wait for the map.
//  [x] SIGINT and SIGTERM keep their default action and end the process.
//  [x] A lost X connection ends the process through Xlib's default handler; no
//      SDL_Quit at exit, which could hang on a dead connection.
// Not implemented:
//  [ ] More than one window, resizing, maximising, DPI scaling.
//  [ ] Mouse wheel, extra buttons, text input and IME (the program reads none).
//  [ ] Key-up/down of keys Win32 has no virtual-key code for (they are dropped).
//  [ ] Capture on Wayland (SDL has none there); loss of a capture the X server
//      breaks without a focus change goes unreported.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_syswm.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>

#include "platform/port/host.h"
#include "platform/sdl/key_map.h"

namespace port::host {

namespace {

// Everything the host knows. Trivially destructible on purpose: when Xlib ends
// the process after losing the server, nothing of ours may run against it.
struct SdlHost {
  bool video_ready = false;
  SDL_Window* window = nullptr;
  Uint32 window_id = 0;
  SDL_Surface* window_surface = nullptr;  // the one our presents have filled
  bool capture_pending = false;           // asked for while the window had no focus
  bool captured = false;
  bool left_held = false;
  bool pointer_from_window = false;  // no global pointer position (Wayland)
#if SKIVORA_SDL_X11
  Display* x_display = nullptr;
  ::Window x_window = 0;
  bool show_pending = false;  // mapping asked for, SDL_ShowWindow not yet called
  Uint32 map_asked_at = 0;
#endif
};

static_assert(std::is_trivially_destructible_v<SdlHost>);

SdlHost state;

// More rectangles than this in one frame go as their bounding box.
constexpr std::size_t kMaxPresentRects = 64;

#if SKIVORA_SDL_X11
// SDL_ShowWindow maps the window and then waits, with no end, for the map to
// happen. A window manager can drop the request (openbox does with those that
// come while it starts up), and the program would hang before its first
// frame. So the host maps the window itself, asks again while it stays
// unmapped, and calls SDL_ShowWindow once it is mapped, when SDL waits no more.
constexpr Uint32 kMapRetryMs = 250;

bool Mapped() {
  XWindowAttributes attributes;
  return XGetWindowAttributes(state.x_display, state.x_window, &attributes) != 0 &&
         attributes.map_state != IsUnmapped;
}

// True once the window is shown.
bool ShowOnceMapped() {
  if (!Mapped()) {
    const Uint32 now = SDL_GetTicks();
    if (now - state.map_asked_at >= kMapRetryMs) {
      XMapRaised(state.x_display, state.x_window);
      XFlush(state.x_display);
      state.map_asked_at = now;
    }
    return false;
  }
  state.show_pending = false;
  SDL_ShowWindow(state.window);
  return true;
}
#endif

void SetHints() {
  // The plain window surface (MIT-SHM XShmPutImage on X11), not a renderer behind it.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Win32 captures only on SetCapture, never because a button is held.
  SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
  // Else a click within 10 ms of a focus change is dropped.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // Closing the window is the program's decision (WM_CLOSE), not SDL's.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // We never act on SDL_QUIT, so Ctrl+C and kill must keep their default action.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
}

const char* EnvOrUnset(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "(unset)";
}

// "evdev" is the dummy driver with keyboard input from /dev/input.
bool ShowsNothing(const char* driver) {
  return std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
         std::strcmp(driver, "evdev") == 0;
}

// Without either variable libwayland has no socket to try and only complains
// on stderr.
bool WaylandMayBeThere() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  return std::getenv("XDG_RUNTIME_DIR") != nullptr || (display != nullptr && display[0] == '/');
}

// SDL's own order of drivers, less those that put nothing on a screen: SDL
// would fall back to them when it reaches no display, and the program would
// run unseen.
std::string DriversThatShowSomething() {
  std::string list;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const char* name = SDL_GetVideoDriver(i);
    if (ShowsNothing(name)) continue;
    if (std::strcmp(name, "wayland") == 0 && !WaylandMayBeThere()) continue;
    if (!list.empty()) list += ',';
    list += name;
  }
  return list;
}

bool StartVideo() {
  if (state.video_ready) return true;
  SetHints();
  // A driver the user names is taken as it is, "offscreen" included.
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  if (asked == nullptr || asked[0] == '\0') {
    const std::string drivers = DriversThatShowSomething();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
  // Key events are all the program reads, never text, so Xlib need not parse
  // the locale's compose table (thousands of lines under a UTF-8 locale),
  // which was two thirds of SDL's start-up on X11 here. An XCOMPOSEFILE the
  // user set is kept.
  setenv("XCOMPOSEFILE", "/dev/null", 0);
  SDL_SetMainReady();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "skivora: no display: %s (DISPLAY=%s, WAYLAND_DISPLAY=%s)\n",
                 SDL_GetError(), EnvOrUnset("DISPLAY"), EnvOrUnset("WAYLAND_DISPLAY"));
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  state.pointer_from_window = driver != nullptr && std::strcmp(driver, "wayland") == 0;
  // Key events are all the program reads; an input method would only eat them.
  SDL_StopTextInput();
  state.video_ready = true;
  return true;
}

Point WindowPosition() {
  Point p;
  if (state.window != nullptr) SDL_GetWindowPosition(state.window, &p.x, &p.y);
  return p;
}

Modifiers CurrentModifiers() {
  const SDL_Keymod mod = SDL_GetModState();
  return {(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0};
}

bool ToButton(Uint8 sdl_button, Button& out) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT:
      out = Button::Left;
      return true;
    case SDL_BUTTON_RIGHT:
      out = Button::Right;
      return true;
    case SDL_BUTTON_MIDDLE:
      out = Button::Middle;
      return true;
    default:
      return false;
  }
}

bool StartMouseCapture() {
  if (SDL_CaptureMouse(SDL_TRUE) != 0) return false;
  state.captured = true;
  state.capture_pending = false;
  return true;
}

// SDL drops a capture by itself when the window loses focus.
void NoticeCaptureLoss(EventSink sink) {
  if (!state.captured || state.window == nullptr) return;
  if ((SDL_GetWindowFlags(state.window) & SDL_WINDOW_MOUSE_CAPTURE) != 0) return;
  state.captured = false;
  Event e;
  e.kind = Event::Kind::CaptureLost;
  e.left_held = state.left_held;
  sink(e);
}

void HandleWindowEvent(const SDL_WindowEvent& w, EventSink sink) {
  switch (w.event) {
    case SDL_WINDOWEVENT_CLOSE: {
      Event e;
      e.kind = Event::Kind::Close;
      sink(e);
      break;
    }
    case SDL_WINDOWEVENT_EXPOSED:
      // The window surface still holds the last frame: send all of it again.
      if (state.window_surface != nullptr) SDL_UpdateWindowSurface(state.window);
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      state.window_surface = nullptr;  // SDL makes a new one; it starts blank
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      if (state.capture_pending) StartMouseCapture();
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      NoticeCaptureLoss(sink);
      break;
    default:
      break;
  }
}

void Translate(const SDL_Event& sdl, EventSink sink) {
  Event e;
  switch (sdl.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (sdl.button.windowID != state.window_id) return;
      if (!ToButton(sdl.button.button, e.button)) return;
      const bool down = sdl.type == SDL_MOUSEBUTTONDOWN;
      if (e.button == Button::Left) state.left_held = down;
      e.kind = down ? Event::Kind::ButtonDown : Event::Kind::ButtonUp;
      e.at = {sdl.button.x, sdl.button.y};
      e.modifiers = CurrentModifiers();
      e.left_held = state.left_held;
      sink(e);
      return;
    }
    case SDL_MOUSEMOTION:
      if (sdl.motion.windowID != state.window_id) return;
      e.kind = Event::Kind::Motion;
      e.at = {sdl.motion.x, sdl.motion.y};
      e.modifiers = CurrentModifiers();
      e.left_held = (sdl.motion.state & SDL_BUTTON_LMASK) != 0;
      sink(e);
      return;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (sdl.key.windowID != state.window_id) return;
      const unsigned key = sdl::VirtualKey(sdl.key.keysym.sym, sdl.key.keysym.scancode);
      if (key == 0) return;
      e.kind = sdl.type == SDL_KEYDOWN ? Event::Kind::KeyDown : Event::Kind::KeyUp;
      e.key = key;
      e.modifiers = {(sdl.key.keysym.mod & KMOD_SHIFT) != 0, (sdl.key.keysym.mod & KMOD_CTRL) != 0};
      e.left_held = state.left_held;
      sink(e);
      return;
    }
    case SDL_WINDOWEVENT:
      if (sdl.window.windowID == state.window_id) HandleWindowEvent(sdl.window, sink);
      return;
    default:
      // SDL_QUIT among them: it follows the close box of the last window, and
      // signals no longer make one.
      return;
  }
}

void CopyRows(const Surface& from, const Rect& area, SDL_Surface& to) {
  const bool lock = SDL_MUSTLOCK(&to);
  if (lock && SDL_LockSurface(&to) != 0) return;
  const auto left = static_cast<std::size_t>(area.left);
  const auto bytes = static_cast<std::size_t>(area.width()) * sizeof(std::uint32_t);
  for (int y = area.top; y < area.bottom; ++y) {
    auto* dst = static_cast<unsigned char*>(to.pixels) + static_cast<std::ptrdiff_t>(y) * to.pitch +
                left * sizeof(std::uint32_t);
    std::memcpy(dst, from.row(y).subspan(left).data(), bytes);
  }
  if (lock) SDL_UnlockSurface(&to);
}

// A window surface of another layout (16-bit X servers, paletted ones): SDL
// converts while it blits, reading our pixels in place.
void ConvertRows(const Surface& from, const Rect& area, SDL_Surface& to) {
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<std::uint32_t*>(from.pixels().data()), from.width(), from.height(), 32,
      from.width() * static_cast<int>(sizeof(std::uint32_t)), SDL_PIXELFORMAT_XRGB8888);
  if (source == nullptr) return;
  SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
  SDL_Rect src{area.left, area.top, area.width(), area.height()};
  SDL_Rect dst = src;
  SDL_BlitSurface(source, &src, &to, &dst);
  SDL_FreeSurface(source);
}

#if SKIVORA_SDL_X11
// WS_CAPTION | WS_SYSMENU: a caption with the close box and nothing to
// minimise or maximise with. Window managers that honour the Motif hints
// take that from them; openbox does not.
void OfferOnlyMoveAndClose(Display* display, ::Window window) {
  constexpr unsigned long kHintFunctions = 1 << 0;
  constexpr unsigned long kHintDecorations = 1 << 1;
  constexpr unsigned long kFunctionMove = 1 << 2;
  constexpr unsigned long kFunctionClose = 1 << 5;
  constexpr unsigned long kDecorBorder = 1 << 1;
  constexpr unsigned long kDecorTitle = 1 << 3;
  constexpr unsigned long kDecorMenu = 1 << 4;
  // flags, functions, decorations, input mode, status: format 32 is long.
  unsigned long hints[5] = {kHintFunctions | kHintDecorations, kFunctionMove | kFunctionClose,
                            kDecorBorder | kDecorTitle | kDecorMenu, 0, 0};
  const Atom atom = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  XChangeProperty(display, window, atom, atom, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(hints), 5);
}
#endif

}  // namespace

bool OpenWindow(std::string_view title, int client_width, int client_height) {
  if (state.window != nullptr || !StartVideo()) return false;
  const std::string name(title);
  state.window = SDL_CreateWindow(name.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                  client_width, client_height, SDL_WINDOW_HIDDEN);
  if (state.window == nullptr) {
    std::fprintf(stderr, "skivora: cannot create a window: %s\n", SDL_GetError());
    return false;
  }
  state.window_id = SDL_GetWindowID(state.window);
#if SKIVORA_SDL_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(state.window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
    state.x_display = info.info.x11.display;
    state.x_window = info.info.x11.window;
    OfferOnlyMoveAndClose(info.info.x11.display, info.info.x11.window);
  }
#endif
  return true;
}

void MapWindow() {
  if (state.window == nullptr) return;
#if SKIVORA_SDL_X11
  if (state.x_display != nullptr) {
    state.show_pending = true;
    state.map_asked_at = SDL_GetTicks() - kMapRetryMs;
    // A window manager maps within milliseconds as a rule: wait for it up to
    // a second, as SDL would, then let PumpEvents go on asking.
    for (int i = 0; i < 100 && !ShowOnceMapped(); ++i) SDL_Delay(10);
    return;
  }
#endif
  SDL_ShowWindow(state.window);
}

void DiscardWindow() {
  if (state.window == nullptr) return;
  GrabPointer(false);
  SDL_DestroyWindow(state.window);
  // The video connection stays open for a next window.
  state.window = nullptr;
  state.window_id = 0;
  state.window_surface = nullptr;
  state.left_held = false;
#if SKIVORA_SDL_X11
  state.show_pending = false;
#endif
}

void PumpEvents(EventSink sink) {
#if SKIVORA_SDL_X11
  if (state.show_pending) ShowOnceMapped();
#endif
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) Translate(e, sink);
  NoticeCaptureLoss(sink);
}

Point CursorPos() {
#if SKIVORA_SDL_X11
  if (state.x_display != nullptr) {
    ::Window root = 0;
    ::Window child = 0;
    int root_x = 0;
    int root_y = 0;
    int window_x = 0;
    int window_y = 0;
    unsigned int mask = 0;
    if (XQueryPointer(state.x_display, XDefaultRootWindow(state.x_display), &root, &child, &root_x,
                      &root_y, &window_x, &window_y, &mask) != 0)
      return {root_x, root_y};
  }
#endif
  Point p;
  if (!state.video_ready) return p;
  if (state.pointer_from_window && state.window != nullptr) {
    // Window coordinates on screen coordinates that ScreenToClient will take
    // off again.
    SDL_GetMouseState(&p.x, &p.y);
    const Point origin = WindowPosition();
    return {p.x + origin.x, p.y + origin.y};
  }
  SDL_GetGlobalMouseState(&p.x, &p.y);
  return p;
}

Point ClientOrigin() {
  return WindowPosition();
}

void GrabPointer(bool grab) {
  if (state.window == nullptr) return;
  if (grab) {
    // SDL captures only for the window with keyboard focus.
    if (!StartMouseCapture()) state.capture_pending = true;
    return;
  }
  state.capture_pending = false;
  if (!state.captured) return;
  state.captured = false;
  SDL_CaptureMouse(SDL_FALSE);
}

void Present(const Surface& surface, std::span<const Rect> changed) {
  if (state.window == nullptr) return;
  SDL_Surface* target = SDL_GetWindowSurface(state.window);
  if (target == nullptr) return;
  const Rect whole = surface.bounds();
  // The window surface still holds the last frame, so the changed parts are
  // enough; a new one holds nothing of ours yet.
  if (target != state.window_surface) {
    changed = std::span(&whole, 1);
    state.window_surface = target;
  }
  Rect box;
  if (changed.size() > kMaxPresentRects) {
    for (const Rect& r : changed) box = Union(box, r);
    changed = std::span(&box, 1);
  }
  const Rect on_screen = Intersect(whole, Rect{0, 0, target->w, target->h});
  std::array<SDL_Rect, kMaxPresentRects> rects{};
  int count = 0;
  for (const Rect& part : changed) {
    const Rect r = Intersect(part, on_screen);
    if (r.empty()) continue;
    if (target->format->format == SDL_PIXELFORMAT_XRGB8888)
      CopyRows(surface, r, *target);
    else
      ConvertRows(surface, r, *target);
    rects[static_cast<std::size_t>(count++)] = {r.left, r.top, r.width(), r.height()};
  }
  // One request per rectangle, then one round trip for all of them.
  if (count > 0) SDL_UpdateWindowSurfaceRects(state.window, rects.data(), count);
}

void Pause(std::uint32_t milliseconds) {
  SDL_Delay(milliseconds);
}

std::uint32_t Milliseconds() {
  return SDL_GetTicks();
}

}  // namespace port::host
