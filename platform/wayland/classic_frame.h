// The classic window frame the host draws itself where the compositor draws
// none: a raised border and a caption with the title and a close box, in the
// classic metrics (window_geometry.h) and the colours of the browser build's
// caption.
#pragma once

#include <string_view>

#include "platform/desktop/classic_look.h"
#include "platform/port/surface.h"
#include "platform/wayland/window_geometry.h"

namespace port::wayland {

using desktop::kFace;
inline constexpr std::uint32_t kCaptionLeft = desktop::kSelection;
inline constexpr std::uint32_t kCaptionRight = 0x00A6CAF0;
inline constexpr std::uint32_t kTitleInk = 0x00FFFFFF;

// Draws the frame into `window` (the whole window, layout.width x
// layout.height); the client area is left as it was.
void DrawClassicFrame(Surface& window, const FrameLayout& layout, std::string_view title);

// The close box at `box`, raised, or pushed in while it is held.
void DrawCloseBox(Surface& window, const Rect& box, bool pressed);

}  // namespace port::wayland
