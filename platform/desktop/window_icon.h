// The window's icons, compiled in from packaging/icons/ by embed_icon.
#pragma once

#include <cstddef>
#include <cstdint>

namespace port::desktop {

// Several sizes, the packaged 48 x 48 first, in _NET_WM_ICON's layout: for
// each, its width, its height, then its rows top to bottom, each pixel
// 0xAARRGGBB, not premultiplied.
extern const std::uint32_t kWindowIcons[];
extern const std::size_t kWindowIconsLength;

}  // namespace port::desktop
