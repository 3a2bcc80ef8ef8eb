// The system font and code page 932 text: glyphs against GNU Unifont itself,
// cell widths, opaque cells, replacement boxes and clipping.
#include "platform/port/text_cp932.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/instruction_text.h"

#ifndef SKIVORA_UNIFONT_DIR
// Default directory of the two hex files the glyph test reads; a build can define the macro to
// point elsewhere.
#define SKIVORA_UNIFONT_DIR "/usr/share/unifont"
#endif

namespace port {
namespace {

// The three colours must stay distinct, because the tests tell ink, paper and untouched pixels
// apart by value alone.
constexpr std::uint32_t kInk = 0x00112233;
constexpr std::uint32_t kPaper = 0x00FFEEDD;
constexpr std::uint32_t kOld = 0x00ABCDEF;  // what was on the surface before

using Picture = std::vector<std::string>;  // '#' ink, '.' paper, '?' anything else

// Turns a half-open area into text, with rows counted from the area's own top left, so captures
// taken at different positions compare equal when they look the same.
Picture Capture(const Surface& surface, const Rect& area) {
  Picture picture;
  for (int y = area.top; y < area.bottom; ++y) {
    std::string line;
    for (int x = area.left; x < area.right; ++x) {
      const std::uint32_t p = surface.at(x, y);
      line += p == kInk ? '#' : p == kPaper ? '.' : '?';
    }
    picture.push_back(line);
  }
  return picture;
}

// The glyph for `code` as the hex file has it, placed `offset` columns into a
// cell `cell_width` wide; empty when the file lacks it.
Picture FromHexFile(const char* file, char32_t code, int cell_width, int offset = 0) {
  char prefix[16];
  // The colon ends the match at the full code, so U+0041 finds only the line that starts with
  // "0041:".
  std::snprintf(prefix, sizeof prefix, "%04X:", static_cast<unsigned>(code));
  std::ifstream in(std::string(SKIVORA_UNIFONT_DIR) + "/" + file);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with(prefix)) continue;
    const std::string bits = line.substr(std::string_view(prefix).size());
    // A glyph has 16 rows, so 32 hex digits mean 2 per row and a width of 8, and 64 digits mean 4
    // per row and a width of 16.
    const std::size_t digits = bits.size() / 16;
    const int glyph_width = static_cast<int>(digits * 4);
    Picture picture;
    for (std::size_t row = 0; row < 16; ++row) {
      const unsigned long value = std::stoul(bits.substr(row * digits, digits), nullptr, 16);
      // The cell starts as all paper. The offset plus the glyph width must not exceed cell_width,
      // since the writes below are unchecked: an 8-wide glyph at offset 4 fills columns 4 to 11 of
      // 16.
      std::string text(static_cast<std::size_t>(cell_width), '.');
      for (int col = 0; col < glyph_width; ++col) {
        // The highest bit is the leftmost pixel: in an 8-wide row 0x18, columns 3 and 4 test bits
        // 4 and 3 and give "...##...".
        if (value >> (glyph_width - 1 - col) & 1)
          text[static_cast<std::size_t>(offset) + static_cast<std::size_t>(col)] = '#';
      }
      picture.push_back(text);
    }
    return picture;
  }
  // Also reached when the file cannot be opened, as getline then fails at once.
  ADD_FAILURE() << "no U+" << prefix << " in " << file;
  return {};
}

// Gives a surface full of kOld whose damage is already taken, so the next take_damage reports only
// what the test itself drew.
Surface FilledSurface(int width, int height) {
  Surface surface(width, height);
  surface.fill(surface.bounds(), kOld);
  (void)surface.take_damage();
  return surface;
}

int Draw(Surface& surface, int x, int y, std::string_view text) {
  return DrawTextCp932(surface, x, y, text, kInk, kPaper);
}

// Counts ink from from_column to the end of each row; the column must not lie past the row's end.
int CountInk(const Picture& picture, int from_column = 0) {
  int n = 0;
  for (const std::string& line : picture) {
    n += static_cast<int>(std::count(line.begin() + from_column, line.end(), '#'));
  }
  return n;
}

