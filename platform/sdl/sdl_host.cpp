// The real window host: one SDL2 window with a software framebuffer, its
// mouse and keyboard, for X11 first and Wayland or macOS as far as SDL goes.
//
// Implemented:
//  [x] A window of the exact client size asked for, titled as given, not
//      resizable. On X11 its Motif hints offer only move and close, and ask
//      for border, title and window menu, like WS_CAPTION|WS_SYSMENU: icewm
//      and fluxbox then show a close button only; openbox keeps its minimise
//      and maximise buttons whatever the hints say (its client.c: "dont let
//      mwm hints kill any buttons").
//  [x] No display is a failure with one line on stderr. SDL is not let fall back
//      to its "offscreen", "dummy" or "evdev" drivers, which show nothing, unless
//      SDL_VIDEODRIVER names one (the explicit way to run with no screen).
//  [x] Present: copies the rows that changed inside the given area into the
//      window surface and sends only those (an XShmPutImage each on X11, one
//      round trip for all), nothing for an unchanged frame; converts when the
//      window surface is not XRGB8888; sends the whole surface again after an expose.
//  [x] Every visual: TrueColor is preferred over SDL's DirectColor; depth 30,
//      the 3-3-2 of depth 8, DirectColor and PseudoColor (a colour cube in the
//      default colour map) get frames in their own format (x11_visual_image.h).
//      Grey and fixed-colour visuals fail at window creation with one line.
//  [x] A window forced larger than the frame shows white beyond it.
//  [x] The window opens on the screen DISPLAY names (":0.1").
//  [x] A display that never answers is given up after 5 s with one line.
//  [x] Motion is kept to the newest per window in Xlib's queue (x11_motion.h).
//  [x] Input: left, right and middle buttons, motion, keys as virtual-key codes
//      with their PC scan code, auto-repeat and Shift/Ctrl/Alt (AltGr as
//      Ctrl+Alt) (key_map.h), the close box as Kind::Close (SDL_QUIT is never
//      acted on).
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
//  [x] Whole-number scaling (display_scale.h): each program pixel an N x N
//      square, pointer coordinates divided by N (rounded down, so also right
//      outside the window while captured). N from SKIVORA_SCALE, else GDK_SCALE,
//      else Xft.dpi on X11; on Wayland the compositor applies the output scale.
//  [x] The window's icon (_NET_WM_ICON on X11) is the packaging icon.
//  [x] SIGINT and SIGTERM keep their default action and end the process.
//  [x] A lost X connection ends the process through Xlib's default handler; no
//      SDL_Quit at exit, which could hang on a dead connection.
// Not implemented:
//  [ ] More than one window, resizing, maximising, fractional scaling.
//  [ ] Mouse wheel, extra buttons, text input and IME (the program reads none).
//  [ ] Key-up/down of keys Win32 has no virtual-key code for (they are dropped).
//  [ ] Capture on Wayland (SDL has none there); loss of a capture the X server
//      breaks without a focus change goes unreported.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#if SKIVORA_SDL_X11
#include <X11/Xatom.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <span>
#include <string>
#include <type_traits>

#include "platform/port/host.h"
#include "platform/sdl/display_scale.h"
#include "platform/sdl/key_map.h"
#include "platform/sdl/window_icon.h"
#if SKIVORA_SDL_X11
#include "platform/sdl/x11_motion.h"
#include "platform/sdl/x11_visual_image.h"
#endif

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
  int scale = 1;                     // device pixels per client pixel, each way
#if SKIVORA_SDL_X11
  Display* x_display = nullptr;
  ::Window x_window = 0;
  bool show_pending = false;  // mapping asked for, SDL_ShowWindow not yet called
  Uint32 map_asked_at = 0;
  Uint32 last_activity = 0;  // when SDL's pump last had something to do
  Uint32 last_pump = 0;
  Uint32 last_check = 0;  // when PumpDue last looked at the connection
  // XNextRequest when XPending last found nothing: while no request has gone
  // out since, xcb has read nothing into its own queue either, and the socket
  // alone tells whether the server sent something.
  unsigned long quiet_request = 0;
  bool quiet_known = false;
  bool watched_quiet = false;  // the last pause watched the socket: silent
  ::Window x_root = 0;         // the root of the window's screen
  // Frames go through it where SDL's window surface cannot serve the visual.
  x11::VisualImage visual_image;
  bool resend_all = false;  // the visual image's window lost its contents
