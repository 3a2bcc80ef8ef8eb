// Frames sent to an X window in its visual's own pixel format, for the
// visuals SDL's window surface cannot serve: TrueColor layouts SDL has no
// format for (depth 30, the 3-3-2 of depth 8), DirectColor with a colour map
// of our own, and PseudoColor with a colour cube in the window's colour map.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <span>

#include "platform/port/surface.h"

namespace port::host::x11 {

// Trivially destructible, like the host that holds it: nothing of it may run
// at exit against a lost connection.
class VisualImage {
 public:
  // Takes the window's visual and colour map. False, with a reason for the
  // user, when the visual is one it cannot draw on.
  bool Open(Display* display, ::Window window, const char** why);
  void Close();
  [[nodiscard]] bool is_open() const { return gc_ != nullptr; }

  // Converts the areas of the surface and sends them, each pixel as a
  // scale x scale square.
  void Put(const Surface& surface, std::span<const Rect> areas, int scale);

  // The visual's pixel nearest to an XRGB colour. Only white becomes the
  // visual's white, so a quantised line never vanishes on the white ground.
  [[nodiscard]] unsigned long Pixel(std::uint32_t xrgb) const;

 private:
  struct Channel {
    int shift = 0;
    unsigned long max = 0;  // the mask shifted down
  };
  bool OpenMasked(const Visual& visual, Colormap colormap, bool direct);
  bool OpenCube(const XWindowAttributes& attributes);
  bool MakeImage(int width, int height);
  void Store(char* line, int x, unsigned long pixel);
  void ConvertRow(const Surface& surface, int y, int left, int right, int n);

  Display* display_ = nullptr;
  ::Window window_ = 0;
  GC gc_ = nullptr;
  Visual* visual_ = nullptr;
  unsigned depth_ = 0;
  XImage* image_ = nullptr;  // the window's size in device pixels
  bool native_ = false;      // the image's byte order is the host's
  bool masked_ = false;
  Channel red_;
  Channel green_;
  Channel blue_;
  int cube_levels_ = 0;              // PseudoColor: levels per channel of the cube
  unsigned long cube_[6 * 6 * 6]{};  // PseudoColor: the cube's pixels, red major
};

// Fills the visual's colour map of a DirectColor window with straight ramps;
// SDL's own skews channels whose size differs from the map's (black shows
// as (8, 0, 8) at depth 16).
void StraightenDirectColor(Display* display, const Visual& visual, Colormap colormap);

}  // namespace port::host::x11
