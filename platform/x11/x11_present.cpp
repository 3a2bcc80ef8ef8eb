// Frames in the window's own pixel format: the visual chosen, its colours,
// and the one present path for every depth and scale, through shared memory
// where the server offers it and in the requests otherwise.
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "platform/x11/colour_levels.h"
#include "platform/x11/x11_state.h"

namespace port::x11 {

namespace {

// Turns the host's XRGB surfaces into pixels the X server can show and sends the changed parts to
// the window. ChooseVisual must run first: it fills the visual, depth, colour map and format in
// the shared state `x`, which Pixel, Store and Convert then read. Present makes sure an image of
// the frame's size exists, waits for the previous frame's sync, converts each changed rectangle
// into the image and sends it, then asks for a new sync. ReleaseImage waits on that same sync
// before it gives the memory up.
constexpr std::uint32_t kXrgbWhite = 0xFFFFFF;

// `visual` points into the setup data the connection owns, so it is not freed here and must not be
// used after a disconnect. A null `visual` means that nothing matched.
struct Chosen {
  const xcb_visualtype_t* visual = nullptr;
  std::uint8_t depth = 0;
};

// Walks the depths in the server's order and returns the first match. `wanted` is a plain function
// pointer, so its lambdas cannot capture; `id` is handed through for those that compare ids, and
// the others ignore it.
Chosen FindVisual(bool (*wanted)(const xcb_visualtype_t&, xcb_visualid_t), xcb_visualid_t id) {
  for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(x.screen); d.rem > 0;
       xcb_depth_next(&d)) {
    for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem > 0;
         xcb_visualtype_next(&v)) {
      if (wanted(*v.data, id)) return {v.data, d.data->depth};
    }
  }
  return {};
}

bool Grey(std::uint8_t visual_class) {
  return visual_class == XCB_VISUAL_CLASS_STATIC_GRAY ||
         visual_class == XCB_VISUAL_CLASS_GRAY_SCALE ||
         visual_class == XCB_VISUAL_CLASS_STATIC_COLOR;
}

// The visual asked for (SKIVORA_X11_VISUAL, an id as xdpyinfo shows it),
// else the screen's own, else a TrueColor one of its depth where its own
// cannot show colour.
Chosen PickVisual(std::string& why) {
  const char* asked = std::getenv("SKIVORA_X11_VISUAL");
  if (asked != nullptr && asked[0] != '\0') {
    // Base 0 takes both notations: 0x21 and 33 name the same visual. Text that is no number gives
    // 0, which no visual has as its id, so it ends in the message below.
    const auto id = static_cast<xcb_visualid_t>(std::strtoul(asked, nullptr, 0));
    const Chosen forced = FindVisual(
        [](const xcb_visualtype_t& v, xcb_visualid_t want) { return v.visual_id == want; }, id);
    if (forced.visual == nullptr)
      why = std::string("SKIVORA_X11_VISUAL=") + asked + " is no visual of this screen";
    // A forced visual gets no fallback: if it was not found, the empty result and the filled `why`
    // make ChooseVisual fail, so a mistyped id is reported and not silently replaced.
    return forced;
  }
  Chosen own =
      FindVisual([](const xcb_visualtype_t& v, xcb_visualid_t want) { return v.visual_id == want; },
                 x.screen->root_visual);
  if (own.visual != nullptr && Grey(own.visual->_class)) {
    const Chosen colour =
        FindVisual([](const xcb_visualtype_t& v,
                      xcb_visualid_t) { return v._class == XCB_VISUAL_CLASS_TRUE_COLOR; },
                   0);
    if (colour.visual != nullptr && colour.depth == x.screen->root_depth) own = colour;
  }
  return own;
}

// The mask must be non-zero and its bits contiguous: zero would give a shift of 32, undefined for
// a 32-bit value, which is why ChooseVisual tests for empty masks before it calls this. Mask
// 0x07E0 gives shift 5 and max 63.
PixelFormat::Channel ChannelOf(std::uint32_t mask) {
  const int shift = std::countr_zero(mask);
  return {shift, mask >> shift};
}

// A DirectColor visual of our own colour map gets straight ramps in it, so
// its pixels mean what a TrueColor visual's would. Entries past a short
// channel's end repeat its top.
void StraightRamps(const xcb_visualtype_t& visual) {
  std::vector<xcb_coloritem_t> items(visual.colormap_entries);
  const PixelFormat& f = x.format;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const PixelFormat::Channel* channels[3] = {&f.red, &f.green, &f.blue};
    std::uint16_t level[3] = {};
    std::uint32_t pixel = 0;
    for (int c = 0; c < 3; ++c) {
      // Without the clamp, an index past a short channel's max would spill into the bits of its
      // neighbour.
      const std::uint32_t index =
          std::min<std::uint32_t>(static_cast<std::uint32_t>(i), channels[c]->max);
      pixel |= index << channels[c]->shift;
      level[c] = static_cast<std::uint16_t>(index * 0xFFFFU / channels[c]->max);
    }
    items[i] = {pixel,
                level[0],
                level[1],
                level[2],
                XCB_COLOR_FLAG_RED | XCB_COLOR_FLAG_GREEN | XCB_COLOR_FLAG_BLUE,
                0};
  }
  xcb_store_colors(x.connection, x.colormap, static_cast<std::uint32_t>(items.size()),
                   items.data());
}