#endif
  Rect frame;  // the client area asked for; a window forced larger shows ground beyond
};

static_assert(std::is_trivially_destructible_v<SdlHost>);

SdlHost state;

#if SKIVORA_SDL_X11
// SDL_ShowWindow maps the window and then waits, with no end, for the map to
// happen. A window manager can drop the request (openbox does with those that
// come while it starts up), and the program would hang before its first
// frame. So the host maps the window itself, asks again while it stays
// unmapped, and calls SDL_ShowWindow once it is mapped, when SDL waits no more.
constexpr Uint32 kMapRetryMs = 250;

// With no window manager when it started, SDL_ShowWindow gives the window the
// input focus at once, which fails the whole program (BadMatch) unless the
// window is viewable: a window manager that starts meanwhile reparents it into
// a frame it maps only later. So SDL is called only once the window is viewable.
int MapState() {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(state.x_display, state.x_window, &attributes) == 0) return IsUnmapped;
  return attributes.map_state;
}

// True once the window is shown.
bool ShowOnceMapped() {
  const int map_state = MapState();
  if (map_state != IsViewable) {
    const Uint32 now = SDL_GetTicks();
    if (map_state == IsUnmapped && now - state.map_asked_at >= kMapRetryMs) {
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

#if SKIVORA_SDL_X11
// SDL's pump reads the X connection several times and keeps its own books on
// every call, on each of the program's PeekMessage calls, even while nothing
// happens. It has work only when the server sent something or SDL holds
// events, which one XPending (a single read that finds nothing) and a look at
// SDL's queue tell. For what SDL does some time after an event (it settles
// focus changes 200 ms late) it still runs once a frame for a second after
// any activity, and four times a second when all is quiet. The program asks
// again right after handling what a pump brought; within the same
// millisecond the connection is taken to be as quiet as the pump left it.
constexpr Uint32 kPumpAfterActivityMs = 1000;
constexpr Uint32 kPumpWhileActiveEveryMs = 10;
constexpr Uint32 kPumpAtLeastEveryMs = 250;

// Whether the server sent something not pumped yet.
bool InputWaiting() {
  Display* display = state.x_display;
  const bool watched = state.watched_quiet;
  state.watched_quiet = false;
  if (watched && state.quiet_known && XNextRequest(display) == state.quiet_request &&
      XEventsQueued(display, QueuedAlready) == 0)
    return false;
  const bool waiting = XPending(display) > 0;
  state.quiet_known = !waiting;
  if (!waiting) state.quiet_request = XNextRequest(display);
  return waiting;
}

bool PumpDue() {
  if (state.x_display == nullptr) return true;
  const Uint32 now = SDL_GetTicks();
  if (!state.show_pending && now == state.last_check) return false;
  if (state.show_pending || InputWaiting() ||
      SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE) {
    state.last_activity = now;
  } else {
    const Uint32 every = now - state.last_activity < kPumpAfterActivityMs ? kPumpWhileActiveEveryMs
                                                                          : kPumpAtLeastEveryMs;
    if (now - state.last_pump < every) {
      state.last_check = now;
      return false;
    }
  }
  state.last_pump = now;
  state.last_check = now;
  return true;
}

// The pause between frames, watching the X connection meanwhile when that is
// exact (see quiet_request): then the next PumpDue needs no system call of its
// own, and an idle frame makes only this one, as a bare sleep would.
bool SleepWatching(std::uint32_t milliseconds) {
  Display* display = state.x_display;
  if (display == nullptr || !state.quiet_known || XNextRequest(display) != state.quiet_request ||
      XEventsQueued(display, QueuedAlready) != 0)
    return false;
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += milliseconds / 1000;
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1'000'000L;
  if (deadline.tv_nsec >= 1'000'000'000L) {
    deadline.tv_nsec -= 1'000'000'000L;
    ++deadline.tv_sec;
  }
  pollfd connection{ConnectionNumber(display), POLLIN, 0};
  for (;;) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    timespec left{deadline.tv_sec - now.tv_sec, deadline.tv_nsec - now.tv_nsec};
    if (left.tv_nsec < 0) {
      left.tv_nsec += 1'000'000'000L;
      --left.tv_sec;
    }
    if (left.tv_sec < 0) {
      state.watched_quiet = true;
      return true;
    }
    const int ready = ppoll(&connection, 1, &left, nullptr);
    if (ready == 0) {
      state.watched_quiet = true;
      return true;
    }
    if (ready > 0) break;  // something came: sleep out the rest unwatched
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) != 0) {
  }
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

// "DISPLAY=:5 could not be opened" or "DISPLAY is not set".
std::string Tried(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] == '\0') return std::string(name) + " is not set";
  return std::string(name) + "=" + value + " could not be opened";
}

