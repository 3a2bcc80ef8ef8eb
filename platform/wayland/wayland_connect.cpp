// Reaching the compositor: the connection, the globals it offers, and every
// wait on it bounded, so that a failure is one line saying what failed.
#include <poll.h>
#include <pthread.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "platform/desktop/clock.h"
#include "platform/desktop/printable.h"
#include "platform/wayland/wayland_state.h"

namespace port::wayland {

namespace {

// --- registry ------------------------------------------------------------

Output* Find(wl_output* output) {
  for (auto& o : w.outputs)
    if (o.output == output) return &o;
  return nullptr;
}

void OutputGeometry(void* /*unused*/, wl_output* output, std::int32_t /*unused*/,
                    std::int32_t /*unused*/, std::int32_t /*unused*/, std::int32_t /*unused*/,
                    std::int32_t /*unused*/, const char* /*unused*/, const char* /*unused*/,
                    std::int32_t transform) {
  Output* o = Find(output);
  if (o == nullptr) return;
  const bool turned = (transform & WL_OUTPUT_TRANSFORM_90) != 0;
  if (turned != o->turned) std::swap(o->width, o->height);
  o->turned = turned;
}
void OutputMode(void* /*unused*/, wl_output* output, std::uint32_t flags, std::int32_t width,
                std::int32_t height, std::int32_t /*unused*/) {
  Output* o = Find(output);
  if (o == nullptr || (flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
  o->width = o->turned ? height : width;
  o->height = o->turned ? width : height;
}
// The scale and mode are told first, this last.
void OutputDone(void* /*unused*/, wl_output* /*unused*/) {
  ApplyScale();
}
void OutputScale(void* /*unused*/, wl_output* output, std::int32_t factor) {
  if (Output* o = Find(output)) o->scale = factor < 1 ? 1 : factor;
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

// --- what libwayland says ------------------------------------------------

// libwayland's own lines (XDG_RUNTIME_DIR unset, a socket path too long, a
// protocol error) are kept for ours rather than printed beside them. The
// reader thread may log too.
std::mutex log_lock;
std::array<char, 240> last_log{};

void KeepLog(const char* format, va_list args) {
  const std::lock_guard<std::mutex> hold(log_lock);
  std::vsnprintf(last_log.data(), last_log.size(), format, args);
}

// The last line libwayland logged, made one clause of ours: without its
// "error: " and its end; empty when it said nothing.
std::string TakeLog() {
  std::string line;
  {
    const std::lock_guard<std::mutex> hold(log_lock);
    line = last_log.data();
    last_log[0] = '\0';
  }
  if (line.starts_with("error: ")) line.erase(0, 7);
  while (!line.empty() && (line.back() == '\n' || line.back() == '.' || line.back() == ' '))
    line.pop_back();
  return printable::Echo(line, 200);
}

// --- the connection ------------------------------------------------------

// "WAYLAND_DISPLAY=wayland-1" or what else names the socket; read before
// connecting, since libwayland takes WAYLAND_SOCKET out of the environment.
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

// --- the reader ----------------------------------------------------------

// Once the window shows, the main thread reads the socket at each pump, and
// a thread of ours stands by: when the main thread has not read for
// kLateMs (busy, or swapped out), it reads whatever the compositor sends
// until the main thread is back, so that the socket does not fill (the
// compositor drops a client it cannot write to). It only reads: what it
// reads waits in libwayland's queue until the main thread dispatches it, so
// every listener runs there, inside the port's calls. It reads for a queue
// of its own, which never holds an event, so that events waiting for the
// main thread never stop it reading. Its state is its own and trivially
// destructible: it runs until the process ends, and nothing here may be
// torn down under it.
constexpr std::uint32_t kLateMs = 50;

struct Reader {
  wl_display* display = nullptr;
  wl_event_queue* queue = nullptr;
  pthread_t thread{};
  std::atomic<std::uint32_t> main_read_at{0};  // desktop::Milliseconds()
};
Reader reader;

void* ReadForever(void* /*unused*/) {
  const int fd = wl_display_get_fd(reader.display);
  for (;;) {
    // Nothing to do while nothing comes.
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, -1) < 0) continue;
    const auto late_in = static_cast<std::int32_t>(
        reader.main_read_at.load(std::memory_order_relaxed) + kLateMs - desktop::Milliseconds());
    if (late_in > 0) {
      desktop::SleepUntil(desktop::Deadline::In(static_cast<std::uint32_t>(late_in)));
      continue;
    }
    if (wl_display_prepare_read_queue(reader.display, reader.queue) != 0) return nullptr;
    if (!desktop::WaitReadable(fd, desktop::Deadline::In(0))) {
      wl_display_cancel_read(reader.display);
      continue;
    }
    // A broken connection leaves its error in the display, which the main
    // thread's next dispatch reports.
    if (wl_display_read_events(reader.display) < 0) return nullptr;
  }
}

}  // namespace

bool RoundTrip() {
  bool done = false;
  wl_callback* sync = wl_display_sync(w.display);
  static const wl_callback_listener kDone = {
      [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
  wl_callback_add_listener(sync, &kDone, &done);
  desktop::Deadline deadline = desktop::Deadline::In(desktop::kSilenceMs);
  while (!done) {
    if (wl_display_flush(w.display) < 0 && errno != EAGAIN) break;
    if (wl_display_prepare_read(w.display) != 0) {
      if (wl_display_dispatch_pending(w.display) < 0) break;
      continue;
    }
    if (!desktop::WaitReadable(wl_display_get_fd(w.display), deadline)) {
      wl_display_cancel_read(w.display);
      break;
    }
    if (wl_display_read_events(w.display) < 0) break;
    deadline = desktop::Deadline::In(desktop::kSilenceMs);
    if (wl_display_dispatch_pending(w.display) < 0) break;
  }
  // Ours to destroy, answered or not.
  wl_callback_destroy(sync);
  return done;
}

host::Reach Connect(std::string& why) {
  if (w.display != nullptr) return host::Reach::Connected;
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const char* socket = std::getenv("WAYLAND_SOCKET");
  if ((display == nullptr || display[0] == '\0') && (socket == nullptr || socket[0] == '\0'))
    return host::Reach::NotNamed;
  wl_log_set_handler_client(KeepLog);
  w.named = Named();
  w.display = wl_display_connect(nullptr);
  if (w.display == nullptr) {
    const int error = errno;
    const std::string said = TakeLog();
    why = "Wayland: " + w.named + " could not be opened (" +
          (said.empty() ? std::string(std::strerror(error)) : said) + ")";
    w = State{};
    return host::Reach::Failed;
  }
  w.registry = wl_display_get_registry(w.display);
  wl_registry_add_listener(w.registry, &kRegistryListener, nullptr);
  // Two round trips: the globals, then what binding them sent (the seat's
  // capabilities, the outputs' scales and modes).
  bool answered = RoundTrip();
  if (answered) answered = RoundTrip();
  if (!answered) {
    const bool broken = wl_display_get_error(w.display) != 0;
    why = "the Wayland compositor at " + w.named +
          (broken ? " closed the connection"
                  : " takes the connection but does not answer; gave up after " +
                        std::to_string(desktop::kSilenceMs / 1000) + " s");
    Disconnect();
    return host::Reach::Failed;
  }
  const char* missing = w.compositor == nullptr ? "wl_compositor 4"
                        : w.shm == nullptr      ? "wl_shm"
                        : w.wm_base == nullptr  ? "xdg_wm_base"
                                                : nullptr;
  if (missing != nullptr) {
    why = "the compositor at " + w.named + " has no " + missing;
    Disconnect();
    return host::Reach::Failed;
  }
  return host::Reach::Connected;
}

void GiveUpStarting(const char* doing) {
  if (wl_display_get_error(w.display) != 0) ConnectionLost();
  std::fprintf(stderr,
               "skivora: the Wayland compositor (%s) sent nothing for %u s while %s; gave up\n",
               w.named.c_str(), desktop::kSilenceMs / 1000, doing);
  _exit(1);
}

void StartReader() {
  if (reader.display != nullptr) return;
  reader.display = w.display;
  reader.queue = wl_display_create_queue(w.display);
  reader.main_read_at.store(desktop::Milliseconds(), std::memory_order_relaxed);
  // Signals stay the main thread's: the reader starts with all of them blocked.
  sigset_t all;
  sigset_t was;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &was);
  const bool started =
      reader.queue != nullptr && pthread_create(&reader.thread, nullptr, ReadForever, nullptr) == 0;
  pthread_sigmask(SIG_SETMASK, &was, nullptr);
  if (started) {
    pthread_detach(reader.thread);
    w.reading = true;
  }
}

// A broken connection ends the program, as a lost X server does: no window
// is left to show anything in.
void ConnectionLost() {
  const int error = wl_display_get_error(w.display);
  const std::string said = TakeLog();
  std::fprintf(stderr, "skivora: lost the connection to the Wayland compositor (%s%s%s)\n",
               std::strerror(error != 0 ? error : EPIPE), said.empty() ? "" : ": ", said.c_str());
  _exit(1);
}

void ReadNow() {
  // All the socket holds (a burst may have come since the last pump), each
  // read being what libwayland's buffer takes; a compositor that sends
  // faster still is left to the next pump and the reader.
  constexpr int kMostReads = 64;
  for (int reads = 0; reads < kMostReads; ++reads) {
    while (wl_display_prepare_read(w.display) != 0)
      if (wl_display_dispatch_pending(w.display) < 0) ConnectionLost();
    pollfd p{wl_display_get_fd(w.display), POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) {
      wl_display_cancel_read(w.display);
      break;
    }
    if (wl_display_read_events(w.display) < 0) ConnectionLost();
  }
  if (w.reading) reader.main_read_at.store(desktop::Milliseconds(), std::memory_order_relaxed);
  if (wl_display_dispatch_pending(w.display) < 0) ConnectionLost();
}

}  // namespace port::wayland
