// The X11 host's one struct of state, and what its files give each other.
// Trivially destructible on purpose: when the connection is lost the
// process ends, and nothing of ours may run against a dead connection.
#pragma once

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>

#include "platform/desktop/clock.h"
#include "platform/port/host.h"
#include "platform/port/surface.h"

namespace port::x11 {

// How a client colour becomes one of the window's pixels.
struct PixelFormat {
  struct Channel {
    int shift = 0;
    std::uint32_t max = 0;  // the mask shifted down
  };
  bool masked = false;  // TrueColor, or DirectColor with straight ramps of ours
  Channel red;
  Channel green;
  Channel blue;
  int cube_levels = 0;                 // else: levels per channel of a colour cube
  std::uint32_t cube[6 * 6 * 6] = {};  // its pixels, red major
  unsigned bits_per_pixel = 32;
  unsigned scanline_pad = 32;
  bool swap = false;  // the server's byte order is not ours
};

// Where the image the server reads from lives.
enum class ImageMemory : std::uint8_t {
  Own,         // ours alone: requests carry the pixels
  Descriptor,  // a memfd the server maps (MIT-SHM 1.2)
  Segment,     // a SysV segment, proved to be the one the server attached
};

struct Atoms {
  xcb_atom_t wm_protocols = 0;
  xcb_atom_t wm_delete_window = 0;
  xcb_atom_t net_wm_name = 0;
  xcb_atom_t net_wm_icon_name = 0;
  xcb_atom_t net_wm_icon = 0;
  xcb_atom_t net_wm_pid = 0;
  xcb_atom_t utf8_string = 0;
  xcb_atom_t motif_wm_hints = 0;
};

// Until start-up ends, libxcb's descriptor is one end of a socket pair and
// we pass on what goes between it and the server (x11_relay.cpp): to libxcb
// only whole packets, as libxcb waits inside itself, with no deadline, for
// the rest of a packet it has begun to read.
// How much of RESOURCE_MANAGER start-up reads at most, in 4-byte units.
constexpr std::uint32_t kResourceUnits = 64 << 10;

struct Relay {
  // The largest packet start-up reads: the reply with those resources.
  static constexpr std::size_t kMostPacket = 32 + std::size_t{4} * kResourceUnits;
  // Whole packets gathered before they go to libxcb together.
  static constexpr std::size_t kBatch = 16 << 10;

  int server = -1;       // the server's socket while relaying
  int ours = -1;         // our end of the pair
  std::size_t room = 0;  // what the pair takes at once, either way, when empty
  // From the server: whole packets for libxcb up to `whole`, then the one
  // being gathered up to `gathered`.
  std::array<std::uint8_t, kBatch + kMostPacket> in{};
  std::size_t whole = 0;
  std::size_t gathered = 0;
  bool server_done = false;  // it closed, failed or sent what we cannot pass
  bool libxcb_told = false;  // libxcb's end has been shut after the last packet
  // To the server: what libxcb wrote, and the descriptors it sent with it.
  std::array<std::uint8_t, 64 << 10> out{};
  std::size_t out_begin = 0;
  std::size_t out_end = 0;
  std::array<int, 16> fds{};
  std::size_t fd_count = 0;
};

struct State {
  // The connection.
  xcb_connection_t* connection = nullptr;
  const xcb_screen_t* screen = nullptr;
  bool local = false;  // over a Unix socket: shared memory can be used
  std::uint32_t max_request_bytes = 0;
  Atoms atoms;

  // The window.
  xcb_window_t window = 0;
  xcb_visualid_t visual = 0;
  std::uint8_t depth = 0;
  xcb_colormap_t colormap = 0;
  std::uint32_t white_pixel = 0;
  int scale = 1;             // device pixels per client pixel, each way
  Rect frame;                // the client area in device pixels
  bool map_pending = false;  // mapping asked for, not yet seen
  std::uint32_t map_asked_at = 0;
  // Events read while waiting for the map, which the pump hands out first.
  std::array<xcb_generic_event_t*, 64> early{};
  std::size_t early_count = 0;
  std::size_t early_next = 0;
  bool viewable = false;
  bool resend_all = true;  // what the window showed was lost
  bool presented = false;  // a frame has been sent to it

  // The pointer.
  bool grabbed = false;
  bool grab_pending = false;  // asked for while it could not be had
  bool left_held = false;
  host::Point cursor;  // the last position on our screen, device pixels
  host::Point origin;  // the client area's top-left on the root
  bool origin_known = false;
  // The cursor and origin above are those of the last pointer event read,
  // and hold until the next: the grab sends us every move.
  bool pointer_followed = false;

  // The keyboard: its map is read in the first pause once start-up is over,
  // as libxkbcommon waits on the server inside itself; a key that comes
  // first waits for it.
  bool keymap_pending = false;
  xcb_generic_event_t* waiting_key = nullptr;
  xkb_context* xkb = nullptr;
  xkb_keymap* keymap = nullptr;
  xkb_state* keys = nullptr;
  std::int32_t keyboard = -1;  // the core keyboard's XKB device id
  std::uint8_t xkb_event = 0;  // the XKB extension's event code
  std::bitset<256> down;       // keycodes held, to tell auto-repeat