// One line a user can act on: what was tried and what to do, in the words of
// the variables they can set rather than SDL's driver names.
void ReportNoDisplay(const char* asked_driver) {
  if (asked_driver != nullptr && asked_driver[0] != '\0') {
    std::fprintf(stderr,
                 "skivora: no display to open the window on (SDL_VIDEODRIVER=%s: %s); unset "
                 "SDL_VIDEODRIVER or name a video driver that works here\n",
                 asked_driver, SDL_GetError());
    return;
  }
  std::fprintf(stderr,
               "skivora: no display to open the window on (%s, %s); start it from a desktop "
               "session, or set DISPLAY or WAYLAND_DISPLAY to a running one, e.g. DISPLAY=:0\n",
               Tried("DISPLAY").c_str(), Tried("WAYLAND_DISPLAY").c_str());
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

// SDL prefers DirectColor visuals and fills their colour maps with ramps
// that are skewed where a channel is shorter than the map (black shows as
// (8, 0, 8) at depth 16). TrueColor shows the same pixels with no colour map
// to install. A user's own setting is kept.
void PreferTrueColor() {
  setenv("SDL_VIDEO_X11_NODIRECTCOLOR", "1", 0);
}

// The screen DISPLAY names: 1 for ":0.1", 0 when it names none.
int NamedScreen() {
  const char* display = std::getenv("DISPLAY");
  const char* colon = display != nullptr ? std::strrchr(display, ':') : nullptr;
  const char* dot = colon != nullptr ? std::strchr(colon, '.') : nullptr;
  return dot != nullptr ? std::atoi(dot + 1) : 0;
}

// When no output is primary (Xvfb has none), SDL's XRandR code lists screen
// 0's outputs first and a window opens on the first of them, whatever screen
// DISPLAY names. Without XRandR SDL's one display is the named screen.
void KeepToTheNamedScreen() {
  if (NamedScreen() != 0) SDL_SetHint(SDL_HINT_VIDEO_X11_XRANDR, "0");
}

// Xlib waits with no end for a server that takes the connection and never
// answers (so does xdpyinfo). The program gives up after a few seconds.
constexpr unsigned kConnectSeconds = 5;
char give_up_line[200];
std::size_t give_up_length = 0;

void GiveUpConnecting(int /*signal*/) {
  const ssize_t written = write(STDERR_FILENO, give_up_line, give_up_length);
  (void)written;
  _exit(1);
}

class ConnectWatchdog {
 public:
  ConnectWatchdog() {
    const char* display = std::getenv("DISPLAY");
    const int n = std::snprintf(give_up_line, sizeof give_up_line,
                                "skivora: the display server takes the connection but does not "
                                "answer (DISPLAY=%s); gave up after %u s\n",
                                display != nullptr ? display : "", kConnectSeconds);
    give_up_length = n > 0 ? std::min(static_cast<std::size_t>(n), sizeof give_up_line - 1) : 0;
    struct sigaction action = {};
    action.sa_handler = GiveUpConnecting;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &previous_);
    alarm(kConnectSeconds);
  }
  ~ConnectWatchdog() {
    alarm(0);
    sigaction(SIGALRM, &previous_, nullptr);
  }
  ConnectWatchdog(const ConnectWatchdog&) = delete;
  ConnectWatchdog& operator=(const ConnectWatchdog&) = delete;

 private:
  struct sigaction previous_ = {};
};

