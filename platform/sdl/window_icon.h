// The window's icon, compiled in from packaging/icons/ by embed_icon.
#pragma once

#include <cstdint>

namespace port::sdl {

// Rows top to bottom, each pixel 0xAARRGGBB, not premultiplied.
extern const int kWindowIconWidth;
extern const int kWindowIconHeight;
extern const std::uint32_t kWindowIconPixels[];

}  // namespace port::sdl
