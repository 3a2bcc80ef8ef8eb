// What a surface hands a host to present: the changed rectangles, and their
// bounding box alone when there are too many to send one by one.
#include "platform/port/surface.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace {

using port::Rect;
using port::Surface;

TEST(SurfaceTest, ChangedAreasAreTheChangedRowsUpToTheCapThenTheirBox) {
  const int cap = static_cast<int>(Surface::kMaxChangedAreas);
  const struct {
    int dots;      // one pixel on every other row, none merged with another
    int expected;  // rectangles handed out
  } cases[] = {{1, 1}, {cap - 1, cap - 1}, {cap, cap}, {cap + 1, 1}, {150, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dots);
    Surface surface(394, 375);
    (void)surface.take_damage();  // the first present sends everything
    Rect box;
    for (int i = 0; i < c.dots; ++i) {
      const int x = (i * 37) % 394;
      ASSERT_TRUE(surface.plot(x, 2 * i, port::kBlack));
      box = port::Union(box, {x, 2 * i, x + 1, 2 * i + 1});
    }
    EXPECT_EQ(surface.take_damage(), box);
    const auto areas = surface.changed_areas();
    ASSERT_EQ(areas.size(), static_cast<std::size_t>(c.expected));
    if (c.expected == 1) {
      EXPECT_EQ(areas[0], box);
    } else {
      for (int i = 0; i < c.dots; ++i) {
        const int x = (i * 37) % 394;
        EXPECT_EQ(areas[static_cast<std::size_t>(i)], (Rect{x, 2 * i, x + 1, 2 * i + 1}));
      }
    }
  }
}

TEST(SurfaceTest, NothingChangedHandsOutNothing) {
  Surface surface(394, 375);
  EXPECT_EQ(surface.take_damage(), surface.bounds());
  ASSERT_EQ(surface.changed_areas().size(), 1u);
  // Written, but to what it showed: nothing to send.
  surface.fill(surface.bounds(), port::kWhite);
  surface.plot(3, 3, port::kWhite);
  EXPECT_TRUE(surface.take_damage().empty());
  EXPECT_TRUE(surface.changed_areas().empty());
}

}  // namespace