bool StartVideo() {
  if (state.video_ready) return true;
  SetHints();
  // A driver the user names is taken as it is, "offscreen" included.
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  const std::string user_driver = asked != nullptr ? asked : "";
  if (user_driver.empty()) {
    const std::string drivers = DriversThatShowSomething();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
  // Key events are all the program reads, never text, so Xlib need not parse
  // the locale's compose table (thousands of lines under a UTF-8 locale),
  // which was two thirds of SDL's start-up on X11 here. An XCOMPOSEFILE the
  // user set is kept.
  setenv("XCOMPOSEFILE", "/dev/null", 0);
  PreferTrueColor();
  KeepToTheNamedScreen();
  SDL_SetMainReady();
  int started = 0;
  {
    const ConnectWatchdog watchdog;
    started = SDL_InitSubSystem(SDL_INIT_VIDEO);
  }
  if (started != 0) {
    ReportNoDisplay(user_driver.c_str());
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

// The window's device pixels as the client pixels the program sees.
Point ToClient(int device_x, int device_y) {
  return {sdl::FloorDiv(device_x, state.scale), sdl::FloorDiv(device_y, state.scale)};
}

// A screen position with its offset from the client origin scaled down, so
// that ScreenToClient on it gives client pixels.
Point ToClientScreen(Point device, Point origin) {
  const Point client = ToClient(device.x - origin.x, device.y - origin.y);
  return {origin.x + client.x, origin.y + client.y};
}

// SKIVORA_SCALE when set, else what the desktop asks for.
int ChooseScale() {
  const char* asked = std::getenv("SKIVORA_SCALE");
  if (asked != nullptr && asked[0] != '\0') {
    if (const auto n = sdl::ParseScale(asked)) return *n;
    std::fprintf(stderr, "skivora: SKIVORA_SCALE=%s is not a whole number from 1 to %d; ignored\n",
                 asked, sdl::kMaxScale);
  }
#if SKIVORA_SDL_X11
  if (state.x_display != nullptr)
    return sdl::DesktopScale(std::getenv("GDK_SCALE"), XResourceManagerString(state.x_display));
#endif
  // A Wayland compositor shows SDL's 1x buffers at the output's scale itself.
  return 1;
}

// Task bars and window lists show the icon the package installs, not a
// generic one.
void ShowOurIcon(SDL_Window* window) {
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<std::uint32_t*>(sdl::kWindowIconPixels), sdl::kWindowIconWidth,
      sdl::kWindowIconHeight, 32, sdl::kWindowIconWidth * static_cast<int>(sizeof(std::uint32_t)),
      SDL_PIXELFORMAT_ARGB8888);
  if (icon == nullptr) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

Modifiers CurrentModifiers() {
  return sdl::ModifiersOf(static_cast<Uint16>(SDL_GetModState()));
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

// The window surface still holds the last frame: send all of it again, but
// not the black of a surface larger than the frame.
void ResendAfterExpose() {
#if SKIVORA_SDL_X11
  if (state.visual_image.is_open()) {
    state.resend_all = true;
    return;
  }
#endif
  if (state.window_surface == nullptr) return;
  const Rect r =
      Intersect(state.frame, Rect{0, 0, state.window_surface->w, state.window_surface->h});
  const SDL_Rect rect{r.left, r.top, r.width(), r.height()};
  if (!r.empty()) SDL_UpdateWindowSurfaceRects(state.window, &rect, 1);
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
      ResendAfterExpose();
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
      e.at = ToClient(sdl.button.x, sdl.button.y);
      e.modifiers = CurrentModifiers();
      e.left_held = state.left_held;
      sink(e);
      return;
    }
    case SDL_MOUSEMOTION:
      if (sdl.motion.windowID != state.window_id) return;
      e.kind = Event::Kind::Motion;
      e.at = ToClient(sdl.motion.x, sdl.motion.y);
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
      const sdl::PcScanCode scan = sdl::ScanCode(sdl.key.keysym.scancode);
      e.scan_code = scan.code;
      e.extended = scan.extended;
      e.repeat = sdl.type == SDL_KEYDOWN && sdl.key.repeat != 0;
      e.modifiers = sdl::ModifiersOf(sdl.key.keysym.mod);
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

// SDL's blit to 15 and 16 bits truncates, so a colour near white (channels
// from 248 up) became white and a line in it vanished from the frame. It
// takes the next colour down in blue instead: only white is white. `area` is
// in client pixels, each an n x n square in `to`.
void KeepLinesOffWhite(const Surface& from, const Rect& area, int n, SDL_Surface& to) {
  if (to.format->BytesPerPixel != 2 || to.format->Bmask == 0) return;
  const auto white = static_cast<Uint16>(SDL_MapRGB(to.format, 255, 255, 255));
  const auto below = static_cast<Uint16>(white - (to.format->Bmask & (~to.format->Bmask + 1)));
  const bool lock = SDL_MUSTLOCK(&to);
  if (lock && SDL_LockSurface(&to) != 0) return;
  for (int y = area.top * n; y < area.bottom * n; ++y) {
    auto* row = reinterpret_cast<Uint16*>(static_cast<unsigned char*>(to.pixels) +
                                          static_cast<std::ptrdiff_t>(y) * to.pitch);
    const std::span<const std::uint32_t> source = from.row(y / n);
    for (int x = area.left * n; x < area.right * n; ++x) {
      if (row[x] == white && (source[static_cast<std::size_t>(x / n)] & kWhite) != kWhite)
        row[x] = below;
    }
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
  KeepLinesOffWhite(from, area, 1, to);
}

// Each client pixel of `area` as an N x N square in `to` (XRGB8888), the
// area's top-left corner going to (to_x, to_y).
void EnlargeRows(const Surface& from, const Rect& area, int n, SDL_Surface& to, int to_x,
                 int to_y) {
  const bool lock = SDL_MUSTLOCK(&to);
  if (lock && SDL_LockSurface(&to) != 0) return;
  const auto width = static_cast<std::size_t>(area.width()) * static_cast<std::size_t>(n);
  for (int y = area.top; y < area.bottom; ++y) {
    auto* first = static_cast<unsigned char*>(to.pixels) +
                  static_cast<std::ptrdiff_t>(to_y + (y - area.top) * n) * to.pitch +
                  static_cast<std::ptrdiff_t>(to_x) * 4;
    auto* out = reinterpret_cast<std::uint32_t*>(first);
    for (const std::uint32_t pixel : from.row(y).subspan(static_cast<std::size_t>(area.left),
                                                         static_cast<std::size_t>(area.width())))
      for (int i = 0; i < n; ++i) *out++ = pixel;
    for (int k = 1; k < n; ++k)
      std::memcpy(first + static_cast<std::ptrdiff_t>(k) * to.pitch, first,
                  width * sizeof(std::uint32_t));
  }
  if (lock) SDL_UnlockSurface(&to);
}

// `area` scaled by N into the window surface at N times its place; through a
// scratch surface, which SDL converts as it blits, for other layouts.
void PresentScaled(const Surface& from, const Rect& area, int n, SDL_Surface& to) {
  if (to.format->format == SDL_PIXELFORMAT_XRGB8888) {
    EnlargeRows(from, area, n, to, area.left * n, area.top * n);
    return;
  }
  SDL_Surface* scratch = SDL_CreateRGBSurfaceWithFormat(0, area.width() * n, area.height() * n, 32,
                                                        SDL_PIXELFORMAT_XRGB8888);
  if (scratch == nullptr) return;
  EnlargeRows(from, area, n, *scratch, 0, 0);
  SDL_SetSurfaceBlendMode(scratch, SDL_BLENDMODE_NONE);
  SDL_Rect dst{area.left * n, area.top * n, scratch->w, scratch->h};
  SDL_BlitSurface(scratch, nullptr, &to, &dst);
  SDL_FreeSurface(scratch);
  KeepLinesOffWhite(from, area, n, to);
}

#if SKIVORA_SDL_X11
// WS_CAPTION | WS_SYSMENU: a caption with the close box and nothing to
// minimise or maximise with. Window managers that honour the Motif hints
// take that from both fields, the functions offered and the decorations.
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

// SDL sets the title through the locale (XmbTextListToTextProperty), which
// reads Xlib's locale files. With no descriptor left for them (ulimit -n 5:
// the three standard ones and SDL's two connections) that fails, and SDL
// leaves the window with no title at all. Properties need no locale.
void SetTitleWithoutLocale(Display* display, ::Window window, const std::string& title) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(title.data());
  const int length = static_cast<int>(title.size());
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                  XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace, bytes, length);
  // WM_NAME is Latin-1: the title goes there as it is only when it is ASCII.
  const bool ascii = std::all_of(title.begin(), title.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii)
    XChangeProperty(display, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace, bytes, length);
}

// SDL's window surface serves the TrueColor layouts it has a format for
// (depths 15, 16, 24); any other visual gets frames in its own format, or,
// when not even that can be drawn, the window is not made at all.
bool ChoosePresentPath(const XWindowAttributes& attributes) {
  if (attributes.visual->c_class == TrueColor && SDL_GetWindowSurface(state.window) != nullptr)
    return true;
  const char* why = "";
  if (state.visual_image.Open(state.x_display, state.x_window, &why)) return true;
  state.visual_image.Close();
  std::fprintf(stderr, "skivora: cannot draw on this screen (depth %d): %s\n", attributes.depth,
               why);
  return false;
}

// The server paints the window's background where the window is larger than
// the frame (forced so with no window manager): white, the ground every
// surface starts from, as Win32's class brush would erase it.
void PaintBeyondTheFrameWhite(const XWindowAttributes& attributes) {
  const Visual& visual = *attributes.visual;
  const unsigned long white = state.visual_image.is_open()
                                  ? state.visual_image.Pixel(kWhite)
                                  : visual.red_mask | visual.green_mask | visual.blue_mask;
  XSetWindowBackground(state.x_display, state.x_window, white);
}

// A screen whose default visual is PseudoColor shows every window through
// the colour map installed, the default one as a rule: pixels of SDL's
// TrueColor visual would show as indices into it. Such a window is made again
// with the default visual, whose frames can use the default colour map.
bool UseTheDefaultVisualWhereOnlyItShows(const std::string& title, int width, int height) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(state.x_display, state.x_window, &attributes) == 0) return true;
  Visual* default_visual = DefaultVisualOfScreen(attributes.screen);
  if (default_visual->c_class != PseudoColor || attributes.visual == default_visual) return true;
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", XVisualIDFromVisual(default_visual));
  SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, id);
  SDL_DestroyWindow(state.window);
  state.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                  width, height, SDL_WINDOW_HIDDEN);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (state.window == nullptr || SDL_GetWindowWMInfo(state.window, &info) != SDL_TRUE) {
    std::fprintf(stderr, "skivora: cannot create a window of the screen's visual %s: %s\n", id,
                 SDL_GetError());
    return false;
  }
  state.window_id = SDL_GetWindowID(state.window);
  state.x_window = info.info.x11.window;
  return true;
}

