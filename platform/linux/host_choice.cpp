// The choice of desktop host, made once before WinMain: the one that
// connects, else the null host after one line saying what was tried.
#include "platform/linux/host_choice.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/desktop/printable.h"
#include "platform/wayland/wayland_host.h"
#include "platform/x11/x11_host.h"

namespace port::desktop {

namespace {

using host::Host;
using host::Reach;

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
    const Host* host = name == "x11" ? &x11::kHost : name == "wayland" ? &wayland::kHost : nullptr;
    if (host == nullptr) {
      std::fprintf(stderr,
                   "skivora: no display to open the window on (SKIVORA_HOST=%s names no host); "
                   "unset SKIVORA_HOST or set it to x11 or wayland\n",
                   printable::Echo(forced, 40).c_str());
      return nullptr;
    }
    Reach reach = Reach::NotNamed;
    const std::string why =
        Tried(*host, host == &x11::kHost ? "DISPLAY" : "WAYLAND_DISPLAY", reach);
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
  const std::string wayland = Tried(wayland::kHost, "WAYLAND_DISPLAY", wayland_reach);
  if (wayland_reach == Reach::Connected) return &wayland::kHost;
  Reach x11_reach = Reach::NotNamed;
  const std::string x11 = Tried(x11::kHost, "DISPLAY", x11_reach);
  if (x11_reach == Reach::Connected) return &x11::kHost;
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

const Host& ChooseHost() {
  const Host* host = Choose();
  return host != nullptr ? *host : host::kNullHost;
}

}  // namespace port::desktop