TEST(TextCp932Glyphs, CellShowsTheUnifontBitmap) {
  struct Case {
    const char* name;
    std::string_view bytes;
    char32_t code;
    const char* file;
    int cell_width;
    // Paper columns left of the glyph: 8-wide Alpha centred in a 16-wide cell has (16 - 8) / 2 =
    // 4.
    int offset;
  };
  const Case cases[] = {
      {"ASCII A", "A", U'A', "unifont.hex", 8, 0},
      {"ASCII tilde (not overline)", "~", U'~', "unifont.hex", 8, 0},
      {"half-width katakana u", "\xB3", U'\uFF73', "unifont.hex", 8, 0},
      {"hiragana wo", "\x82\xF0", U'\u3092', "unifont_jp.hex", 16, 0},
      {"katakana u", "\x83\x45", U'\u30A6', "unifont_jp.hex", 16, 0},
      {"kanji i (move)", "\x88\xDA", U'\u79FB', "unifont_jp.hex", 16, 0},
      {"Greek Alpha, narrow glyph centred", "\x83\x9F", U'\u0391', "unifont.hex", 16, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surface surface = FilledSurface(16, 16);
    ASSERT_EQ(Draw(surface, 0, 0, c.bytes), c.cell_width);
    const Picture drawn = Capture(surface, {0, 0, c.cell_width, 16});
    EXPECT_EQ(drawn, FromHexFile(c.file, c.code, c.cell_width, c.offset));
    // The string_view makes this compare the characters of the file name, not two pointers.
    if (std::string_view(c.file) == "unifont_jp.hex") {
      // Only a real test of the preference where the two fonts differ.
      ASSERT_NE(FromHexFile("unifont.hex", c.code, 16), drawn) << "not the Japanese form";
    }
  }
}

// Width by byte count, and every pixel of the text's cells ink or paper,
// nothing outside them touched, and the damage exactly the cells.
TEST(TextCp932Cells, WidthsAndOpaqueCells) {
  struct Case {
    const char* name;
    std::string_view bytes;
    int width;
  };
  // Some literals are split because a hex escape takes every hex digit that follows: in "\xDAB"
  // the B would belong to the escape.
  const Case cases[] = {
      {"empty", "", 0},
      {"ASCII", "A", 8},
      {"status line", "Drag:OFF", 64},
      {"half-width katakana", "\xB3\xDD", 16},
      {"kanji", "\x88\xDA", 16},
      {"instruction line, 22 wide cells", kInstructionText, 352},
      {"mixed",
       "A\x88\xDA"
       "B",
       32},
      {"lone lead byte at the end", "A\x88", 16},
      {"lead byte before a non-trail byte", "\x88 A", 24},
      {"undecodable double byte", "\x85\x40", 16},
      {"undecodable single byte", "\x80\xA0\xFD", 24},
      {"user-defined character, no glyph", "\xF0\x40", 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MeasureTextCp932(c.bytes), c.width);
    // Leaves a margin on every side of the text drawn at 1,2: one column left, eight right, two
    // rows above and two below. A stray write there shows up as a pixel that is no longer kOld.
    Surface surface = FilledSurface(c.width + 9, 20);
    ASSERT_EQ(Draw(surface, 1, 2, c.bytes), c.width);
    const Rect cells{1, 2, 1 + c.width, 18};
    for (int y = 0; y < surface.height(); ++y) {
      for (int x = 0; x < surface.width(); ++x) {
        const std::uint32_t p = surface.at(x, y);
        if (cells.contains(x, y)) {
          ASSERT_TRUE(p == kInk || p == kPaper) << "at " << x << "," << y;
        } else {
          ASSERT_EQ(p, kOld) << "at " << x << "," << y;
        }
      }
    }
    // For empty text, cells has zero width but nonzero coordinates, so it would not equal the
    // default Rect expected when nothing was drawn.
    EXPECT_EQ(surface.take_damage(), cells.empty() ? Rect{} : cells);
  }
}

TEST(TextCp932Cells, InstructionLineHasInkInEveryCell) {
  Surface surface = FilledSurface(352, 16);
  Draw(surface, 0, 0, kInstructionText);
  // The line is 44 bytes, or 22 characters of 16 pixels each, which fills the 352-wide surface
  // exactly.
  for (int cell = 0; cell < 22; ++cell) {
    EXPECT_GT(CountInk(Capture(surface, {cell * 16, 0, cell * 16 + 16, 16})), 10) << cell;
  }
}

// What cannot be shown still takes its cell and shows there, and the text
// after it is read from the next byte on.
TEST(TextCp932Cells, ReplacementBoxes) {
  struct Case {
    const char* name;
    std::string_view bytes;  // the bad character, then what follows it
    // Also tells how many bytes the bad character uses up: 8 stands for one byte, 16 for two.
    int box_width;
  };
  const Case cases[] = {
      {"lone lead byte at the end", "\x88", 8},
      {"lead byte before a non-trail byte", "\x88!A", 8},
      {"undecodable single byte",
       "\x80"
       "A",
       8},
      {"undecodable double byte, empty row",
       "\x85\x40"
       "A",
       16},
      {"unassigned double byte in a used row",
       "\x88\x41"
       "A",
       16},
      {"user-defined character, no glyph",
       "\xF0\x40"
       "A",
       16},
  };
  // Takes the box drawn for the single byte 0xFF as the model for every narrow box below, after
  // making sure it is not blank.
  Surface reference = FilledSurface(8, 16);
  Draw(reference, 0, 0, "\xFF");
  const Picture narrow_box = Capture(reference, reference.bounds());
  ASSERT_GT(CountInk(narrow_box), 0);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surface surface = FilledSurface(48, 16);
    const int width = Draw(surface, 0, 0, c.bytes);
    const Picture box = Capture(surface, {0, 0, c.box_width, 16});
    // A narrow box drawn in a wide cell would leave columns 8 to 15 without ink, so only that half
    // is counted.
    if (c.box_width == 16) {
      EXPECT_GT(CountInk(box, 8), 0) << "the box should span the wide cell";
    } else {
      EXPECT_EQ(box, narrow_box);
    }
    // Drawing the remainder alone shows where decoding resumed. For "\x88!A" one byte is skipped,
    // and "!A" must give the same 16 pixels as the part after the box. When nothing remains, both
    // captures are empty rows.
    const std::string_view rest = c.bytes.substr(c.box_width == 16 ? 2 : 1);
    Surface rest_alone = FilledSurface(48, 16);
    ASSERT_EQ(Draw(rest_alone, 0, 0, rest), width - c.box_width);
    EXPECT_EQ(Capture(surface, {c.box_width, 0, width, 16}),
              Capture(rest_alone, {0, 0, width - c.box_width, 16}));
  }
}