// Everything the X11 window needs beyond what SDL made; false when it cannot
// be drawn on.
bool FinishX11Window(const std::string& title) {
  OfferOnlyMoveAndClose(state.x_display, state.x_window);
  SetTitleWithoutLocale(state.x_display, state.x_window, title);
  XWindowAttributes attributes;
  if (XGetWindowAttributes(state.x_display, state.x_window, &attributes) == 0) return false;
  state.x_root = attributes.root;
  if (!ChoosePresentPath(attributes)) return false;
  PaintBeyondTheFrameWhite(attributes);
  x11::MotionAsCoreEvents(state.x_display, state.x_window, attributes.root);
  x11::KeepNewestMotionOnly(state.x_display);
  return true;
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
    if (!UseTheDefaultVisualWhereOnlyItShows(name, client_width, client_height) ||
        !FinishX11Window(name)) {
      DiscardWindow();
      return false;
    }
  }
#endif
  // The desktop's scale is known only once SDL reaches it; the window is not
  // on screen yet, so growing it now is never seen.
  state.scale = ChooseScale();
  if (state.scale > 1)
    SDL_SetWindowSize(state.window, client_width * state.scale, client_height * state.scale);
  ShowOurIcon(state.window);
  state.frame = {0, 0, client_width * state.scale, client_height * state.scale};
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
  state.scale = 1;