// Spreads 0 to levels - 1 over the 16-bit range X colours use; `levels` must be at least 2. With 6
// levels the step is 13107, so level 2 is 26214 and level 5 is exactly 0xFFFF, full intensity.
std::uint16_t Level16(int level, int levels) {
  return static_cast<std::uint16_t>(level * 0xFFFF / (levels - 1));
}

// A DirectColor map holds a ramp per channel, and a pixel picks an entry of
// each: the nearest colour it holds is the nearest entry of each ramp, the
// three never all white unless white is wanted (then the next nearest of
// the channel that loses least).
bool ShareNearestDirect(const xcb_visualtype_t& visual, const std::vector<int>& missing) {
  constexpr std::size_t kLevels = 6;
  const std::array<PixelFormat::Channel, 3> channels = {
      ChannelOf(visual.red_mask), ChannelOf(visual.green_mask), ChannelOf(visual.blue_mask)};
  std::uint32_t longest = 0;
  for (const auto& c : channels) longest = std::max(longest, c.max);
  // Entry i of every ramp at once, in one query.
  std::vector<std::uint32_t> pixels(longest + 1);
  // The ramps may differ in length, so a short one is clamped to its last entry. For 5-6-5, 64
  // pixels cover all three ramps, and pixel 40 reads red 31, green 40 and blue 31.
  for (std::uint32_t i = 0; i <= longest; ++i)
    for (const auto& c : channels) pixels[i] |= std::min(i, c.max) << c.shift;
  const xcb_query_colors_cookie_t asked = xcb_query_colors(
      x.connection, x.colormap, static_cast<std::uint32_t>(pixels.size()), pixels.data());
  auto* held = static_cast<xcb_query_colors_reply_t*>(WaitReply(asked.sequence));
  // The colours are indexed by entry from here on, so a reply of another length is refused along
  // with a missing one. Freeing null is harmless.
  if (held == nullptr || xcb_query_colors_colors_length(held) != static_cast<int>(pixels.size())) {
    std::free(held);
    return false;
  }
  const std::span<const xcb_rgb_t> colours(xcb_query_colors_colors(held), pixels.size());
  auto value = [&](std::size_t channel, std::uint32_t entry) -> long long {
    const xcb_rgb_t& c = colours[entry];
    return channel == 0 ? c.red : channel == 1 ? c.green : c.blue;
  };
  constexpr long long kFull = 0xFFFF;
  constexpr long long kNone = std::numeric_limits<long long>::max();
  // Per channel and level: the nearest entry, and the nearest that is not full.
  struct Pick {
    std::uint32_t entry = 0;
    long long loss = kNone;
  };
  using Picks = std::array<std::array<Pick, kLevels>, 3>;
  Picks nearest{};
  Picks below_full{};
  for (std::size_t c = 0; c < 3; ++c) {
    for (std::size_t level = 0; level < kLevels; ++level) {
      const long long want = Level16(static_cast<int>(level), kLevels);
      Pick& best = nearest[c][level];
      Pick& best_below = below_full[c][level];
      // Squared distance, with a strict comparison, so the lowest entry wins a tie. It can reach
      // 65535 squared, about 4.29 billion, which is too much for an int. Each channel stops at its
      // own max, since the entries after it only repeat the last.
      for (std::uint32_t e = 0; e <= channels[c].max; ++e) {
        const long long d = (value(c, e) - want) * (value(c, e) - want);
        if (d < best.loss) best = {e, d};
        if (value(c, e) != kFull && d < best_below.loss) best_below = {e, d};
      }
      // When each entry of the ramp is at full intensity there is none below it: the entry falls
      // back to the nearest one, while the loss stays at kNone.
      if (best_below.loss == kNone) best_below.entry = best.entry;
    }
  }
  std::free(held);
  for (const int i : missing) {
    const auto n = static_cast<std::size_t>(i);
    // Undoes the red-major cube index: 51 is red 1, green 2, blue 3, as 51 / 36 = 1, (51 / 6) % 6
    // = 2 and 51 % 6 = 3. Pixel builds the index the same way round.
    const std::array<std::size_t, 3> level = {n / (kLevels * kLevels), (n / kLevels) % kLevels,
                                              n % kLevels};
    std::array<Pick, 3> pick{};
    bool all_full = true;
    for (std::size_t c = 0; c < 3; ++c) {
      pick[c] = nearest[c][level[c]];
      all_full = all_full && value(c, pick[c].entry) == kFull;
    }
    if (all_full && n != kLevels * kLevels * kLevels - 1) {
      std::size_t cheapest = 0;
      for (std::size_t c = 1; c < 3; ++c)
        if (below_full[c][level[c]].loss - pick[c].loss <
            below_full[cheapest][level[cheapest]].loss - pick[cheapest].loss)
          cheapest = c;
      pick[cheapest] = below_full[cheapest][level[cheapest]];
    }
    std::uint32_t pixel = 0;
    for (std::size_t c = 0; c < 3; ++c) pixel |= pick[c].entry << channels[c].shift;
    x.format.cube[n] = pixel;
  }
  return true;
}

