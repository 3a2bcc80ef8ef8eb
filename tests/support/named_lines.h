// The lines whose pixels are known by name: where the minor step falls, and
// lines running left or up into negative coordinates. PlotLine is checked on
// them on our port (tests/plot_line_test.cpp) and on the real GDI
// (tests/windows/plot_line_gdi_test.cpp), from this one table.
#pragma once

#include <vector>

namespace named_lines {

struct Pixel {
  int x;
  int y;
};

struct NamedLine {
  const char* name;
  int x1, y1, x2, y2;
  std::vector<Pixel> pixels;  // in the order PlotLine plots them
};

inline const NamedLine kNamedLines[] = {
    {"single point", 10, 10, 10, 10, {{10, 10}}},
    {"horizontal", 0, 0, 4, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
    {"vertical", 0, 0, 0, 4, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}}},
    {"x-major steps at the last pixel",
     0,
     0,
     10,
     1,
     {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 1}}},
    {"y-major steps at the last pixel",
     0,
     0,
     1,
     10,
     {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}, {0, 8}, {0, 9}, {1, 10}}},
    {"x-major steps at 4, 7 and 10",
     0,
     0,
     10,
     3,
     {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}, {5, 1}, {6, 1}, {7, 2}, {8, 2}, {9, 2}, {10, 3}}},
    {"diagonal backwards", 5, 5, 0, 0, {{5, 5}, {4, 4}, {3, 3}, {2, 2}, {1, 1}, {0, 0}}},
    {"leftwards", 0, 0, -3, 0, {{0, 0}, {-1, 0}, {-2, 0}, {-3, 0}}},
    {"up and right",
     0,
     0,
     3,
     -7,
     {{0, 0}, {0, -1}, {0, -2}, {1, -3}, {1, -4}, {2, -5}, {2, -6}, {3, -7}}},
    {"left and up",
     2,
     3,
     -5,
     1,
     {{2, 3}, {1, 3}, {0, 3}, {-1, 3}, {-2, 2}, {-3, 2}, {-4, 2}, {-5, 1}}},
};

}  // namespace named_lines
