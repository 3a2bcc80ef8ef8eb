// The Wayland host's one struct of state, and what its files give each other.
#pragma once

#include <wayland-client.h>
#include <wayland-cursor.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/port/host.h"
#include "platform/port/surface.h"
#include "platform/wayland/key_repeat.h"
#include "platform/wayland/window_geometry.h"
#include "xdg-decoration-unstable-v1-client.h"
#include "xdg-shell-client.h"

namespace port::wayland {

inline constexpr int kOriginX = kBorder;
inline constexpr int kOriginY = kBorder + kCaption;
inline constexpr std::size_t kBuffers = 2;

struct Output {
  wl_output* output = nullptr;
  std::uint32_t name = 0;
  int scale = 1;
  int width = 0;  // its current mode as the window sees it (turned), device pixels; 0: not told
  int height = 0;
  bool turned = false;  // transformed by a quarter turn
};

struct Buffer {
  wl_buffer* buffer = nullptr;
  std::uint32_t* pixels = nullptr;  // into the pool's mapping
  bool busy = false;                // attached, not yet released
  bool fresh = true;                // holds nothing yet: the whole window is owed
  std::vector<Rect> owed;           // program-pixel window areas this buffer misses
};

// Everything the host knows, in one place.
struct State {
  wl_display* display = nullptr;
  std::string named;     // "WAYLAND_DISPLAY=wayland-1", as messages name it
  bool reading = false;  // the reader thread reads the socket
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* wm_base = nullptr;
  zxdg_decoration_manager_v1* decoration_manager = nullptr;
  wl_seat* seat = nullptr;
  wl_pointer* pointer = nullptr;
  wl_keyboard* keyboard = nullptr;
  std::vector<Output> outputs;

  // The window.
  wl_surface* surface = nullptr;
  xdg_surface* shell_surface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  zxdg_toplevel_decoration_v1* decoration = nullptr;
  std::string title;
  int client_width = 0;
  int client_height = 0;
  bool configured = false;
  bool mapped = false;
  bool framed = true;       // no server-side decoration granted: we draw the frame
  bool frame_asked = true;  // as the last decoration configure said
  std::vector<wl_output*> entered;
  std::optional<int> asked_scale;
  Scales scales;
  FrameLayout layout;
  Surface frame_art{1, 1};  // the frame's pixels, the client part unused

  // Buffers, in one shared-memory pool.
  int pool_fd = -1;
  void* pool_data = nullptr;
  std::size_t pool_size = 0;
  wl_shm_pool* pool = nullptr;
  std::array<Buffer, kBuffers> buffers;
  int buffer_width = 0;  // device pixels
  int buffer_height = 0;
  std::vector<Rect> unsent;  // changed window areas not yet committed
  const Surface* last_surface = nullptr;

  // Pointer.
  wl_cursor_theme* cursor_theme = nullptr;
  int cursor_theme_scale = 0;
  wl_surface* cursor_surface = nullptr;
  host::Point last_client;  // in client pixels
  bool left_held = false;
  // The held buttons by where each went down (bits by host::Button): the
  // client's are the program's until they come up, the frame's are ours.
  unsigned client_buttons = 0;
  unsigned frame_buttons = 0;
  bool close_pressed = false;       // the left button went down on the close box
  bool close_shown_pushed = false;  // and the box is drawn so
  bool grabbed = false;
  wl_surface* pointer_surface = nullptr;  // ours the pointer is over, or null
  std::uint32_t last_input_serial = 0;    // of the last key or button press

  // Keyboard.
  xkb_context* xkb = nullptr;
  xkb_keymap* keymap = nullptr;
  xkb_state* keys = nullptr;
  host::Modifiers modifiers;
  KeyRepeat repeat;  // of an evdev key code

  std::vector<host::Event> events;  // read from the compositor, not yet pumped
  bool read_due = true;             // no pump has taken in what came since the last pause
};

extern State w;

// --- wayland_connect.cpp: the compositor, its globals, bounded waits ---------

host::Reach Connect(std::string& why);
// While starting: waits for the compositor to answer everything sent so
// far; false when it stays silent for kSilenceMs (a slow one is waited for:
// each answer renews the wait) or the connection broke.
bool RoundTrip();
// Ends the process with one line: the compositor went silent while the
// program was `doing` something of its start-up.
[[noreturn]] void GiveUpStarting(const char* doing);
// From the window's first frame on, the socket is read on a thread of ours.
void StartReader();
// Dispatches what the compositor sent, reading the socket first, without
// waiting, where the reader thread does not.
void ReadNow();
// Ends the process with one line: no window is left to show anything in.
[[noreturn]] void ConnectionLost();

// --- wayland_window.cpp: the toplevel, its decoration and scale --------------

bool OpenWindow(std::string_view title, int client_width, int client_height);
void MapWindow();
void DiscardWindow();
// Chooses the scales again from the outputs the window is on; with
// `rebuild`, remakes the window's frame and buffers even if they stay.
void ApplyScale(bool rebuild = false);

// --- wayland_present.cpp: buffers and what reaches them ----------------------

bool CreateBuffers();
void DestroyBuffers();
// `count` program pixels as `count` x `n` device pixels of one buffer row.
void CopySpan(const std::uint32_t* from, int count, int n, std::uint32_t* to);
// Everything is owed again, as after a new size or scale.
void SendAll();
// Commits what is unsent through a released buffer; false when none is free.
bool Commit();
void Present(const Surface& surface, std::span<const Rect> changed);

// --- wayland_input.cpp: the seat, pointer and keyboard -----------------------

void BindSeat(std::uint32_t name, std::uint32_t version);
void DropKeymap();
// Queues an event for the next pump.
void Push(const host::Event& e);
// Repeats due by now, queued.
void GenerateRepeats();

// --- wayland_menu.cpp: the window menu's popup -------------------------------

void ShowWindowMenu(const host::WindowMenuView& view);
bool IsMenuSurface(const wl_surface* surface);
// The pointer on the popup, at a point of it in program pixels.
void MenuPointerAt(host::Point popup_pixel);
void MenuButton(bool left, bool down);
void DestroyMenu();

// --- wayland_frame.cpp: our classic frame under the pointer ------------------

// A left press on the frame: the caption moves the window, the close box
// closes it when released over it.
void FramePress(FramePart part, std::uint32_t serial);
// The pointer over `part` of the window.
void FramePointerAt(FramePart part);
// The left button let go over `part`, after a press on the frame.
void FrameRelease(FramePart part);
// The frame's press is over without a release (the pointer left).
void FrameLetGo();

}  // namespace port::wayland
