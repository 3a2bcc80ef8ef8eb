// host.h for a Linux desktop: the verbs go to the desktop host chosen when
// the first window opens. SKIVORA_HOST=x11 or wayland forces one; else a
// WAYLAND_DISPLAY that connects is Wayland's, else DISPLAY is X11's, the way
// GTK and Qt choose.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/linux/desktop_host.h"
#include "platform/linux/printable.h"

namespace port::host {

namespace {

using desktop::Host;
using desktop::Reach;

const Host* chosen = nullptr;

// "WAYLAND_DISPLAY is not set", or what the host said failed.
std::string Tried(const Host& host, const char* variable, Reach& reach) {
  std::string why;
  reach = host.connect(why);
  if (reach == Reach::NotNamed) return std::string(variable) + " is not set";
  return why;
}

// A display that is there but cannot be used: advice to find a running one
// would send the user the wrong way.
void SayRefused(const std::string& why) {
  std::fprintf(stderr, "skivora: the window cannot be opened (%s)\n", why.c_str());
}

const Host* Choose() {
  const char* forced = std::getenv("SKIVORA_HOST");
  if (forced != nullptr && forced[0] != '\0') {
    const std::string name = forced;
    const Host* host = name == "x11"       ? &desktop::kX11
                       : name == "wayland" ? &desktop::kWayland
                                           : nullptr;
    if (host == nullptr) {
      std::fprintf(stderr,
                   "skivora: no display to open the window on (SKIVORA_HOST=%s names no host); "
                   "unset SKIVORA_HOST or set it to x11 or wayland\n",
                   printable::Echo(forced, 40).c_str());
      return nullptr;
    }
    Reach reach = Reach::NotNamed;
    const std::string why =
        Tried(*host, host == &desktop::kX11 ? "DISPLAY" : "WAYLAND_DISPLAY", reach);
    if (reach == Reach::Connected) return host;
    if (reach == Reach::Refused) {
      SayRefused("SKIVORA_HOST=" + name + ": " + why);
      return nullptr;
    }
    std::fprintf(stderr,
                 "skivora: no display to open the window on (SKIVORA_HOST=%s: %s); unset "
                 "SKIVORA_HOST or start it where %s runs\n",
                 printable::Echo(forced, 40).c_str(), why.c_str(), host->name);
    return nullptr;
  }
  Reach wayland_reach = Reach::NotNamed;
  const std::string wayland = Tried(desktop::kWayland, "WAYLAND_DISPLAY", wayland_reach);
  if (wayland_reach == Reach::Connected) return &desktop::kWayland;
  Reach x11_reach = Reach::NotNamed;
  const std::string x11 = Tried(desktop::kX11, "DISPLAY", x11_reach);
  if (x11_reach == Reach::Connected) return &desktop::kX11;
  if (x11_reach == Reach::Refused || wayland_reach == Reach::Refused) {
    SayRefused(x11_reach == Reach::Refused ? x11 : wayland);
    return nullptr;
  }
  std::fprintf(stderr,
               "skivora: no display to open the window on (%s, %s); start it from a desktop "
               "session, or set DISPLAY or WAYLAND_DISPLAY to a running one, e.g. DISPLAY=:0\n",
               x11.c_str(), wayland.c_str());
  return nullptr;
}

}  // namespace

bool OpenWindow(std::string_view title, int client_width, int client_height) {
  if (chosen == nullptr) chosen = Choose();
  return chosen != nullptr && chosen->open_window(title, client_width, client_height);
}

void MapWindow() {
  if (chosen != nullptr) chosen->map_window();
}

void DiscardWindow() {
  if (chosen != nullptr) chosen->discard_window();
}

void PumpEvents(EventSink sink) {
  if (chosen != nullptr) chosen->pump_events(sink);
}

Point CursorPos() {
  return chosen != nullptr ? chosen->cursor_pos() : Point{};
}

Point ClientOrigin() {
  return chosen != nullptr ? chosen->client_origin() : Point{};
}

void GrabPointer(bool grab) {
  if (chosen != nullptr) chosen->grab_pointer(grab);
}

void Present(const Surface& surface, std::span<const Rect> changed) {
  if (chosen != nullptr) chosen->present(surface, changed);
}

void Pause(std::uint32_t milliseconds) {
  if (chosen != nullptr) {
    chosen->pause(milliseconds);
    return;
  }
  timespec t{static_cast<time_t>(milliseconds / 1000),
             static_cast<long>(milliseconds % 1000) * 1'000'000L};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &t, &t) != 0) {
  }
}

std::uint32_t Milliseconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1'000'000);
}

}  // namespace port::host
