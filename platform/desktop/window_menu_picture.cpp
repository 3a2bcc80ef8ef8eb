#include "platform/desktop/window_menu_picture.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/desktop/classic_look.h"
#include "platform/port/text_cp932.h"

namespace port::desktop {

namespace {

// The page's metrics, with our 16-pixel font: a 2 px raised frame and 2 px
// inside it, items 3 px above and below their text, 20 px before the label,
// 24 between label and shortcut, 12 after; a separator is two lines in 3 px
// of space each side.
constexpr int kFrame = 2;
constexpr int kPadding = 2;
constexpr int kItemHeight = kFontHeight + 6;
constexpr int kSeparatorHeight = 8;
constexpr int kTextLeft = 20;
constexpr int kGap = 24;
constexpr int kTextRight = 12;
constexpr int kMinWidth = 180;
constexpr int kTextTop = 3;
constexpr int kUnderlineRow = 14;  // of the glyph cell, under the letters' baseline

// The label without its '&', and where the letter after it is.
struct Label {
  std::string text;
  int letter = -1;
};

Label Plain(std::string_view label) {
  Label out;
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '&' && i + 1 < label.size() && out.letter < 0) {
      out.letter = static_cast<int>(out.text.size());
      continue;
    }
    out.text += label[i];
  }
  return out;
}

int Width(std::string_view text) {
  return MeasureTextCp932(std::span<const char>(text.data(), text.size()));
}

// A label with its letter underlined; bold as the font drawn twice.
void DrawLabel(Surface& s, int x, int y, const Label& label, std::uint32_t colour, bool bold) {
  const int width = Width(label.text);
  DrawInk(s, x, y, label.text, colour, width);
  if (bold) DrawInk(s, x + 1, y, label.text, colour, width);
  if (label.letter < 0) return;
  const int left =
      x + Width(std::string_view(label.text).substr(0, static_cast<std::size_t>(label.letter)));
  const int right = left + kNarrowCell + (bold ? 1 : 0);
  s.fill({left, y + kUnderlineRow, right, y + kUnderlineRow + 1}, colour);
}

void Text(Surface& s, const Rect& item, const host::MenuItem& menu_item, bool lit) {
  const Label label = Plain(menu_item.label);
  const std::string_view shortcut = menu_item.shortcut;
  const int y = item.top + kTextTop;
  const int label_x = item.left + kTextLeft;
  const int shortcut_x = item.right - kTextRight - Width(shortcut);
  const Label keys{std::string(shortcut), -1};
  if (menu_item.greyed) {
    // Embossed: a white copy a pixel down and right, unless lit.
    if (!lit) {
      DrawLabel(s, label_x + 1, y + 1, label, kLight, menu_item.default_item);
      DrawLabel(s, shortcut_x + 1, y + 1, keys, kLight, false);
    }
    DrawLabel(s, label_x, y, label, kShadow, menu_item.default_item);
    DrawLabel(s, shortcut_x, y, keys, kShadow, false);
    return;
  }
  const std::uint32_t ink = lit ? kWhite : kBlack;
  DrawLabel(s, label_x, y, label, ink, menu_item.default_item);
  DrawLabel(s, shortcut_x, y, keys, ink, false);
}

}  // namespace

MenuLayout LayOutWindowMenu(std::span<const host::MenuItem> items) {
  int label = 0;
  int shortcut = 0;
  for (const host::MenuItem& item : items) {
    label = std::max(label, Width(Plain(item.label).text) + 1);  // room for bold
    shortcut = std::max(shortcut, Width(item.shortcut));
  }
  MenuLayout layout;
  const int inner = kTextLeft + label + (shortcut > 0 ? kGap + shortcut : 0) + kTextRight;
  layout.width = std::max(kMinWidth, inner + 2 * (kFrame + kPadding));
  int y = kFrame + kPadding;
  const int left = kFrame + kPadding;
  const int right = layout.width - kFrame - kPadding;
  for (const host::MenuItem& item : items) {
    const int height = item.command == 0 ? kSeparatorHeight : kItemHeight;
    layout.items.push_back({left, y, right, y + height});
    y += height;
  }
  layout.height = y + kPadding + kFrame;
  return layout;
}

void DrawWindowMenu(Surface& popup, const MenuLayout& layout, const host::WindowMenuView& view) {
  popup.fill(popup.bounds(), kFace);
  RaisedEdge(popup, popup.bounds(), kFace);
  const std::size_t count = std::min(view.items.size(), layout.items.size());
  for (std::size_t i = 0; i < count; ++i) {
    const Rect& r = layout.items[i];
    const host::MenuItem& item = view.items[i];
    if (item.command == 0) {
      const int mid = r.top + kSeparatorHeight / 2 - 1;
      popup.fill({r.left + 1, mid, r.right - 1, mid + 1}, kShadow);
      popup.fill({r.left + 1, mid + 1, r.right - 1, mid + 2}, kLight);
      continue;
    }
    const bool lit = static_cast<int>(i) == view.highlighted;
    if (lit) popup.fill(r, kSelection);
    Text(popup, r, item, lit);
  }
}

int MenuItemAt(const MenuLayout& layout, std::span<const host::MenuItem> items, int x, int y) {
  const std::size_t count = std::min(items.size(), layout.items.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (layout.items[i].contains(x, y)) return items[i].command == 0 ? -1 : static_cast<int>(i);
  }
  return -1;
}

}  // namespace port::desktop
