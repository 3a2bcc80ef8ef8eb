// Frames on screen: two wl_shm buffers in one pool, each holding the whole
// window at the device scale; only what changed is copied into the one the
// compositor has released, and only that is damaged.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/wayland/classic_frame.h"
#include "platform/wayland/wayland_state.h"

namespace port::wayland {

// Brings changed window areas to the compositor. Present moves the program's changes into window
// coordinates and queues them in w.unsent; Commit picks a released buffer, has CopyArea bring it
// up to date from the frame art and the last surface, then attaches, damages and commits it. A
// buffer that sits out a commit is told through Owe what it missed and catches up at its next
// turn. When no buffer is free, w.unsent is kept for a later Commit.
void CopySpan(const std::uint32_t* from, int count, int n, std::uint32_t* to) {
  if (n == 1) {
    std::memcpy(to, from, static_cast<std::size_t>(count) * sizeof(std::uint32_t));
    return;
  }
  // With n 2, pixels a b c become a a b b c c, so `to` needs room for count * n pixels.
  for (int i = 0; i < count; ++i) std::fill_n(to + static_cast<std::ptrdiff_t>(i) * n, n, from[i]);
}

namespace {

// Does not commit: areas still in w.unsent wait for the next Commit call. The pixels stay in the
// buffer, so its owed list remains valid.
void BufferRelease(void* data, wl_buffer* /*unused*/) {
  static_cast<Buffer*>(data)->busy = false;
}
const wl_buffer_listener kBufferListener = {BufferRelease};

// Copies a window area (program pixels) into the buffer, each program pixel
// as a device x device square.
void CopyArea(Buffer& b, const Rect& window_area) {
  const Rect area = Intersect(window_area, Rect{0, 0, w.layout.width, w.layout.height});
  if (area.empty()) return;
  const int n = w.scales.device;
  const auto stride = static_cast<std::size_t>(w.buffer_width);
  const Rect& client = w.layout.client;
  for (int y = area.top; y < area.bottom; ++y) {
    std::uint32_t* out = b.pixels + static_cast<std::size_t>(y * n) * stride;
    const auto frame_row = w.frame_art.row(y);
    // The row in three parts: frame, client, frame (either may be empty).
    const bool client_row = y >= client.top && y < client.bottom && w.last_surface != nullptr;
    // Clamping keeps the three spans in order: with a client from 3 to 97 and an area from 98 to
    // 100, both edges become 98 and only the last span copies. Outside the client's rows, or with
    // no surface yet, the first span takes the whole row.
    const int client_left =
        client_row ? std::clamp(client.left, area.left, area.right) : area.right;
    const int client_right =
        client_row ? std::clamp(client.right, client_left, area.right) : area.right;
    CopySpan(frame_row.data() + area.left, client_left - area.left, n,
             out + static_cast<std::ptrdiff_t>(area.left) * n);
    if (client_right > client_left) {
      const auto row = w.last_surface->row(y - client.top);
      CopySpan(row.data() + (client_left - client.left), client_right - client_left, n,
               out + static_cast<std::ptrdiff_t>(client_left) * n);
    }
    CopySpan(frame_row.data() + client_right, area.right - client_right, n,
             out + static_cast<std::ptrdiff_t>(client_right) * n);
    for (int r = 1; r < n; ++r)
      std::memcpy(
          out + static_cast<std::size_t>(r) * stride + static_cast<std::size_t>(area.left * n),
          out + static_cast<std::size_t>(area.left * n),
          static_cast<std::size_t>(area.width() * n) * 4);
  }
}

void Owe(Buffer& b, const Rect& r) {
  if (b.fresh) return;
  b.owed.push_back(r);
  Surface::CapAreas(b.owed);
}

}  // namespace

// Each handle is tested and reset, so this also serves a half-built pool and a second call.
// pool_size must last until munmap has used it.
void DestroyBuffers() {
  for (auto& b : w.buffers) {
    if (b.buffer != nullptr) wl_buffer_destroy(b.buffer);
    b = Buffer{};
  }
  if (w.pool != nullptr) wl_shm_pool_destroy(w.pool);
  if (w.pool_data != nullptr) munmap(w.pool_data, w.pool_size);
  if (w.pool_fd >= 0) close(w.pool_fd);
  w.pool = nullptr;
  w.pool_data = nullptr;
  w.pool_fd = -1;
  w.pool_size = 0;
}

bool CreateBuffers() {
  DestroyBuffers();
  w.buffer_width = ToBufferPixels(w.layout.width, w.scales);
  w.buffer_height = ToBufferPixels(w.layout.height, w.scales);
  const int stride = w.buffer_width * 4;
  const auto one = static_cast<std::size_t>(stride) * static_cast<std::size_t>(w.buffer_height);
  w.pool_size = one * kBuffers;
  w.pool_fd = memfd_create("skivora-frames", MFD_CLOEXEC);
  if (w.pool_fd < 0 || ftruncate(w.pool_fd, static_cast<off_t>(w.pool_size)) != 0) {
    DestroyBuffers();
    return false;
  }
  w.pool_data = mmap(nullptr, w.pool_size, PROT_READ | PROT_WRITE, MAP_SHARED, w.pool_fd, 0);
  if (w.pool_data == MAP_FAILED) {
    // DestroyBuffers unmaps whatever is not null, and MAP_FAILED is not null.
    w.pool_data = nullptr;
    DestroyBuffers();
    return false;
  }
  // What pads the window to whole logical pixels stays this colour; the
  // window itself is copied in.
  std::fill_n(static_cast<std::uint32_t*>(w.pool_data), w.pool_size / 4, w.framed ? kFace : kWhite);
  w.pool = wl_shm_create_pool(w.shm, w.pool_fd, static_cast<std::int32_t>(w.pool_size));
  for (std::size_t i = 0; i < kBuffers; ++i) {
    Buffer& b = w.buffers[i];
    b.buffer = wl_shm_pool_create_buffer(w.pool, static_cast<std::int32_t>(one * i), w.buffer_width,
                                         w.buffer_height, stride, WL_SHM_FORMAT_XRGB8888);
    b.pixels = reinterpret_cast<std::uint32_t*>(static_cast<unsigned char*>(w.pool_data) + one * i);
    wl_buffer_add_listener(b.buffer, &kBufferListener, &b);
  }
  return true;
}

bool Commit() {
  if (!w.mapped || !w.configured || w.unsent.empty()) return true;
  // Of the released buffers, the one that misses least: the one committed
  // last, when the compositor let go of it already, needs only this frame.
  Buffer* free = nullptr;
  for (Buffer& candidate : w.buffers) {
    if (candidate.buffer == nullptr || candidate.busy) continue;
    // Fresh is weighed before the count, because a fresh buffer has an empty owed list and would
    // otherwise look cheapest though it needs a full copy.
    if (free == nullptr || (free->fresh && !candidate.fresh) ||
        (!candidate.fresh && candidate.owed.size() < free->owed.size()))
      free = &candidate;
  }
  if (free == nullptr) return false;
  Buffer& b = *free;
  if (b.fresh) {
    CopyArea(b, {0, 0, w.layout.width, w.layout.height});
    b.fresh = false;
  } else {
    // Copies read the present pixels, not those of the time the area was owed, so overlap and
    // order do not matter.
    for (const Rect& r : b.owed) CopyArea(b, r);
    for (const Rect& r : w.unsent) CopyArea(b, r);
  }
  b.owed.clear();
  for (auto& other : w.buffers)
    if (&other != &b)
      for (const Rect& r : w.unsent) Owe(other, r);
  wl_surface_attach(w.surface, b.buffer, 0, 0);
  const int n = w.scales.device;
  // Owed areas are not damaged: the surface already showed them through another buffer, and damage
  // tells what differs from the last commit.
  for (const Rect& r : w.unsent)
    wl_surface_damage_buffer(w.surface, r.left * n, r.top * n, r.width() * n, r.height() * n);
  w.unsent.clear();
  b.busy = true;
  wl_surface_commit(w.surface);
  wl_display_flush(w.display);
  return true;
}

void SendAll() {
  w.unsent.assign(1, Rect{0, 0, w.layout.width, w.layout.height});
}

void Present(const Surface& surface, std::span<const Rect> changed) {
  if (w.surface == nullptr) return;
  // Only the address is kept, and later commits, such as after a new scale, read through it, so
  // the surface must outlive them or be replaced by another Present.
  w.last_surface = &surface;
  const Rect& client = w.layout.client;
  // In a framed window the client starts at 3, 22, so a change of 0, 0, 10, 10 becomes 3, 22, 13,
  // 32.
  for (const Rect& r : changed)
    w.unsent.push_back(
        {r.left + client.left, r.top + client.top, r.right + client.left, r.bottom + client.top});
  Surface::CapAreas(w.unsent);
  Commit();
}

}  // namespace port::wayland
