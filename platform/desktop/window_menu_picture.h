// The window menu's popup as the desktop hosts draw it where no window
// manager shows one for us: a classic raised grey menu in the port's own
// font, laid out and coloured as the page's (platform/web/window_menu.css),
// the lit item in the caption's blue, greyed items embossed, the default
// item bold, each item's letter underlined.
#pragma once

#include <span>
#include <vector>

#include "platform/port/host.h"
#include "platform/port/surface.h"

namespace port::desktop {

struct MenuLayout {
  int width = 0;
  int height = 0;
  std::vector<Rect> items;  // one a menu item, separators too, in popup pixels
};

MenuLayout LayOutWindowMenu(std::span<const host::MenuItem> items);

// Draws the whole popup into `popup` (layout.width x layout.height).
void DrawWindowMenu(Surface& popup, const MenuLayout& layout, const host::WindowMenuView& view);

// The index of the item under popup point (x, y); -1 on a separator, the
// frame or outside.
int MenuItemAt(const MenuLayout& layout, std::span<const host::MenuItem> items, int x, int y);

}  // namespace port::desktop