// The colours of a colour map the server shares: a cube of 6 levels, each
// colour shared read-only, or, where the map has no cell for one, the
// nearest colour it holds (never white, unless it is white that is wanted).
bool AllocateCube(std::string& why) {
  constexpr int kLevels = 6;
  constexpr int kCount = kLevels * kLevels * kLevels;
  PixelFormat& f = x.format;
  f.cube_levels = kLevels;
  // All 216 requests go out before the first reply is awaited, so a slow link costs about one
  // round trip and not 216.
  std::array<xcb_alloc_color_cookie_t, kCount> cookies{};
  for (int i = 0; i < kCount; ++i)
    cookies[static_cast<std::size_t>(i)] =
        xcb_alloc_color(x.connection, x.colormap, Level16(i / (kLevels * kLevels), kLevels),
                        Level16((i / kLevels) % kLevels, kLevels), Level16(i % kLevels, kLevels));
  std::vector<int> missing;
  for (int i = 0; i < kCount; ++i) {
    auto* reply = static_cast<xcb_alloc_color_reply_t*>(
        WaitReply(cookies[static_cast<std::size_t>(i)].sequence));
    // No reply means the server could not give a cell for this colour. The index is kept so that
    // only these colours are matched by hand, after the successful ones have taken their cells.
    if (reply != nullptr)
      f.cube[i] = reply->pixel;
    else
      missing.push_back(i);
    std::free(reply);
  }
  if (missing.empty()) return true;
  // What the map holds, to share the nearest.
  const xcb_visualtype_t* visual =
      FindVisual([](const xcb_visualtype_t& v, xcb_visualid_t want) { return v.visual_id == want; },
                 x.visual)
          .visual;
  const std::uint32_t entries = visual != nullptr ? visual->colormap_entries : 0;
  if (visual == nullptr || entries == 0) {
    why = "cannot draw on this screen (depth " + std::to_string(x.depth) +
          "): its colour map has no room for the colours";
    return false;
  }
  // A DirectColor pixel is three indices packed together, not one cell number, so the plain search
  // over cells below would not fit it.
  if (visual->_class == XCB_VISUAL_CLASS_DIRECT_COLOR) {
    if (ShareNearestDirect(*visual, missing)) return true;
    why = "cannot draw on this screen: its colour map cannot be read";
    return false;
  }
  std::vector<std::uint32_t> pixels(entries);
  // In this kind of map a pixel value is the cell's index, so asking for 0 to entries - 1 reads
  // the whole map, and the position of a reply's colour is the pixel to use.
  for (std::uint32_t p = 0; p < entries; ++p) pixels[p] = p;
  const xcb_query_colors_cookie_t asked =
      xcb_query_colors(x.connection, x.colormap, entries, pixels.data());
  auto* held = static_cast<xcb_query_colors_reply_t*>(WaitReply(asked.sequence));
  if (held == nullptr) {
    why = "cannot draw on this screen: its colour map cannot be read";
    return false;
  }
  const xcb_rgb_t* colours = xcb_query_colors_colors(held);
  const int count = xcb_query_colors_colors_length(held);
  for (const int i : missing) {
    const int r = Level16(i / (kLevels * kLevels), kLevels);
    const int g = Level16((i / kLevels) % kLevels, kLevels);
    const int b = Level16(i % kLevels, kLevels);
    const bool white = i == kCount - 1;
    long long best = std::numeric_limits<long long>::max();
    for (int p = 0; p < count; ++p) {
      const xcb_rgb_t& c = colours[p];
      const bool is_white = c.red == 0xFFFF && c.green == 0xFFFF && c.blue == 0xFFFF;
      // White is passed over even when it is nearest. For a wanted 65535, 65535, 52428 it is only
      // 13107 away in blue, but taking it would make a pale yellow vanish into the white ground.
      if (is_white && !white) continue;
      const long long dr = c.red - r;
      const long long dg = c.green - g;
      const long long db = c.blue - b;
      // Three squared 16-bit differences can add up to nearly 12.9 billion, past 32 bits, hence
      // the long long terms.
      const long long d = dr * dr + dg * dg + db * db;
      if (d < best) {
        best = d;
        f.cube[i] = static_cast<std::uint32_t>(p);
      }
    }
  }
  std::free(held);
  return true;
}

// Needs x.depth set. Depth and bits per pixel are separate things: depth 24 is commonly stored in
// 32 bits. Only whole-byte sizes are accepted, because Convert steps through the image in bytes
// and Store has a case for each of these four.
bool PixmapFormat(std::string& why) {
  const xcb_setup_t* setup = xcb_get_setup(x.connection);
  for (xcb_format_iterator_t i = xcb_setup_pixmap_formats_iterator(setup); i.rem > 0;
       xcb_format_next(&i)) {
    if (i.data->depth != x.depth) continue;
    x.format.bits_per_pixel = i.data->bits_per_pixel;
    x.format.scanline_pad = i.data->scanline_pad;
    const unsigned bpp = x.format.bits_per_pixel;
    if (bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32) return true;
  }
  why = "cannot draw on this screen (depth " + std::to_string(x.depth) +
        "): no image format of its depth is one of 8, 16, 24 or 32 bits a pixel";
  return false;
}

