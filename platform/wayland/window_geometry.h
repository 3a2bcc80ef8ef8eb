// Sizes and places of the Wayland window: how many device pixels a program
// pixel takes, what the compositor is told, and which part of the classic
// frame a point is on. Pure, so tests need no compositor.
#pragma once

#include <optional>

#include "platform/port/host.h"
#include "platform/port/surface.h"

namespace port::wayland {

// `device`: buffer pixels per program pixel, each way. `buffer`: the
// wl_surface buffer scale, the buffer pixels per logical pixel. The
// compositor shows each logical pixel at the output's scale, so a program
// pixel ends up device / buffer * output device pixels wide.
struct Scales {
  int device = 1;
  int buffer = 1;
  friend bool operator==(const Scales&, const Scales&) = default;
};

// The buffer scale is the output's, so that the buffer's pixels are the
// output's own; each program pixel is `asked` (SKIVORA_SCALE) of them, in
// place of the output's scale, never multiplied with it, or the output's
// scale when nothing is asked.
Scales ChooseScales(std::optional<int> asked, int output_scale);

// `scales` with the device scale made no larger than lets a window of
// `width` x `height` program pixels fit on an output of `output_width` x
// `output_height` device pixels (0: not known), and at least 1.
Scales FitOnOutput(Scales scales, int width, int height, int output_width, int output_height);

// A surface-local coordinate (logical pixels, wl_fixed_t as a double) as the
// program pixel under it: negative ones just left of or above 0 are -1.
int ToProgramPixel(double logical, const Scales& scales);

// The logical size of `program_pixels` program pixels, rounded up: a buffer
// must be a whole number of logical pixels, so it is padded by less than one.
int ToLogical(int program_pixels, const Scales& scales);

// The buffer pixels of `program_pixels` program pixels, padding included.
int ToBufferPixels(int program_pixels, const Scales& scales);

// The classic frame we draw where the compositor draws none: classic
// metrics, as the port subtracts them from the window's outer size.
inline constexpr int kBorder = 3;
inline constexpr int kCaption = 19;
inline constexpr int kCloseWidth = 16;
inline constexpr int kCloseHeight = 14;

struct FrameLayout {
  int width = 0;  // the whole window, in program pixels
  int height = 0;
  Rect client;   // where the program's surface goes
  Rect caption;  // the title bar, the close box in it
  Rect close_box;
};

// The frame around a client area of the given size; with `framed` false, no
// frame: the window is the client area.
FrameLayout LayoutFor(int client_width, int client_height, bool framed);

enum class FramePart : unsigned char { Client, Caption, CloseBox, Border, Outside };

FramePart PartAt(const FrameLayout& layout, host::Point window_pixel);

}  // namespace port::wayland