// Text partly or wholly off the surface draws exactly the part on it.
TEST(TextCp932Clipping, DrawsOnlyTheVisiblePart) {
  constexpr std::string_view kText =
      "A\x88\xDA"
      "B";  // 32 px
  // The whole text, unclipped, serves as the model that each clipped drawing is compared with.
  Surface reference = FilledSurface(32, 16);
  ASSERT_EQ(Draw(reference, 0, 0, kText), 32);

  struct Case {
    int x;
    int y;
  };
  // Includes origins that just miss the 24 x 20 surface (-32, 24, 20 and -16), one that shows a
  // single pixel (23,19), and ones near the int limits, where adding the text's size to the origin
  // would overflow an int.
  const Case cases[] = {
      {0, 0},       {-5, -3},         {-20, 2},     {10, 10},     {20, -15},         {-31, 0},
      {23, 19},     {-32, 0},         {24, 0},      {0, 20},      {0, -16},          {INT_MIN, 0},
      {INT_MAX, 0}, {INT_MAX - 4, 5}, {0, INT_MIN}, {0, INT_MAX}, {-6, INT_MAX - 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "origin " << c.x << "," << c.y);
    Surface surface = FilledSurface(24, 20);
    // The returned width is that of the whole text, even when no pixel of it is visible.
    EXPECT_EQ(Draw(surface, c.x, c.y, kText), 32);
    // Grows by one pixel at a time to the box of the visible part, and stays empty when the text
    // misses the surface.
    Rect expected_damage{};
    for (int y = 0; y < surface.height(); ++y) {
      for (int x = 0; x < surface.width(); ++x) {
        // Widened before subtracting, because 0 - INT_MIN is 2147483648, which does not fit in an
        // int.
        const long long tx = static_cast<long long>(x) - c.x;
        const long long ty = static_cast<long long>(y) - c.y;
        if (tx >= 0 && tx < 32 && ty >= 0 && ty < 16) {
          ASSERT_EQ(surface.at(x, y), reference.at(static_cast<int>(tx), static_cast<int>(ty)))
              << "at " << x << "," << y;
          expected_damage = Union(expected_damage, {x, y, x + 1, y + 1});
        } else {
          ASSERT_EQ(surface.at(x, y), kOld) << "at " << x << "," << y;
        }
      }
    }
    EXPECT_EQ(surface.take_damage(), expected_damage);
  }
}