void Store(std::uint8_t* at, std::uint32_t pixel) {
  const PixelFormat& f = x.format;
  switch (f.bits_per_pixel) {
    case 32: {
      // `swap` is set when the server's byte order differs from ours, so the value is turned round
      // here and the server can take the image as it is. memcpy is used because `at` need not be
      // aligned.
      const std::uint32_t v = f.swap ? __builtin_bswap32(pixel) : pixel;
      std::memcpy(at, &v, 4);
      break;
    }
    case 16: {
      auto v = static_cast<std::uint16_t>(pixel);
      if (f.swap) v = __builtin_bswap16(v);
      std::memcpy(at, &v, 2);
      break;
    }
    case 24: {
      // Three bytes have no integer type to swap, so the order is worked out: least significant
      // first when the server is little-endian. Pixel 0x112233 is then stored as 33 22 11, and
      // otherwise as 11 22 33.
      const bool lsb_first = (std::endian::native == std::endian::little) != f.swap;
      for (int b = 0; b < 3; ++b)
        at[lsb_first ? b : 2 - b] = static_cast<std::uint8_t>(pixel >> (8 * b));
      break;
    }
    default:
      *at = static_cast<std::uint8_t>(pixel);
      break;
  }
}

// True when a window pixel has the same layout as the surface's own, so Convert can copy and skip
// the colour lookup. A colour cube never qualifies, as its pixels are cell numbers.
bool Xrgb8888() {
  const PixelFormat& f = x.format;
  return f.masked && f.bits_per_pixel == 32 && !f.swap && f.red.shift == 16 && f.red.max == 255 &&
         f.green.shift == 8 && f.green.max == 255 && f.blue.shift == 0 && f.blue.max == 255;
}

// Client rectangle `r` into the image, each pixel an n x n square.
void Convert(const Surface& surface, const Rect& r, int n) {
  const std::size_t bytes = x.format.bits_per_pixel / 8;
  const std::size_t span =
      static_cast<std::size_t>(r.width()) * static_cast<std::size_t>(n) * bytes;
  const bool same = Xrgb8888();
  for (int y = r.top; y < r.bottom; ++y) {
    std::uint8_t* first = x.pixels +
                          static_cast<std::size_t>(y) * static_cast<std::size_t>(n) * x.stride +
                          static_cast<std::size_t>(r.left) * static_cast<std::size_t>(n) * bytes;
    const std::span<const std::uint32_t> row = surface.row(y).subspan(
        static_cast<std::size_t>(r.left), static_cast<std::size_t>(r.width()));
    if (same && n == 1) {
      std::memcpy(first, row.data(), span);
    } else {
      // A frame has few colours: each run of one colour is converted once.
      std::uint32_t last = ~row[0];
      std::uint32_t pixel = 0;
      std::uint8_t* out = first;
      for (const std::uint32_t xrgb : row) {
        if (xrgb != last) {
          last = xrgb;
          pixel = same ? (xrgb & kXrgbWhite) : Pixel(xrgb);
        }
        for (int i = 0; i < n; ++i, out += bytes) Store(out, pixel);
      }
    }
    // The first device row is complete by now, so the other n - 1 rows of the square are copies of
    // it and cost no conversion. With n = 3, client row 10 fills device rows 30, 31 and 32.
    for (int k = 1; k < n; ++k)
      std::memcpy(first + static_cast<std::size_t>(k) * x.stride, first, span);
  }
}

// The extension being present is not enough: a segment id means something only on the machine that
// made it, so a server reached over the network could not attach ours. The reply belongs to xcb
// and is not freed.
bool SharedMemoryOffered() {
  if (!x.local) return false;
  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(x.connection, &xcb_shm_id);
  return shm != nullptr && shm->present != 0;
}

// MIT-SHM 1.2 takes the memory as a descriptor, which means the same memory
// on both sides wherever each runs; a SysV id means a segment of the IPC
// namespace it is read in. SKIVORA_X11_SHM=segment asks for a segment even
// so, as the tests do.
bool DescriptorsTaken() {
  const char* asked = std::getenv("SKIVORA_X11_SHM");
  if (asked != nullptr && std::strcmp(asked, "segment") == 0) return false;
  const xcb_shm_query_version_cookie_t cookie = xcb_shm_query_version(x.connection);
  auto* version = static_cast<xcb_shm_query_version_reply_t*>(WaitReply(cookie.sequence));
  const bool taken =
      version != nullptr &&
      (version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 2));
  std::free(version);
  return taken;
}

bool Attached(xcb_void_cookie_t attach) {
  xcb_generic_error_t* error = CheckRequest(attach);
  std::free(error);
  return error == nullptr;
}

bool ShareByDescriptor(std::size_t size) {
  const int fd = memfd_create("skivora-frame", MFD_CLOEXEC);
  if (fd < 0) return false;
  void* at = ftruncate(fd, static_cast<off_t>(size)) == 0
                 ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                 : MAP_FAILED;
  if (at == MAP_FAILED) {
    close(fd);
    return false;
  }
  const std::uint32_t segment = xcb_generate_id(x.connection);
  // libxcb closes the descriptor once it has gone to the server.
  if (!Attached(xcb_shm_attach_fd_checked(x.connection, segment, fd, 1))) {
    munmap(at, size);
    return false;
  }
  x.shm_segment = segment;
  x.memory = ImageMemory::Descriptor;
  x.pixels = static_cast<std::uint8_t*>(at);
  return true;
}

