// Reaching the compositor: the connection, the globals it offers, and every
// wait on it bounded, so that a failure is one line saying what failed.
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/desktop/clock.h"
#include "platform/desktop/printable.h"
#include "platform/wayland/wayland_state.h"

namespace port::wayland {

namespace {

// --- registry ------------------------------------------------------------

void OutputGeometry(void* /*unused*/, wl_output* /*unused*/, std::int32_t /*unused*/,
                    std::int32_t /*unused*/, std::int32_t /*unused*/, std::int32_t /*unused*/,
                    std::int32_t /*unused*/, const char* /*unused*/, const char* /*unused*/,
                    std::int32_t /*unused*/) {}
void OutputMode(void* /*unused*/, wl_output* /*unused*/, std::uint32_t /*unused*/,
                std::int32_t /*unused*/, std::int32_t /*unused*/, std::int32_t /*unused*/) {}
void OutputDone(void* /*unused*/, wl_output* /*unused*/) {}
void OutputScale(void* /*unused*/, wl_output* output, std::int32_t factor) {
  for (auto& o : w.outputs)
    if (o.output == output) o.scale = factor < 1 ? 1 : factor;
  ApplyScale();
}
const wl_output_listener kOutputListener = {OutputGeometry, OutputMode, OutputDone,
                                            OutputScale,    nullptr,    nullptr};

void WmPing(void* /*unused*/, xdg_wm_base* base, std::uint32_t serial) {
  xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener kWmBaseListener = {WmPing};

void RegistryGlobal(void* /*unused*/, wl_registry* registry, std::uint32_t name,
                    const char* interface, std::uint32_t version) {
  const std::string_view what = interface;
  if (what == wl_compositor_interface.name && version >= 4) {
    w.compositor =
        static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
  } else if (what == wl_shm_interface.name) {
    w.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (what == xdg_wm_base_interface.name) {
    w.wm_base =
        static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    xdg_wm_base_add_listener(w.wm_base, &kWmBaseListener, nullptr);
  } else if (what == zxdg_decoration_manager_v1_interface.name) {
    w.decoration_manager = static_cast<zxdg_decoration_manager_v1*>(
        wl_registry_bind(registry, name, &zxdg_decoration_manager_v1_interface, 1));
  } else if (what == wl_seat_interface.name && w.seat == nullptr) {
    BindSeat(name, version);
  } else if (what == wl_output_interface.name && version >= 2) {
    Output o;
    o.name = name;
    o.output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2));
    wl_output_add_listener(o.output, &kOutputListener, nullptr);
    w.outputs.push_back(o);
  }
}

void RegistryGlobalRemove(void* /*unused*/, wl_registry* /*unused*/, std::uint32_t name) {
  auto& outs = w.outputs;
  for (auto it = outs.begin(); it != outs.end(); ++it) {
    if (it->name != name) continue;
    std::erase(w.entered, it->output);
    wl_output_destroy(it->output);
    outs.erase(it);
    ApplyScale();
    return;
  }
}
const wl_registry_listener kRegistryListener = {RegistryGlobal, RegistryGlobalRemove};

// --- the connection ------------------------------------------------------

// "WAYLAND_DISPLAY=wayland-1" or what else names the socket.
std::string Named() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const char* socket = std::getenv("WAYLAND_SOCKET");
  if (socket != nullptr && socket[0] != '\0')
    return "WAYLAND_SOCKET=" + printable::Echo(socket, 40);
  return "WAYLAND_DISPLAY=" + printable::Echo(display != nullptr ? display : "", 40);
}

// After a connect that failed: the proxies are ours to free, the display's
// disconnect frees none of them.
void Disconnect() {
  for (auto& o : w.outputs) wl_output_destroy(o.output);
  if (w.keyboard != nullptr) wl_keyboard_destroy(w.keyboard);
  if (w.pointer != nullptr) wl_pointer_destroy(w.pointer);
  if (w.seat != nullptr) wl_seat_destroy(w.seat);
  if (w.decoration_manager != nullptr) zxdg_decoration_manager_v1_destroy(w.decoration_manager);
  if (w.wm_base != nullptr) xdg_wm_base_destroy(w.wm_base);
  if (w.shm != nullptr) wl_shm_destroy(w.shm);
  if (w.compositor != nullptr) wl_compositor_destroy(w.compositor);
  if (w.registry != nullptr) wl_registry_destroy(w.registry);
  if (w.display != nullptr) wl_display_disconnect(w.display);
  DropKeymap();
  if (w.xkb != nullptr) xkb_context_unref(w.xkb);
  w = State{};
}

}  // namespace

