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

// A host that shows several presents at once keeps their changes: the same
// area again, one inside another and neighbours merge; apart they stay
// apart; past the cap, the box of all.
TEST(SurfaceTest, ChangesOfSeveralPresentsMergeWhereNothingIsWasted) {
  const struct {
    const char* what;
    std::vector<Rect> added;
    std::vector<Rect> expected;
  } cases[] = {
      {"the same area twice", {{10, 10, 20, 20}, {10, 10, 20, 20}}, {{10, 10, 20, 20}}},
      {"one inside another", {{10, 10, 20, 20}, {12, 12, 15, 15}}, {{10, 10, 20, 20}}},
      {"neighbours in a row", {{10, 10, 20, 20}, {20, 10, 30, 20}}, {{10, 10, 30, 20}}},
      {"a merge that makes another",
       {{0, 0, 10, 10}, {20, 0, 30, 10}, {10, 0, 20, 10}},
       {{0, 0, 30, 10}}},
      {"apart", {{0, 0, 10, 10}, {50, 50, 60, 60}}, {{0, 0, 10, 10}, {50, 50, 60, 60}}},
      {"nothing", {{5, 5, 5, 9}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    port::ChangedAreas areas;
    for (const Rect& r : c.added) areas.add(r);
    EXPECT_EQ(std::vector<Rect>(areas.areas().begin(), areas.areas().end()), c.expected);
  }
  port::ChangedAreas areas;
  for (int i = 0; i <= static_cast<int>(Surface::kMaxChangedAreas); ++i)
    areas.add({3 * i, 2 * i, 3 * i + 1, 2 * i + 1});
  const int n = static_cast<int>(Surface::kMaxChangedAreas);
  ASSERT_EQ(areas.areas().size(), 1u);
  EXPECT_EQ(areas.areas()[0], (Rect{0, 0, 3 * n + 1, 2 * n + 1}));
}

}  // namespace