std::uint32_t Load(const std::uint8_t* at) {
  const PixelFormat& f = x.format;
  switch (f.bits_per_pixel) {
    case 32: {
      std::uint32_t v = 0;
      std::memcpy(&v, at, 4);
      return f.swap ? __builtin_bswap32(v) : v;
    }
    case 16: {
      std::uint16_t v = 0;
      std::memcpy(&v, at, 2);
      return f.swap ? __builtin_bswap16(v) : v;
    }
    case 24: {
      const bool lsb_first = (std::endian::native == std::endian::little) != f.swap;
      std::uint32_t v = 0;
      for (int b = 0; b < 3; ++b) v |= std::uint32_t{at[lsb_first ? b : 2 - b]} << (8 * b);
      return v;
    }
    default:
      return *at;
  }
}

// A segment attached by id may be another one of that id, where the server
// runs in another IPC namespace: a few pixels put from it onto a pixmap and
// read back say whether the server sees what we wrote.
bool SegmentIsOurs() {
  constexpr int kProbe = 4;
  const std::size_t bytes = x.format.bits_per_pixel / 8;
  const std::uint32_t mask = x.depth >= 32 ? 0xFFFFFFFFU : (1U << x.depth) - 1;
  std::array<std::uint32_t, kProbe> wrote{};
  for (std::size_t i = 0; i < wrote.size(); ++i) {
    wrote[i] = (0x9E3779B9U * static_cast<std::uint32_t>(i + 1)) & mask;
    Store(x.pixels + i * bytes, wrote[i]);
  }
  const xcb_pixmap_t probe = xcb_generate_id(x.connection);
  xcb_create_pixmap(x.connection, x.depth, probe, x.screen->root, kProbe, 1);
  xcb_shm_put_image(x.connection, probe, x.gc, static_cast<std::uint16_t>(x.image_width),
                    static_cast<std::uint16_t>(x.image_height), 0, 0, kProbe, 1, 0, 0, x.depth,
                    XCB_IMAGE_FORMAT_Z_PIXMAP, 0, x.shm_segment, 0);
  const xcb_get_image_cookie_t cookie =
      xcb_get_image(x.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, probe, 0, 0, kProbe, 1, 0xFFFFFFFFU);
  xcb_free_pixmap(x.connection, probe);
  auto* read = static_cast<xcb_get_image_reply_t*>(WaitReply(cookie.sequence));
  bool same = read != nullptr &&
              static_cast<std::size_t>(xcb_get_image_data_length(read)) >= kProbe * bytes;
  for (std::size_t i = 0; same && i < wrote.size(); ++i)
    same = (Load(xcb_get_image_data(read) + i * bytes) & mask) == wrote[i];
  std::free(read);
  return same;
}

bool ShareSegment(std::size_t size) {
  const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
  if (id < 0) return false;
  void* at = shmat(id, nullptr, 0);
  const std::uint32_t segment = xcb_generate_id(x.connection);
  const bool attached =
      at != reinterpret_cast<void*>(-1) &&
      Attached(xcb_shm_attach_checked(x.connection, segment, static_cast<std::uint32_t>(id), 1));
  // Gone with the last of us and the server to detach it.
  shmctl(id, IPC_RMID, nullptr);
  if (!attached) {
    if (at != reinterpret_cast<void*>(-1)) shmdt(at);
    return false;
  }
  x.shm_segment = segment;
  x.memory = ImageMemory::Segment;
  x.pixels = static_cast<std::uint8_t*>(at);
  if (SegmentIsOurs()) return true;
  xcb_shm_detach(x.connection, segment);
  shmdt(at);
  x.shm_segment = 0;
  x.memory = ImageMemory::Own;
  x.pixels = nullptr;
  return false;
}

// A PutImage request's fixed part, before its rows.
constexpr std::size_t kPutImageHeader = 24;

// The bytes of a row `width` device pixels wide, padded as the server's
// format asks.
std::size_t LineBytes(int width) {
  const unsigned pad = x.format.scanline_pad;
  return ((static_cast<std::size_t>(width) * x.format.bits_per_pixel + pad - 1) / pad) * pad / 8;
}

// The device-size image, in memory the server reads directly where it can.
bool EnsureImage(int width, int height) {
  if (x.pixels != nullptr && x.image_width == width && x.image_height == height) return true;
  ReleaseImage();
  x.stride = LineBytes(width);
  const std::size_t size = x.stride * static_cast<std::size_t>(height);
  x.image_width = width;
  x.image_height = height;
  if (SharedMemoryOffered() && !(DescriptorsTaken() && ShareByDescriptor(size))) ShareSegment(size);
  if (x.pixels == nullptr) {
    x.pixels = static_cast<std::uint8_t*>(std::calloc(size, 1));
    x.memory = ImageMemory::Own;
  }
  if (x.pixels == nullptr) {
    x.image_width = x.image_height = 0;
    return false;
  }
  return true;
}

