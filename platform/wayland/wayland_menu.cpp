// The window menu the port runs, as an xdg_popup at the client area's
// top-left, drawn as the page draws its menu, with the popup grab taken on
// the key press that opened it: a release on an item chooses it, a press
// outside our surfaces makes the compositor dismiss the popup (popup_done),
// which closes the menu; presses on the window are the window's, for the
// port's loop to judge. The keys stay with the seat's keyboard as before.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/desktop/classic_look.h"
#include "platform/desktop/window_menu_picture.h"
#include "platform/wayland/wayland_state.h"

namespace port::wayland {

namespace {

struct Popup {
  wl_surface* surface = nullptr;
  xdg_surface* shell = nullptr;
  xdg_popup* popup = nullptr;
  int fd = -1;
  void* data = nullptr;
  std::size_t size = 0;
  int buffer_width = 0;  // whole logical pixels, padded as the window is
  wl_shm_pool* pool = nullptr;
  wl_buffer* buffer = nullptr;
  bool configured = false;
  desktop::MenuLayout layout;
  std::vector<host::MenuItem> items;
  host::WindowMenuView view;
  host::Point pointer;  // on the popup, in program pixels
};

Popup& ThePopup() {
  static Popup popup;
  return popup;
}

void Draw() {
  Popup& p = ThePopup();
  if (!p.configured || p.data == nullptr) return;
  Surface picture(p.layout.width, p.layout.height);
  desktop::DrawWindowMenu(picture, p.layout, p.view);
  const int n = w.scales.device;
  auto* out = static_cast<std::uint32_t*>(p.data);
  for (int y = 0; y < p.layout.height * n; ++y)
    CopySpan(picture.row(y / n).data(), p.layout.width, n,
             out + static_cast<std::ptrdiff_t>(y) * p.buffer_width);
  wl_surface_attach(p.surface, p.buffer, 0, 0);
  wl_surface_damage_buffer(p.surface, 0, 0, p.layout.width * n, p.layout.height * n);
  wl_surface_commit(p.surface);
}

void Configure(void* /*unused*/, xdg_surface* shell, std::uint32_t serial) {
  xdg_surface_ack_configure(shell, serial);
  ThePopup().configured = true;
  Draw();
}
const xdg_surface_listener kShellListener = {Configure};

void PopupConfigure(void* /*unused*/, xdg_popup* /*unused*/, std::int32_t /*unused*/,
                    std::int32_t /*unused*/, std::int32_t /*unused*/, std::int32_t /*unused*/) {}

// The compositor took the popup away (a press beside our surfaces): the
// menu closes, as on a press beside it.
void PopupDone(void* /*unused*/, xdg_popup* /*unused*/) {
  host::Event e;
  e.kind = host::Event::Kind::MenuItem;
  e.key = 0;
  Push(e);
}

void PopupRepositioned(void* /*unused*/, xdg_popup* /*unused*/, std::uint32_t /*unused*/) {}

const xdg_popup_listener kPopupListener = {PopupConfigure, PopupDone, PopupRepositioned};

// A buffer must be a whole number of logical pixels: what pads the menu to
// that shows its face.
bool MakeBuffer(Popup& p) {
  const int width = ToBufferPixels(p.layout.width, w.scales);
  const int height = ToBufferPixels(p.layout.height, w.scales);
  p.buffer_width = width;
  p.size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  p.fd = memfd_create("skivora-menu", MFD_CLOEXEC);
  if (p.fd < 0 || ftruncate(p.fd, static_cast<off_t>(p.size)) != 0) return false;
  p.data = mmap(nullptr, p.size, PROT_READ | PROT_WRITE, MAP_SHARED, p.fd, 0);
  if (p.data == MAP_FAILED) {
    p.data = nullptr;
    return false;
  }
  std::fill_n(static_cast<std::uint32_t*>(p.data), p.size / 4, desktop::kFace);
  p.pool = wl_shm_create_pool(w.shm, p.fd, static_cast<std::int32_t>(p.size));
  p.buffer = wl_shm_pool_create_buffer(p.pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
  return true;
}

void Close() {
  Popup& p = ThePopup();
  if (p.popup != nullptr) xdg_popup_destroy(p.popup);
  if (p.shell != nullptr) xdg_surface_destroy(p.shell);
  if (p.surface != nullptr) wl_surface_destroy(p.surface);
  if (p.buffer != nullptr) wl_buffer_destroy(p.buffer);
  if (p.pool != nullptr) wl_shm_pool_destroy(p.pool);
  if (p.data != nullptr) munmap(p.data, p.size);
  if (p.fd >= 0) close(p.fd);
  p = Popup{};
}

void Open() {
  Popup& p = ThePopup();
  if (!MakeBuffer(p)) {
    Close();
    return;
  }
  const int n = w.scales.device;
  const int b = w.scales.buffer;
  p.surface = wl_compositor_create_surface(w.compositor);
  wl_surface_set_buffer_scale(p.surface, b);
  p.shell = xdg_wm_base_get_xdg_surface(w.wm_base, p.surface);
  xdg_surface_add_listener(p.shell, &kShellListener, nullptr);
  xdg_positioner* positioner = xdg_wm_base_create_positioner(w.wm_base);
  // Surface-local sizes, as the window's own.
  xdg_positioner_set_size(positioner, ToLogical(p.layout.width, w.scales),
                          ToLogical(p.layout.height, w.scales));
  xdg_positioner_set_anchor_rect(positioner, w.layout.client.left * n / b,
                                 w.layout.client.top * n / b, 1, 1);
  xdg_positioner_set_anchor(positioner, XDG_POSITIONER_ANCHOR_TOP_LEFT);
  xdg_positioner_set_gravity(positioner, XDG_POSITIONER_GRAVITY_BOTTOM_RIGHT);
  xdg_positioner_set_constraint_adjustment(
      positioner,
      XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_X | XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_Y);
  p.popup = xdg_surface_get_popup(p.shell, w.shell_surface, positioner);
  xdg_positioner_destroy(positioner);
  xdg_popup_add_listener(p.popup, &kPopupListener, nullptr);
  if (w.seat != nullptr && w.last_input_serial != 0)
    xdg_popup_grab(p.popup, w.seat, w.last_input_serial);
  wl_surface_commit(p.surface);
}

}  // namespace

void ShowWindowMenu(const host::WindowMenuView& view) {
  if (w.shell_surface == nullptr) return;
  Popup& p = ThePopup();
  if (!view.open) {
    Close();
    return;
  }
  p.items.assign(view.items.begin(), view.items.end());
  p.view = view;
  p.view.items = p.items;
  if (p.surface != nullptr) {
    Draw();
    return;
  }
  p.layout = desktop::LayOutWindowMenu(p.items);
  Open();
}

bool IsMenuSurface(const wl_surface* surface) {
  return surface != nullptr && surface == ThePopup().surface;
}

void MenuPointerAt(host::Point popup_pixel) {
  ThePopup().pointer = popup_pixel;
}

void MenuButton(bool left, bool down) {
  const Popup& p = ThePopup();
  if (!left || down) return;
  const int item = desktop::MenuItemAt(p.layout, p.items, p.pointer.x, p.pointer.y);
  if (item < 0) return;
  host::Event e;
  e.kind = host::Event::Kind::MenuItem;
  e.key = p.items[static_cast<std::size_t>(item)].command;
  Push(e);
}

void DestroyMenu() {
  Close();
}

}  // namespace port::wayland