bool RoundTripBy(std::uint32_t deadline_ms) {
  bool done = false;
  wl_callback* sync = wl_display_sync(w.display);
  static const wl_callback_listener kDone = {
      [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
  wl_callback_add_listener(sync, &kDone, &done);
  while (!done) {
    if (wl_display_flush(w.display) < 0 && errno != EAGAIN) break;
    if (wl_display_prepare_read(w.display) != 0) {
      if (wl_display_dispatch_pending(w.display) < 0) break;
      continue;
    }
    const auto left = static_cast<std::int32_t>(deadline_ms - desktop::Milliseconds());
    pollfd p{wl_display_get_fd(w.display), POLLIN, 0};
    const int ready = left > 0 ? poll(&p, 1, left) : 0;
    if (ready <= 0) {
      wl_display_cancel_read(w.display);
      if (ready < 0 && errno == EINTR) continue;
      break;
    }
    if (wl_display_read_events(w.display) < 0) break;
    if (wl_display_dispatch_pending(w.display) < 0) break;
  }
  if (!done) wl_callback_destroy(sync);
  return done;
}

host::Reach Connect(std::string& why) {
  if (w.display != nullptr) return host::Reach::Connected;
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const char* socket = std::getenv("WAYLAND_SOCKET");
  if ((display == nullptr || display[0] == '\0') && (socket == nullptr || socket[0] == '\0'))
    return host::Reach::NotNamed;
  w.display = wl_display_connect(nullptr);
  if (w.display == nullptr) {
    why = "Wayland: " + Named() + " could not be opened";
    return host::Reach::Failed;
  }
  w.registry = wl_display_get_registry(w.display);
  wl_registry_add_listener(w.registry, &kRegistryListener, nullptr);
  const std::uint32_t deadline = desktop::Milliseconds() + kConnectSeconds * 1000;
  // Two round trips: the globals, then what binding them sent (the seat's
  // capabilities, the outputs' scales).
  bool answered = RoundTripBy(deadline);
  if (answered) answered = RoundTripBy(deadline);
  if (!answered) {
    const bool broken = wl_display_get_error(w.display) != 0;
    why = "the Wayland compositor at " + Named() +
          (broken ? " closed the connection"
                  : " takes the connection but does not answer; gave up after " +
                        std::to_string(kConnectSeconds) + " s");
    Disconnect();
    return host::Reach::Failed;
  }
  const char* missing = w.compositor == nullptr ? "wl_compositor 4"
                        : w.shm == nullptr      ? "wl_shm"
                        : w.wm_base == nullptr  ? "xdg_wm_base"
                                                : nullptr;
  if (missing != nullptr) {
    why = "the compositor at " + Named() + " has no " + missing;
    Disconnect();
    return host::Reach::Failed;
  }
  return host::Reach::Connected;
}

// A broken connection ends the program, as a lost X server does: no window
// is left to show anything in.
void ConnectionLost() {
  const int error = wl_display_get_error(w.display);
  std::fprintf(stderr, "skivora: lost the connection to the Wayland compositor (%s)\n",
               std::strerror(error != 0 ? error : EPIPE));
  _exit(1);
}

void ReadNow() {
  while (wl_display_prepare_read(w.display) != 0)
    if (wl_display_dispatch_pending(w.display) < 0) ConnectionLost();
  pollfd p{wl_display_get_fd(w.display), POLLIN, 0};
  const bool ready = poll(&p, 1, 0) > 0;
  if (ready) {
    if (wl_display_read_events(w.display) < 0) ConnectionLost();
  } else {
    wl_display_cancel_read(w.display);
  }
  if (wl_display_dispatch_pending(w.display) < 0) ConnectionLost();
}

}  // namespace port::wayland