// `r` in device pixels, in requests no longer than the server takes.
void PutInRequests(const Rect& r) {
  const std::size_t bytes = x.format.bits_per_pixel / 8;
  const std::size_t line = LineBytes(r.width());
  std::size_t most = x.max_request_bytes - kPutImageHeader;
  // While starting, no write may wait on a server that stopped reading: a
  // request no larger than the socket takes at once, each once it has room.
  const bool starting = StartupBoundArmed();
  if (starting) most = std::min(most, SendableAtOnce());
  const std::size_t rows_per = std::max<std::size_t>(1, most / line);
  std::vector<std::uint8_t> packed(
      line * std::min<std::size_t>(rows_per, static_cast<std::size_t>(r.height())));
  for (int top = r.top; top < r.bottom;) {
    const int rows =
        static_cast<int>(std::min<std::size_t>(rows_per, static_cast<std::size_t>(r.bottom - top)));
    for (int k = 0; k < rows; ++k)
      std::memcpy(packed.data() + static_cast<std::size_t>(k) * line,
                  x.pixels + static_cast<std::size_t>(top + k) * x.stride +
                      static_cast<std::size_t>(r.left) * bytes,
                  static_cast<std::size_t>(r.width()) * bytes);
    if (starting) Flush();
    xcb_put_image(x.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, x.window, x.gc,
                  static_cast<std::uint16_t>(r.width()), static_cast<std::uint16_t>(rows),
                  static_cast<std::int16_t>(r.left), static_cast<std::int16_t>(top), 0, x.depth,
                  static_cast<std::uint32_t>(line * static_cast<std::size_t>(rows)), packed.data());
    top += rows;
  }
}

// Whether the server has answered request `sequence`, without waiting: its
// answer is read by the pump, as the pause saw the connection readable.
bool Answered(unsigned sequence) {
  void* reply = nullptr;
  xcb_generic_error_t* error = nullptr;
  if (xcb_poll_for_reply(x.connection, sequence, &reply, &error) == 0) return false;
  std::free(reply);
  std::free(error);
  return true;
}

// Over a link every byte counts: an area in which few pixels changed (a
// line moved, a digit of the status line) goes as those pixels alone, one
// request of points (of squares, scaled) for each colour, where that is
// fewer bytes than the area's image. What was sent is the image in memory,
// which the changed pixels are compared with and then stored into. False,
// sending nothing, when the image is the cheaper.
bool PutAsPoints(const Surface& surface, const Rect& r, int n) {
  constexpr std::size_t kMostColours = 8;
  struct Ink {
    std::uint32_t pixel = 0;
    std::vector<xcb_rectangle_t> at;
  };
  std::array<Ink, kMostColours> inks;
  std::size_t colours = 0;
  std::size_t changed = 0;
  const std::size_t bytes = x.format.bits_per_pixel / 8;
  const bool same = Xrgb8888();
  const auto sent_at = [&](int cx, int cy) {
    return x.pixels + static_cast<std::size_t>(cy) * static_cast<std::size_t>(n) * x.stride +
           static_cast<std::size_t>(cx) * static_cast<std::size_t>(n) * bytes;
  };
  // Each pixel of the area that is not what was sent, with its place in the
  // image, until `visit` answers false.
  const auto each_changed = [&](auto&& visit) {
    std::uint32_t last = ~surface.at(r.left, r.top);
    std::uint32_t pixel = 0;
    for (int cy = r.top; cy < r.bottom; ++cy) {
      const std::span<const std::uint32_t> row = surface.row(cy);
      for (int cx = r.left; cx < r.right; ++cx) {
        const std::uint32_t xrgb = row[static_cast<std::size_t>(cx)];
        if (xrgb != last) {
          last = xrgb;
          pixel = same ? (xrgb & kXrgbWhite) : Pixel(xrgb);
        }
        std::uint8_t* at = sent_at(cx, cy);
        if (Load(at) != pixel && !visit(cx, cy, at, pixel)) return false;
      }
    }
    return true;
  };
  const auto ink_of = [&](std::uint32_t pixel) {
    std::size_t c = 0;
    while (c < colours && inks[c].pixel != pixel) ++c;
    return c;
  };
  // First how many differ and in how many colours, to choose.
  const bool few_colours = each_changed([&](int, int, std::uint8_t*, std::uint32_t pixel) {
    ++changed;
    if (ink_of(pixel) < colours) return true;
    if (colours == kMostColours) return false;
    inks[colours++].pixel = pixel;
    return true;
  });
  if (!few_colours) return false;
  constexpr std::size_t kRequest = 12;   // PolyPoint or PolyFillRectangle, before its list
  constexpr std::size_t kChangeGc = 16;  // the foreground of each colour
  const std::size_t each = n == 1 ? 4 : 8;
  const std::size_t image =
      static_cast<std::size_t>(r.height()) * static_cast<std::size_t>(n) *
          (static_cast<std::size_t>(r.width()) * static_cast<std::size_t>(n) * bytes + 4) +
      24;
  if (changed * each + colours * (kRequest + kChangeGc) >= image) return false;
  each_changed([&](int cx, int cy, std::uint8_t* at, std::uint32_t pixel) {
    for (int k = 0; k < n; ++k)
      for (int i = 0; i < n; ++i)
        Store(at + static_cast<std::size_t>(k) * x.stride + static_cast<std::size_t>(i) * bytes,
              pixel);
    inks[ink_of(pixel)].at.push_back(
        {static_cast<std::int16_t>(cx * n), static_cast<std::int16_t>(cy * n),
         static_cast<std::uint16_t>(n), static_cast<std::uint16_t>(n)});
    return true;
  });
  const std::size_t most = (x.max_request_bytes - kRequest) / each;
  for (std::size_t c = 0; c < colours; ++c) {
    const Ink& ink = inks[c];
    if (x.ink != ink.pixel) {
      x.ink = ink.pixel;
      xcb_change_gc(x.connection, x.gc, XCB_GC_FOREGROUND, &x.ink);
    }
    for (std::size_t from = 0; from < ink.at.size(); from += most) {
      const auto count = static_cast<std::uint32_t>(std::min(most, ink.at.size() - from));
      if (n == 1) {
        std::vector<xcb_point_t> points(count);
        for (std::uint32_t k = 0; k < count; ++k)
          points[k] = {ink.at[from + k].x, ink.at[from + k].y};
        xcb_poly_point(x.connection, XCB_COORD_MODE_ORIGIN, x.window, x.gc, count, points.data());
      } else {
        xcb_poly_fill_rectangle(x.connection, x.window, x.gc, count, ink.at.data() + from);
      }
    }
  }
  return true;
}

}  // namespace

