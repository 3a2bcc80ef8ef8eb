/*
 * Draws 32-bit surface pixels in an X window by converting each one to a pixel value of the
 * window's own visual. Open picks one of two mappings: shifts and maxima taken from the channel
 * masks, or a table of colour cells allocated as a cube. Put then sizes a client-side image to the
 * scaled surface, converts the rows of each area through Pixel and Store, and sends those
 * rectangles. Open has to succeed before Put can draw, and Close frees the image and the graphics
 * context.
 */
#include "platform/sdl/x11_visual_image.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/sdl/colour_levels.h"

namespace port::host::x11 {

namespace {

bool LittleEndianHost() {
  return std::endian::native == std::endian::little;
}

}  // namespace

// DirectColor looks each channel up in the colour map separately, so a linear ramp is stored there
// to make Pixel's plain mask arithmetic give proportional colours. All three masks must be
// nonzero, because max is a divisor; OpenMasked checks that first.
void StraightenDirectColor(Display* display, const Visual& visual, Colormap colormap) {
  const unsigned long masks[3] = {visual.red_mask, visual.green_mask, visual.blue_mask};
  std::vector<XColor> cells(static_cast<std::size_t>(visual.map_entries));
  for (std::size_t i = 0; i < cells.size(); ++i) {
    unsigned long pixel = 0;
    unsigned short level[3] = {};
    for (int c = 0; c < 3; ++c) {
      const int shift = std::countr_zero(masks[c]);
      const unsigned long max = masks[c] >> shift;
      // Entries past a short channel's end repeat its top, white.
      const unsigned long index = std::min<unsigned long>(i, max);
      pixel |= index << shift;
      // With 5-6-5 masks and 64 entries, entry 40 gives red index 31 and level 65535, but green
      // index 40 and level 40 * 65535 / 63 = 41609.
      level[c] = static_cast<unsigned short>(index * 0xFFFFu / max);
    }
    cells[i] = XColor{pixel, level[0], level[1], level[2], DoRed | DoGreen | DoBlue, 0};
  }
  XStoreColors(display, colormap, cells.data(), static_cast<int>(cells.size()));
}

// Each return of false sets *why first; on success it is left untouched.
bool VisualImage::Open(Display* display, ::Window window, const char** why) {
  display_ = display;
  window_ = window;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.visual == nullptr) {
    *why = "the window's visual cannot be read";
    return false;
  }
  const Visual& visual = *attributes.visual;
  switch (visual.c_class) {
    case TrueColor:
    case DirectColor:
      if (!OpenMasked(visual, attributes.colormap, visual.c_class == DirectColor)) {
        *why = "its colour masks are empty";
        return false;
      }
      break;
    case PseudoColor:
      if (!OpenCube(attributes)) {
        *why = "its colour map has no 8 cells free";
        return false;
      }
      break;
    default:
      *why = "its visual is grey or of fixed colours (StaticColor, StaticGray, GrayScale)";
      return false;
  }
  visual_ = attributes.visual;
  depth_ = static_cast<unsigned>(attributes.depth);
  // The image is made at the first frame, in the window's device size; one
  // now tells whether Xlib can make one of this depth at all.
  if (!MakeImage(1, 1)) {
    *why = "no image of its depth can be made";
    return false;
  }
  // Put draws nothing while gc_ is null, so it is created last, once the mapping and a trial image
  // have succeeded.
  gc_ = XCreateGC(display, window, 0, nullptr);
  return true;
}

