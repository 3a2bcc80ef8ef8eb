// The classic look the desktop hosts draw in where they draw for the program
// (our Wayland frame, the window menu's popup): its colours, the two-ring
// edges of buttons and frames, and text drawn as its ink alone.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/port/surface.h"

namespace port::desktop {

inline constexpr std::uint32_t kFace = 0x00D4D0C8;
inline constexpr std::uint32_t kLight = 0x00FFFFFF;
inline constexpr std::uint32_t kShadow = 0x00808080;  // also greyed text
inline constexpr std::uint32_t kDarkShadow = 0x00404040;
inline constexpr std::uint32_t kSelection = 0x000A246A;  // a lit item, a caption's left end

// Raised, as a button or a frame: light top-left, dark bottom-right.
void RaisedEdge(Surface& s, const Rect& r, std::uint32_t outer_light);
// Pushed in, as a button held down: the raised edge's colours swapped.
void SunkenEdge(Surface& s, const Rect& r);

// The glyphs' ink of `text` alone, in `colour`, over what is there, at most
// `width` pixels of it.
void DrawInk(Surface& s, int x, int y, std::string_view text, std::uint32_t colour, int width);

}  // namespace port::desktop