// The lookup is a binary search over the generated table.
TEST(TextCp932Font, TableIsSortedAndCoversPrintableAscii) {
  const auto font = SystemFont();
  ASSERT_FALSE(font.empty());
  // Strictly ascending, so a code listed twice fails as well.
  for (std::size_t i = 1; i < font.size(); ++i) {
    ASSERT_LT(font[i - 1].code, font[i].code) << "at " << i;
  }
  for (const Glyph& g : font) {
    ASSERT_TRUE(g.width == 8 || g.width == 16) << std::hex << static_cast<unsigned>(g.code);
    if (g.width == 8) {
      // A row has 16 bits whatever the glyph's width; a narrow glyph uses the upper byte and must
      // leave the lower one zero.
      for (std::uint16_t row : g.rows) ASSERT_EQ(row & 0xFF, 0) << static_cast<unsigned>(g.code);
    }
  }
  // Runs from the space to the tilde, 95 codes; 0x7F is a control character.
  for (char32_t c = 0x20; c < 0x7F; ++c) {
    EXPECT_TRUE(std::ranges::binary_search(font, c, {}, &Glyph::code)) << static_cast<unsigned>(c);
  }
}

// Code page 932, not Shift_JIS: the extensions Windows has and other C
// libraries decode differently or not at all.
TEST(TextCp932Font, DecodesCodePage932Extensions) {
  struct Case {
    const char* name;
    // A double byte is stored with its lead byte high, so "\x88\xDA" is 0x88DA; a single byte
    // stands as it is.
    std::uint16_t bytes;
    char32_t code;
  };
  const Case cases[] = {
      {"ASCII A", 0x41, U'A'},
      {"backslash stays ASCII", 0x5C, U'\\'},
      {"half-width katakana u", 0xB3, U'\uFF73'},
      {"fullwidth tilde (Shift_JIS: wave dash)", 0x8160, U'\uFF5E'},
      {"fullwidth minus (Shift_JIS: minus sign)", 0x817C, U'\uFF0D'},
      {"NEC row 13: circled one", 0x8740, U'\u2460'},
      {"IBM extension: small roman one", 0xFA40, U'\u2170'},
      {"kanji i (move)", 0x88DA, U'\u79FB'},
  };
  const auto table = Cp932Decoding();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Finds the first entry not below the wanted bytes, which may be a later one or the end. The
    // check below therefore tests for the end first, then for equality.
    const auto it = std::ranges::lower_bound(table, c.bytes, {}, &Cp932Mapping::bytes);
    ASSERT_TRUE(it != table.end() && it->bytes == c.bytes);
    EXPECT_EQ(static_cast<unsigned>(it->code), static_cast<unsigned>(c.code));
  }
  // These are byte values that the cell tests above draw as undecodable, so they must be absent
  // here for the replacement boxes to appear.
  for (const std::uint16_t undecodable :
       std::initializer_list<std::uint16_t>{0x80, 0xA0, 0x8540, 0x8841}) {
    EXPECT_FALSE(std::ranges::binary_search(table, undecodable, {}, &Cp932Mapping::bytes))
        << std::hex << undecodable;
  }
}

}  // namespace
}  // namespace port
