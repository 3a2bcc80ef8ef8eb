// What a Linux desktop host gives the start-up: host.h's verbs for its window
// system, and a way to reach that system. One binary holds every desktop host;
// the start-up picks one at run time and the port's host.h calls go to it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/port/host.h"

namespace port::desktop {

enum class Reach : std::uint8_t {
  Connected,  // the window system answered; the host's verbs may be used
  NotNamed,   // the environment names no such window system
  Failed,     // named but not reached: `why` says what failed
  Refused,    // reached, but it cannot be used (authorisation refused, not the
              // protocol, no descriptor left): `why` says what; finding
              // another display is no help
};

struct Host {
  const char* name;  // "Wayland", "X11": how messages name it
  // Connects to the window system the environment names, within the bound a
  // silent server is given. On Failed, `why` is one line (no newline) saying
  // what failed, in the words of the variables a user can set.
  Reach (*connect)(std::string& why);
  bool (*open_window)(std::string_view title, int client_width, int client_height);
  void (*map_window)();
  void (*discard_window)();
  void (*pump_events)(host::EventSink sink);
  host::Point (*cursor_pos)();
  host::Point (*client_origin)();
  void (*grab_pointer)(bool grab);
  void (*present)(const Surface& surface, std::span<const Rect> changed);
  void (*pause)(std::uint32_t milliseconds);
};

extern const Host kX11;
extern const Host kWayland;

}  // namespace port::desktop