  // Presenting.
  PixelFormat format;
  std::uint32_t shm_segment = 0;  // 0: no shared memory, requests carry the pixels
  ImageMemory memory = ImageMemory::Own;
  std::uint8_t* pixels = nullptr;  // the device-size image
  std::size_t stride = 0;
  int image_width = 0;
  int image_height = 0;
  xcb_gcontext_t gc = 0;
  unsigned in_flight = 0;  // the sequence of the sync behind the last frame sent
  bool flight_pending = false;
  ChangedAreas unsent;            // what changed since the last frame sent
  const Surface* held = nullptr;  // the frame unsent changes wait in, until its next one
  std::uint32_t ink = 0;          // the foreground of gc

  // The pause: whether the connection may hold something unread.
  bool maybe_readable = true;

  // What start-up is doing while it waits (the line it gives up with says
  // so); null once the window shows its first frame.
  const char* starting = nullptr;
  Relay relay;
};

static_assert(std::is_trivially_destructible_v<State>);

extern State x;

// --- x11_connect.cpp: reaching the server ------------------------------------

// Connects to the display DISPLAY names; on failure `why` is one line.
host::Reach Connect(std::string& why);

// --- x11_waits.cpp: waiting on the server --------------------------------------

// DISPLAY as messages show it.
std::string ShownDisplay();
// While starting, every wait on the server is bounded: a server that sends
// nothing for desktop::kSilenceMs is given up, with one line saying what
// start-up was `doing`, and the process exits 1.
void ArmStartupBound(const char* doing);
void DisarmStartupBound();
bool StartupBoundArmed();
// Sends what libxcb holds, once the socket has room while starting.
void Flush();
// How many bytes of requests the socket takes at once once it has room.
std::size_t SendableAtOnce();
// The reply to `sequence` (a cookie's), waiting no longer than the bound
// allows while starting; null with an error or a lost connection.
void* WaitReply(unsigned sequence, xcb_generic_error_t** error = nullptr);
// The error a checked request without a reply made, or null.
xcb_generic_error_t* CheckRequest(xcb_void_cookie_t cookie);
// Until the server has answered every request sent so far.
void Settle();
xcb_atom_t InternAtom(const char* name);
// Ends the process with one line once the connection is gone.
void ExitIfLost();

// Until the server has sent something or the deadline passes, what libxcb
// holds flushed first; false when the deadline passed.
bool AwaitInput(const desktop::Deadline& deadline);
// Before libxcb reads the connection itself (the event pump): while
// starting, what the server has sent is passed to it.
void PassInput();

// --- x11_relay.cpp: start-up's traffic, passed on by us ------------------------

// Puts a socket pair of ours between libxcb and the server; false, with
// nothing changed, where descriptors do not allow it.
bool StartRelay();
bool Relaying();
// The server's own socket, relaying or not.
int ServerSocket();
// What libxcb wrote, sent on as far as the server takes it now; true once
// nothing is left to send.
bool PassRequests();
// What the server sent, gathered packet by packet and handed to libxcb
// whole once its end of the pair has been read to the end; gathering stops
// after the packet that answers `until` (a request's sequence) where one is
// given. True when anything moved.
bool PassReplies(std::optional<unsigned> until = std::nullopt);
// libxcb's end of the pair holds bytes it has not read.
bool LibxcbHasUnread();
// Nothing gathered and nothing unread on libxcb's end.
bool RepliesIdle();
// libxcb takes the server's socket; only once PassRequests and RepliesIdle
// say that nothing is half passed.
void EndRelay();

// --- x11_window.cpp: the window and its properties ---------------------------

bool CreateWindow(std::string_view title, int client_width, int client_height);
void MapWindow();
void RetryMap();
void DestroyWindow();
// The client area's top-left on the root, asked of the server now.
host::Point AskOrigin();

// --- x11_present.cpp: pixels in the window's own format ----------------------

// Chooses the visual and the way colours become pixels; false with a line
// for the user when the visual cannot show colour.
bool ChooseVisual(std::string& why);
// The pixel of an XRGB colour; only white becomes the screen's white.
std::uint32_t Pixel(std::uint32_t xrgb);
void Present(const Surface& surface, std::span<const Rect> changed);
void ReleaseImage();
// In a pause: the frame held for the one in flight, sent once that is answered.
void SendHeldWhenAnswered(const desktop::Deadline& deadline);

// A small picture of ours (the window menu's popup) onto `window`, whole, at
// the scale, in requests.
void PutPicture(xcb_window_t window, const Surface& picture, int scale);

// --- x11_menu.cpp: the window menu's popup, the window's moves ---------------

// Shows the popup where no window manager runs, redraws or closes it.
void ShowWindowMenu(const host::WindowMenuView& view);
// Handles an event of the popup's; false for any other.
bool MenuEvent(const xcb_generic_event_t& event, host::EventSink sink);
void DestroyMenu();
// Puts the client area's top-left at a root point.
void MoveWindow(host::Point client_origin);
// Asks a window manager for its keyboard move; false where none runs.
bool SystemMove();

// --- x11_host.cpp: the verbs ------------------------------------------------------

// Device pixels of the window (or of the popup) as client pixels.
host::Point ToClient(int device_x, int device_y);
// The buttons the program knows; false for the others (the wheel among them).
bool ToButton(xcb_button_t button, host::Button& out);

// --- x11_keyboard.cpp: the keymap and key events -----------------------------

// Asks whether the server has XKB, for StartKeyboard to find the answer in.
void AskForKeyboard();
bool StartKeyboard();
void StopKeyboard();
void HandleXkbEvent(const xcb_generic_event_t& event);
void HandleKey(const xcb_key_press_event_t& event, bool down, host::EventSink sink);

}  // namespace port::x11
