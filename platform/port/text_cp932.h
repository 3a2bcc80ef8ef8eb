// 8-bit text in code page 932, drawn in the compiled-in system font:
// 8 x 16 cells for single-byte characters, 16 x 16 for double-byte ones.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/port/surface.h"

namespace port {

inline constexpr int kFontHeight = 16;
inline constexpr int kNarrowCell = 8;
inline constexpr int kWideCell = 16;

// Draws `text` with its top-left corner at (x, y), glyph bits in `ink`,
// the rest of each cell in `paper`, clipped to the surface. Returns the
// width in pixels of the text.
int DrawTextCp932(Surface& surface, int x, int y, std::span<const char> text, std::uint32_t ink,
                  std::uint32_t paper);

// The width the text would take, in pixels.
int MeasureTextCp932(std::span<const char> text);

// One glyph of the compiled-in font, cut from GNU Unifont at build time.
struct Glyph {
  char32_t code;       // Unicode code point
  std::uint8_t width;  // 8 or 16
  // Top row first; bit 15 is the leftmost column, so a narrow glyph
  // fills the high byte.
  std::array<std::uint16_t, kFontHeight> rows;
};

// Every glyph code page 932 can reach, sorted by code point (generated).
std::span<const Glyph> SystemFont();

// One character of code page 932: its bytes as a number (lead byte high for a
// double-byte one) and the code point it stands for.
struct Cp932Mapping {
  std::uint16_t bytes;
  char32_t code;
};

// Every character code page 932 decodes, sorted by bytes (generated).
std::span<const Cp932Mapping> Cp932Decoding();

}  // namespace port