#if SKIVORA_SDL_X11
  state.show_pending = false;
  state.visual_image.Close();
#endif
}

void PumpEvents(EventSink sink) {
#if SKIVORA_SDL_X11
  if (state.show_pending) ShowOnceMapped();
  if (!PumpDue()) {
    NoticeCaptureLoss(sink);
    return;
  }
#endif
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) Translate(e, sink);
  NoticeCaptureLoss(sink);
}

Point CursorPos() {
#if SKIVORA_SDL_X11
  if (state.x_display != nullptr && state.x_root != 0) {
    ::Window root = 0;
    ::Window child = 0;
    int root_x = 0;
    int root_y = 0;
    int window_x = 0;
    int window_y = 0;
    unsigned int mask = 0;
    // The root of the window's own screen: the default root may be another's.
    if (XQueryPointer(state.x_display, state.x_root, &root, &child, &root_x, &root_y, &window_x,
                      &window_y, &mask) != 0)
      return ToClientScreen({root_x, root_y}, WindowPosition());
  }
#endif
  Point p;
  if (!state.video_ready) return p;
  if (state.pointer_from_window && state.window != nullptr) {
    // Window coordinates on screen coordinates that ScreenToClient will take
    // off again.
    SDL_GetMouseState(&p.x, &p.y);
    const Point origin = WindowPosition();
    return ToClientScreen({p.x + origin.x, p.y + origin.y}, origin);
  }
  SDL_GetGlobalMouseState(&p.x, &p.y);
  return ToClientScreen(p, WindowPosition());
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
#if SKIVORA_SDL_X11
  if (state.visual_image.is_open()) {
    const Rect whole = surface.bounds();
    if (state.resend_all) changed = std::span(&whole, 1);
    state.resend_all = false;
    state.visual_image.Put(surface, changed, state.scale);
    return;
  }
#endif
  SDL_Surface* target = SDL_GetWindowSurface(state.window);
  if (target == nullptr) return;
  const Rect whole = surface.bounds();
  // The window surface still holds the last frame, so the changed parts are
  // enough; a new one holds nothing of ours yet.
  if (target != state.window_surface) {
    changed = std::span(&whole, 1);
    state.window_surface = target;
  }
  const int n = state.scale;
  const Rect on_screen = Intersect(whole, Rect{0, 0, target->w / n, target->h / n});
  std::array<SDL_Rect, Surface::kMaxChangedAreas> rects{};
  int count = 0;
  for (const Rect& part : changed) {
    const Rect r = Intersect(part, on_screen);
    if (r.empty()) continue;
    if (n > 1)
      PresentScaled(surface, r, n, *target);
    else if (target->format->format == SDL_PIXELFORMAT_XRGB8888)
      CopyRows(surface, r, *target);
    else
      ConvertRows(surface, r, *target);
    rects[static_cast<std::size_t>(count++)] = {r.left * n, r.top * n, r.width() * n,
                                                r.height() * n};
  }
  // One request per rectangle, then one round trip for all of them.
  if (count > 0) SDL_UpdateWindowSurfaceRects(state.window, rects.data(), count);
}

void Pause(std::uint32_t milliseconds) {
#if SKIVORA_SDL_X11
  if (SleepWatching(milliseconds)) return;
#endif
  SDL_Delay(milliseconds);
}

std::uint32_t Milliseconds() {
  return SDL_GetTicks();
}

}  // namespace port::host
