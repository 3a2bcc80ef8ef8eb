// The window: one xdg-shell toplevel, its decoration (the compositor's, or
// our classic frame), and the scales it is drawn at.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/desktop/clock.h"
#include "platform/desktop/display_scale.h"
#include "platform/wayland/classic_frame.h"
#include "platform/wayland/wayland_state.h"
#include "project_identity.h"

namespace port::wayland {

namespace {

// The window's size, frame and buffers as the decoration and scale now are.
void Rebuild() {
  if (w.surface == nullptr) return;
  w.layout = LayoutFor(w.client_width, w.client_height, w.framed);
  w.frame_art = Surface(w.layout.width, w.layout.height);
  DrawClassicFrame(w.frame_art, w.layout, w.title);
  w.close_shown_pushed = false;
  const int width = ToLogical(w.layout.width, w.scales);
  const int height = ToLogical(w.layout.height, w.scales);
  xdg_toplevel_set_min_size(w.toplevel, width, height);
  xdg_toplevel_set_max_size(w.toplevel, width, height);
  xdg_surface_set_window_geometry(w.shell_surface, 0, 0, width, height);
  wl_surface_set_buffer_scale(w.surface, w.scales.buffer);
  CreateBuffers();
  SendAll();
}

void SurfaceEnter(void* /*unused*/, wl_surface* /*unused*/, wl_output* output) {
  w.entered.push_back(output);
  ApplyScale();
}
void SurfaceLeave(void* /*unused*/, wl_surface* /*unused*/, wl_output* output) {
  std::erase(w.entered, output);
  ApplyScale();
}
const wl_surface_listener kSurfaceListener = {SurfaceEnter, SurfaceLeave};

void ShellConfigure(void* /*unused*/, xdg_surface* shell_surface, std::uint32_t serial) {
  xdg_surface_ack_configure(shell_surface, serial);
  const bool was_configured = w.configured;
  w.configured = true;
  if (w.framed != w.frame_asked) {
    w.framed = w.frame_asked;
    ApplyScale(true);
  } else if (!was_configured) {
    SendAll();
  }
  if (w.mapped) Commit();
}
const xdg_surface_listener kShellListener = {ShellConfigure};

void ToplevelConfigure(void* /*unused*/, xdg_toplevel* /*unused*/, std::int32_t /*unused*/,
                       std::int32_t /*unused*/, wl_array* /*unused*/) {}
void ToplevelClose(void* /*unused*/, xdg_toplevel* /*unused*/) {
  host::Event e;
  e.kind = host::Event::Kind::Close;
  Push(e);
}
const xdg_toplevel_listener kToplevelListener = {ToplevelConfigure, ToplevelClose, nullptr,
                                                 nullptr};

void DecorationConfigure(void* /*unused*/, zxdg_toplevel_decoration_v1* /*unused*/,
                         std::uint32_t mode) {
  w.frame_asked = mode != ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE;
}
const zxdg_toplevel_decoration_v1_listener kDecorationListener = {DecorationConfigure};

std::optional<int> AskedScale() {
  const char* asked = std::getenv("SKIVORA_SCALE");
  if (asked == nullptr || asked[0] == '\0') return std::nullopt;
  if (const auto n = desktop::ParseScale(asked)) return n;
  std::fprintf(stderr, "skivora: SKIVORA_SCALE=%s is not a whole number from 1 to %d; ignored\n",
               asked, desktop::kMaxScale);
  return std::nullopt;
}

}  // namespace

void ApplyScale(bool rebuild) {
  if (w.surface == nullptr) return;
  int output_scale = 1;
  int fit_width = 0;
  int fit_height = 0;
  // Before the window is on an output, the largest scale of them and the
  // smallest size: a window drawn too fine is shown scaled down for a
  // moment rather than blurred.
  const auto least = [](int now, int size) {
    return size <= 0 ? now : now <= 0 ? size : std::min(now, size);
  };
  for (const auto& o : w.outputs) {
    if (!w.entered.empty() &&
        std::find(w.entered.begin(), w.entered.end(), o.output) == w.entered.end())
      continue;
    output_scale = std::max(output_scale, o.scale);
    fit_width = least(fit_width, o.width);
    fit_height = least(fit_height, o.height);
  }
  const FrameLayout layout = LayoutFor(w.client_width, w.client_height, w.framed);
  const Scales now = FitOnOutput(ChooseScales(w.asked_scale, output_scale), layout.width,
                                 layout.height, fit_width, fit_height);
  if (now == w.scales && !rebuild) return;
  w.scales = now;
  Rebuild();
  if (w.mapped) Commit();
}

bool OpenWindow(std::string_view title, int client_width, int client_height) {
  if (w.display == nullptr || w.surface != nullptr) return false;
  w.title.assign(title);
  w.client_width = client_width;
  w.client_height = client_height;
  w.asked_scale = AskedScale();
  w.surface = wl_compositor_create_surface(w.compositor);
  wl_surface_add_listener(w.surface, &kSurfaceListener, nullptr);
  w.shell_surface = xdg_wm_base_get_xdg_surface(w.wm_base, w.surface);
  xdg_surface_add_listener(w.shell_surface, &kShellListener, nullptr);
  w.toplevel = xdg_surface_get_toplevel(w.shell_surface);
  xdg_toplevel_add_listener(w.toplevel, &kToplevelListener, nullptr);
  xdg_toplevel_set_title(w.toplevel, w.title.c_str());
  xdg_toplevel_set_app_id(w.toplevel, project::kAppId);
  w.framed = w.frame_asked = true;
  if (w.decoration_manager != nullptr) {
    w.decoration =
        zxdg_decoration_manager_v1_get_toplevel_decoration(w.decoration_manager, w.toplevel);
    zxdg_toplevel_decoration_v1_add_listener(w.decoration, &kDecorationListener, nullptr);
    zxdg_toplevel_decoration_v1_set_mode(w.decoration,
                                         ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    // Its answer comes with the first configure; until then, no frame.
    w.framed = w.frame_asked = false;
  }
  ApplyScale(true);
  if (w.buffers[0].buffer == nullptr) {
    std::fprintf(stderr, "skivora: no shared memory for the window's pixels\n");
    return false;
  }
  return true;
}

void MapWindow() {
  if (w.surface == nullptr || w.mapped) return;
  // The first commit has no buffer: it asks for the configure that any
  // buffer must wait for.
  wl_surface_commit(w.surface);
  if (!RoundTrip()) GiveUpStarting("mapping the window");
  w.mapped = true;
  SendAll();
  Commit();
  // Start-up ends with the first frame in the compositor's hands.
  if (!RoundTrip()) GiveUpStarting("showing the window's first frame");
  StartReader();
}

void DiscardWindow() {
  if (w.surface == nullptr) return;
  DestroyMenu();
  DestroyBuffers();
  if (w.decoration != nullptr) zxdg_toplevel_decoration_v1_destroy(w.decoration);
  xdg_toplevel_destroy(w.toplevel);
  xdg_surface_destroy(w.shell_surface);
  wl_surface_destroy(w.surface);
  wl_display_flush(w.display);
  w.decoration = nullptr;
  w.toplevel = nullptr;
  w.shell_surface = nullptr;
  w.surface = nullptr;
  w.configured = w.mapped = false;
  w.entered.clear();
  w.unsent.clear();
  w.last_surface = nullptr;
}

}  // namespace port::wayland