// Reuses the image while its size is unchanged. After a failure image_ is null, so neither Close
// nor a later call frees it twice.
bool VisualImage::MakeImage(int width, int height) {
  if (image_ != nullptr && image_->width == width && image_->height == height) return true;
  if (image_ != nullptr) XDestroyImage(image_);  // frees the pixels too
  // The data pointer starts null because the row stride is known only once Xlib has computed it,
  // from a pad of 32 bits.
  image_ = XCreateImage(display_, visual_, depth_, ZPixmap, 0, nullptr,
                        static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
  if (image_ == nullptr) return false;
  image_->data = static_cast<char*>(std::calloc(
      static_cast<std::size_t>(image_->bytes_per_line) * static_cast<std::size_t>(height), 1));
  // An LSBFirst image on a little-endian host is native, so Store may copy whole integers; if the
  // orders differ it must go through XPutPixel.
  native_ = (image_->byte_order == LSBFirst) == LittleEndianHost();
  if (image_->data != nullptr) return true;
  XDestroyImage(image_);
  image_ = nullptr;
  return false;
}

bool VisualImage::OpenMasked(const Visual& visual, Colormap colormap, bool direct) {
  Channel* channels[3] = {&red_, &green_, &blue_};
  const unsigned long masks[3] = {visual.red_mask, visual.green_mask, visual.blue_mask};
  for (int c = 0; c < 3; ++c) {
    if (masks[c] == 0) return false;
    channels[c]->shift = std::countr_zero(masks[c]);
    // A green mask of 0x07E0 gives shift 5 and max 63.
    channels[c]->max = masks[c] >> channels[c]->shift;
  }
  if (direct) StraightenDirectColor(display_, visual, colormap);
  masked_ = true;
  return true;
}

// As many levels as the colour map has cells for, 6 (216 cells) at most. A
// window of the default visual takes the default colour map, the one the
// screen shows when nobody installs another.
bool VisualImage::OpenCube(const XWindowAttributes& attributes) {
  Colormap colormap = attributes.colormap;
  if (attributes.visual == DefaultVisualOfScreen(attributes.screen)) {
    colormap = DefaultColormapOfScreen(attributes.screen);
    // The window must use the map the cells are allocated in, or its pixel values would show other
    // colours.
    XSetWindowColormap(display_, window_, colormap);
  }
  // Tries 216, 125, 64, 27 and then 8 cells; each request is granted whole or not at all.
  for (int levels = 6; levels >= 2; --levels) {
    const int count = levels * levels * levels;
    unsigned long pixels[6 * 6 * 6];
    if (XAllocColorCells(display_, colormap, False, nullptr, 0, pixels,
                         static_cast<unsigned>(count)) == 0) {
      continue;
    }
    std::vector<XColor> cells(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      // With 6 levels, i = 100 splits into r = 2, g = 4, b = 4, and Pixel's formula leads back: (2
      // * 6 + 4) * 6 + 4 = 100.
      const int r = i / (levels * levels);
      const int g = (i / levels) % levels;
      const int b = i % levels;
      const auto level = [levels](int v) {
        return static_cast<unsigned short>(v * 0xFFFF / (levels - 1));
      };
      cells[static_cast<std::size_t>(i)] =
          XColor{pixels[i], level(r), level(g), level(b), DoRed | DoGreen | DoBlue, 0};
      // The allocated cells need not be contiguous, so their pixel values are kept in a table
      // rather than computed.
      cube_[i] = pixels[i];
    }
    XStoreColors(display_, colormap, cells.data(), count);
    cube_levels_ = levels;
    return true;
  }
  return false;
}

unsigned long VisualImage::Pixel(std::uint32_t xrgb) const {
  if (masked_) {
    const sdl::Levels l = sdl::NearestLevels(xrgb, red_.max, green_.max, blue_.max);
    return (l.red << red_.shift) | (l.green << green_.shift) | (l.blue << blue_.shift);
  }
  const auto top = static_cast<unsigned long>(cube_levels_ - 1);
  const sdl::Levels l = sdl::NearestLevels(xrgb, top, top, top);
  const auto levels = static_cast<unsigned long>(cube_levels_);
  return cube_[(l.red * levels + l.green) * levels + l.blue];
}

// The line must be the start of a row in image_, since the fallback recovers the row number from
// its offset.
void VisualImage::Store(char* line, int x, unsigned long pixel) {
  if (native_ && image_->bits_per_pixel == 32) {
    const auto value = static_cast<std::uint32_t>(pixel);
    std::memcpy(line + static_cast<std::ptrdiff_t>(x) * 4, &value, 4);
  } else if (native_ && image_->bits_per_pixel == 16) {
    const auto value = static_cast<std::uint16_t>(pixel);
    std::memcpy(line + static_cast<std::ptrdiff_t>(x) * 2, &value, 2);
  } else if (image_->bits_per_pixel == 8) {
    // A single byte has no byte order, so native_ does not matter here.
    line[x] = static_cast<char>(pixel);
  } else {
    XPutPixel(image_, x, static_cast<int>((line - image_->data) / image_->bytes_per_line), pixel);
  }
}

// Row y of the surface as n device rows, each pixel n wide.
void VisualImage::ConvertRow(const Surface& surface, int y, int left, int right, int n) {
  const std::span<const std::uint32_t> from = surface.row(y);
  const std::ptrdiff_t stride = image_->bytes_per_line;
  char* first = image_->data + static_cast<std::ptrdiff_t>(y) * n * stride;
  // A frame has few colours: convert each run of one colour once.
  std::uint32_t last = ~from[static_cast<std::size_t>(left)];
  unsigned long pixel = 0;
  for (int x = left; x < right; ++x) {
    const std::uint32_t xrgb = from[static_cast<std::size_t>(x)];
    // The complement of the first pixel can never equal it, so the first pass always converts.
    // Reading that pixel requires left < right, which Put ensures by skipping empty areas.
    if (xrgb != last) {
      last = xrgb;
      pixel = Pixel(xrgb);
    }
    // At n = 2, pixel 3 fills columns 6 and 7. Only the first device row is built this way; the
    // others are copied from it at full stride.
    for (int i = 0; i < n; ++i) Store(first, x * n + i, pixel);
  }
  for (int i = 1; i < n; ++i)
    std::memcpy(first + i * stride, first, static_cast<std::size_t>(stride));
}

void VisualImage::Put(const Surface& surface, std::span<const Rect> areas, int scale) {
  const int n = std::max(scale, 1);
  if (gc_ == nullptr || !MakeImage(surface.width() * n, surface.height() * n)) return;
  const Rect whole = surface.bounds();
  bool sent = false;
  for (const Rect& area : areas) {
    // Clipping keeps ConvertRow inside both the surface row and the image.
    const Rect r = Intersect(area, whole);
    if (r.empty()) continue;
    for (int y = r.top; y < r.bottom; ++y) ConvertRow(surface, y, r.left, r.right, n);
    // Source and destination offsets match because the image stands for the whole scaled surface:
    // at n = 2, a 20 by 8 area at (10, 5) goes out as 40 by 16 at (20, 10).
    XPutImage(display_, window_, gc_, image_, r.left * n, r.top * n, r.left * n, r.top * n,
              static_cast<unsigned>(r.width() * n), static_cast<unsigned>(r.height() * n));
    sent = true;
  }
  // One round trip a frame, as SDL's own present makes: frames never queue up
  // in the server faster than it draws them.
  if (sent) XSync(display_, False);
}

// Call this while the display is still open, as XFreeGC needs it. The handles are freed before the
// reset, which discards them.
void VisualImage::Close() {
  if (image_ != nullptr) XDestroyImage(image_);  // frees the pixels too
  if (gc_ != nullptr) XFreeGC(display_, gc_);
  *this = VisualImage();
}

}  // namespace port::host::x11