// The order matters: x.visual and x.depth are set before PixmapFormat and AllocateCube read them,
// and the masks before StraightRamps does. On false, `why` holds the line for the user.
bool ChooseVisual(std::string& why) {
  const Chosen chosen = PickVisual(why);
  if (chosen.visual == nullptr) {
    if (why.empty()) why = "cannot draw on this screen: its visual is not listed";
    return false;
  }
  const xcb_visualtype_t& v = *chosen.visual;
  x.visual = v.visual_id;
  x.depth = chosen.depth;
  // `swap` describes the server and not the visual, so it is carried over the reset. The rest
  // starts from its defaults, with `masked` false, which makes Pixel use the cube until masks are
  // set.
  const bool swap = x.format.swap;
  x.format = PixelFormat{};
  x.format.swap = swap;
  if (Grey(v._class)) {
    why = "cannot draw on this screen (depth " + std::to_string(x.depth) +
          "): its visual is grey or of fixed colours (StaticColor, StaticGray, GrayScale)";
    return false;
  }
  if (!PixmapFormat(why)) return false;
  const bool own = v.visual_id == x.screen->root_visual;
  // The screen shows the default colour map unless someone installs another:
  // the default visual draws through it, as every other client's windows do.
  x.colormap = x.screen->default_colormap;
  const bool direct = v._class == XCB_VISUAL_CLASS_DIRECT_COLOR;
  if (v._class == XCB_VISUAL_CLASS_TRUE_COLOR || (direct && !own)) {
    if (v.red_mask == 0 || v.green_mask == 0 || v.blue_mask == 0) {
      why = "cannot draw on this screen (depth " + std::to_string(x.depth) +
            "): its colour masks are empty";
      return false;
    }
    x.format.masked = true;
    x.format.red = ChannelOf(v.red_mask);
    x.format.green = ChannelOf(v.green_mask);
    x.format.blue = ChannelOf(v.blue_mask);
    if (!own) {
      // A window's colour map must be of the window's visual, so a visual other than the screen's
      // own needs a new map. For DirectColor all its cells are allocated to us, as StraightRamps
      // writes them; TrueColor has fixed colours and takes none.
      x.colormap = xcb_generate_id(x.connection);
      xcb_create_colormap(x.connection, direct ? XCB_COLORMAP_ALLOC_ALL : XCB_COLORMAP_ALLOC_NONE,
                          x.colormap, x.screen->root, v.visual_id);
      if (direct) StraightRamps(v);
    }
  } else {
    // PseudoColor, and DirectColor as the screen's own: a colour cube.
    if (!own) {
      // A new map starts with no cell taken, so with 256 entries all 216 colours of the cube find
      // room. The screen's own map is shared with other clients and may not have that many left.
      x.colormap = xcb_generate_id(x.connection);
      xcb_create_colormap(x.connection, XCB_COLORMAP_ALLOC_NONE, x.colormap, x.screen->root,
                          v.visual_id);
    }
    if (!AllocateCube(why)) return false;
  }
  // Has to wait until the masks or the cube are ready, as Pixel reads them. CreateWindow uses the
  // result as the window's background.
  x.white_pixel = Pixel(kXrgbWhite);
  return true;
}

std::uint32_t Pixel(std::uint32_t xrgb) {
  const PixelFormat& f = x.format;
  if (f.masked) {
    const Levels l = NearestLevels(xrgb, f.red.max, f.green.max, f.blue.max);
    return static_cast<std::uint32_t>((l.red << f.red.shift) | (l.green << f.green.shift) |
                                      (l.blue << f.blue.shift));
  }
  const auto top = static_cast<unsigned long>(f.cube_levels - 1);
  const Levels l = NearestLevels(xrgb, top, top, top);
  const auto levels = static_cast<unsigned long>(f.cube_levels);
  // Red major, as AllocateCube filled it: levels 1, 2, 3 give (1 * 6 + 2) * 6 + 3 = 51.
  return f.cube[(l.red * levels + l.green) * levels + l.blue];
}

