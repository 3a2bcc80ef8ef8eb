// Code page 932 text in the compiled-in font. Bytes are split into characters
// by the lead-byte rules alone, so a cell's width follows its byte count: a
// lead byte followed by a trail byte is one 16 px cell, anything else one
// 8 px cell. Each character is decoded on its own, from the table generated
// with the glyphs, so a bad one costs only its own cell, which then shows a
// replacement box.
#include "platform/port/text_cp932.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

namespace port {
namespace {

bool IsLeadByte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
bool IsTrailByte(unsigned char b) {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// Bytes in the character that starts at text[i]: 2 for a lead byte with a
// trail byte after it, else 1 (a lone lead byte at the end is one cell).
std::size_t CharLength(std::span<const char> text, std::size_t i) {
  return i + 1 < text.size() && IsLeadByte(static_cast<unsigned char>(text[i])) &&
                 IsTrailByte(static_cast<unsigned char>(text[i + 1]))
             ? 2
             : 1;
}

// The one code point that `bytes` stand for, or nullopt.
std::optional<char32_t> Decode(std::span<const char> bytes) {
  unsigned key = 0;
  for (const char b : bytes) key = key << 8 | static_cast<unsigned char>(b);
  const auto table = Cp932Decoding();
  const auto it = std::lower_bound(table.begin(), table.end(), key,
                                   [](const Cp932Mapping& m, unsigned k) { return m.bytes < k; });
  if (it == table.end() || it->bytes != key) return std::nullopt;
  return it->code;
}

const Glyph* FindGlyph(char32_t code) {
  const auto font = SystemFont();
  const auto it = std::lower_bound(font.begin(), font.end(), code,
                                   [](const Glyph& g, char32_t c) { return g.code < c; });
  return it != font.end() && it->code == code ? &*it : nullptr;
}

// A hollow box, for what cannot be decoded or has no glyph.
constexpr std::array<std::uint16_t, kFontHeight> BoxRows(int width) {
  const auto edge = static_cast<std::uint16_t>(width == kWideCell ? 0x7FFE : 0x7E00);
  const auto sides = static_cast<std::uint16_t>(width == kWideCell ? 0x4002 : 0x4200);
  std::array<std::uint16_t, kFontHeight> rows{};
  for (int r = 2; r < kFontHeight - 2; ++r) rows[static_cast<std::size_t>(r)] = sides;
  rows[2] = rows[kFontHeight - 3] = edge;
  return rows;
}
constexpr auto kNarrowBox = BoxRows(kNarrowCell);
constexpr auto kWideBox = BoxRows(kWideCell);

// The rows to draw in a cell of `cell_width`, leftmost column in bit 15.
std::array<std::uint16_t, kFontHeight> CellRows(std::span<const char> bytes, int cell_width) {
  const auto code = Decode(bytes);
  const Glyph* glyph = code ? FindGlyph(*code) : nullptr;
  if (!glyph) return cell_width == kWideCell ? kWideBox : kNarrowBox;
  auto rows = glyph->rows;
  // A narrow glyph in a wide cell (Greek, Cyrillic) sits in the middle.
  if (glyph->width < cell_width) {
    for (auto& row : rows) row = static_cast<std::uint16_t>(row >> (cell_width - glyph->width) / 2);
  }
  return rows;
}

// The rows of a character, decoded and looked up once: the same few
// characters are drawn every frame. Direct-mapped by the character's bytes.
class CellCache {
 public:
  const std::array<std::uint16_t, kFontHeight>& Rows(std::span<const char> bytes, int cell_width) {
    const auto first = static_cast<unsigned char>(bytes[0]);
    const std::uint32_t key = bytes.size() == 2
                                  ? 0x10000u | static_cast<std::uint32_t>(first) << 8 |
                                        static_cast<unsigned char>(bytes[1])
                                  : first;
    Entry& e = entries_[(key ^ (key >> 8)) % entries_.size()];
    if (e.key != key) {
      e.rows = CellRows(bytes, cell_width);
      e.key = key;
    }
    return e.rows;
  }

 private:
  struct Entry {
    std::uint32_t key = ~0u;
    std::array<std::uint16_t, kFontHeight> rows{};
  };
  std::array<Entry, 1024> entries_{};
};

// Eight pixels for each byte of glyph bits, leftmost column in bit 7, so a
// glyph row is one or two copies of 32 bytes. Kept for the last colours.
class RowPatterns {
 public:
  using Table = std::array<std::array<std::uint32_t, 8>, 256>;
  const Table& For(std::uint32_t ink, std::uint32_t paper) {
    if (ink != ink_ || paper != paper_ || !ready_) Build(ink, paper);
    return patterns_;
  }

 private:
  void Build(std::uint32_t ink, std::uint32_t paper) {
    for (unsigned b = 0; b < patterns_.size(); ++b) {
      for (unsigned c = 0; c < 8; ++c) patterns_[b][c] = (b << c & 0x80) != 0 ? ink : paper;
    }
    ink_ = ink;
    paper_ = paper;
    ready_ = true;
  }
  Table patterns_{};
  std::uint32_t ink_ = 0;
  std::uint32_t paper_ = 0;
  bool ready_ = false;
};

// Fills the on-surface part of one cell; `left`/`top` may lie off the surface.
void DrawCell(Surface& surface, long long left, long long top, int cell_width,
              const std::array<std::uint16_t, kFontHeight>& rows, std::uint32_t ink,
              std::uint32_t paper) {
  static RowPatterns patterns;
  const int col_begin = static_cast<int>(std::max(0LL, -left));
  const int col_end = static_cast<int>(std::min<long long>(cell_width, surface.width() - left));
  const int row_begin = static_cast<int>(std::max(0LL, -top));
  const int row_end = static_cast<int>(std::min<long long>(kFontHeight, surface.height() - top));
  if (row_begin >= row_end || col_begin >= col_end) return;
  if (col_begin == 0 && col_end == cell_width) {
    // The usual case: whole rows, one or two copies each, straight down.
    const auto& table = patterns.For(ink, paper);
    std::uint32_t* out = surface.row_for_write(static_cast<int>(top + row_begin)).data() + left;
    const auto stride = static_cast<std::ptrdiff_t>(surface.width());
    for (int r = row_begin; r < row_end; ++r, out += stride) {
      const unsigned glyph_bits = rows[static_cast<std::size_t>(r)];
      std::memcpy(out, table[glyph_bits >> 8].data(), 8 * sizeof *out);
      if (cell_width == kWideCell)
        std::memcpy(out + 8, table[glyph_bits & 0xFF].data(), 8 * sizeof *out);
    }
    return;
  }
  for (int r = row_begin; r < row_end; ++r) {
    std::uint32_t* out = surface.row_for_write(static_cast<int>(top + r)).data() + left + col_begin;
    const unsigned glyph_bits = rows[static_cast<std::size_t>(r)];
    unsigned bits = glyph_bits << col_begin;
    for (int c = col_begin; c < col_end; ++c, bits <<= 1) *out++ = (bits & 0x8000) ? ink : paper;
  }
}

int ClampToInt(long long v) {
  return static_cast<int>(std::min<long long>(v, INT_MAX));
}

}  // namespace

int MeasureTextCp932(std::span<const char> text) {
  long long width = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = CharLength(text, i);
    width += length == 2 ? kWideCell : kNarrowCell;
    i += length;
  }
  return ClampToInt(width);
}

int DrawTextCp932(Surface& surface, int x, int y, std::span<const char> text, std::uint32_t ink,
                  std::uint32_t paper) {
  static CellCache cells;
  const bool rows_visible = y < surface.height() && y > -kFontHeight;
  long long pen = x;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = CharLength(text, i);
    const int cell_width = length == 2 ? kWideCell : kNarrowCell;
    if (rows_visible && pen < surface.width() && pen + cell_width > 0) {
      DrawCell(surface, pen, y, cell_width, cells.Rows(text.subspan(i, length), cell_width), ink,
               paper);
    }
    pen += cell_width;
    i += length;
  }
  const long long right = std::min<long long>(pen, surface.width());
  if (rows_visible && right > 0) {
    surface.mark({std::max(x, 0), y, static_cast<int>(right), y + kFontHeight});
  }
  return ClampToInt(pen - x);
}

}  // namespace port