namespace {

void Send(const Surface& surface) {
  const int n = x.scale;
  const Rect whole = surface.bounds();
  const Rect on_screen = Intersect(whole, Rect{0, 0, x.frame.width() / n, x.frame.height() / n});
  // Past start-up (the writes of a frame may wait on the server then), and
  // where the window still shows what was sent.
  const bool points = x.shm_segment == 0 && !StartupBoundArmed() && !x.resend_all;
  x.resend_all = false;
  for (const Rect& part : x.unsent.areas()) {
    const Rect r = Intersect(part, on_screen);
    if (r.empty() || (points && PutAsPoints(surface, r, n))) continue;
    Convert(surface, r, n);
    const Rect device{r.left * n, r.top * n, r.right * n, r.bottom * n};
    if (x.shm_segment != 0) {
      xcb_shm_put_image(
          x.connection, x.window, x.gc, static_cast<std::uint16_t>(x.image_width),
          static_cast<std::uint16_t>(x.image_height), static_cast<std::uint16_t>(device.left),
          static_cast<std::uint16_t>(device.top), static_cast<std::uint16_t>(device.width()),
          static_cast<std::uint16_t>(device.height()), static_cast<std::int16_t>(device.left),
          static_cast<std::int16_t>(device.top), x.depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0,
          x.shm_segment, 0);
    } else {
      PutInRequests(device);
    }
  }
  x.unsent.clear();
  x.in_flight = xcb_get_input_focus(x.connection).sequence;
  x.flight_pending = true;
  Flush();
  x.maybe_readable = true;
  x.presented = true;
  // The first frame on a shown window ends start-up once the server has
  // drawn it: a server that stalls before that is given up too.
  if (x.viewable && StartupBoundArmed()) {
    std::free(WaitReply(x.in_flight));
    x.flight_pending = false;
    DisarmStartupBound();
  }
}

}  // namespace

void Present(const Surface& surface, std::span<const Rect> changed) {
  x.held = nullptr;
  if (x.window == 0) return;
  if (!EnsureImage(x.frame.width(), x.frame.height())) return;
  for (const Rect& part : changed) x.unsent.add(part);
  // What the window showed was lost: all of it again, as an image.
  if (x.resend_all) x.unsent.add(surface.bounds());
  if (x.unsent.empty()) return;
  // At most one frame in flight: until the server has answered the sync
  // behind the last one (it has drawn it, and is done with a shared image),
  // the changes are held, merged, for the pause or a later present. Past
  // start-up nothing waits for the answer (over a link with latency that
  // wait was the frame rate); while starting, the wait is one the start-up
  // bound covers.
  if (x.flight_pending) {
    if (StartupBoundArmed()) {
      std::free(WaitReply(x.in_flight));
    } else if (!Answered(x.in_flight)) {
      x.held = &surface;
      return;
    }
    x.flight_pending = false;
  }
  Send(surface);
}

void SendHeldWhenAnswered(const desktop::Deadline& deadline) {
  // A frame held for the one in flight goes as soon as the server answers,
  // not with the next frame: over a link that is a picture a round trip,
  // not one every other frame. The surface is the held frame's until the
  // program's next frame begins, which is after this pause.
  while (x.held != nullptr && xcb_connection_has_error(x.connection) == 0) {
    x.maybe_readable = true;
    if (Answered(x.in_flight)) {
      x.flight_pending = false;
      const Surface& surface = *x.held;
      x.held = nullptr;
      Send(surface);
      return;
    }
    if (!AwaitInput(deadline)) return;
  }
}

void PutPicture(xcb_window_t window, const Surface& picture, int scale) {
  const std::size_t bytes = x.format.bits_per_pixel / 8;
  const int width = picture.width() * scale;
  const std::size_t line = LineBytes(width);
  const int rows_per = static_cast<int>(std::max<std::size_t>(
      1, std::min<std::size_t>((x.max_request_bytes - kPutImageHeader) / line, 65535)));
  std::vector<std::uint8_t> packed;
  const int height = picture.height() * scale;
  for (int top = 0; top < height; top += rows_per) {
    const int rows = std::min(rows_per, height - top);
    packed.assign(line * static_cast<std::size_t>(rows), 0);
    for (int k = 0; k < rows; ++k) {
      const std::span<const std::uint32_t> row = picture.row((top + k) / scale);
      std::uint8_t* out = packed.data() + static_cast<std::size_t>(k) * line;
      for (int col = 0; col < width; ++col, out += bytes)
        Store(out, Pixel(row[static_cast<std::size_t>(col / scale)]));
    }
    xcb_put_image(x.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, x.gc,
                  static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(rows), 0,
                  static_cast<std::int16_t>(top), 0, x.depth,
                  static_cast<std::uint32_t>(packed.size()), packed.data());
  }
}

void ReleaseImage() {
  x.held = nullptr;
  if (x.flight_pending) {
    std::free(WaitReply(x.in_flight));
    x.flight_pending = false;
  }
  if (x.shm_segment != 0) xcb_shm_detach(x.connection, x.shm_segment);
  switch (x.memory) {
    case ImageMemory::Descriptor:
      munmap(x.pixels, x.stride * static_cast<std::size_t>(x.image_height));
      break;
    case ImageMemory::Segment:
      shmdt(x.pixels);
      break;
    case ImageMemory::Own:
      std::free(x.pixels);
      break;
  }
  x.shm_segment = 0;
  x.memory = ImageMemory::Own;
  x.pixels = nullptr;
  x.image_width = x.image_height = 0;
}

}  // namespace port::x11
