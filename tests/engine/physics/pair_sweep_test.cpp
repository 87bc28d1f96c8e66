// The trigger sweep's groups: a hierarchy's items share a box made as
// btVector3's setMin and setMax make it, also once their boxes change in
// place (a box that is not a number where it starts the group hides the
// group, one further on is passed over).
#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

#include "engine/physics/internal/pair_sweep.h"

namespace {

using eng::detail::PairSweep;
using Pairs = std::vector<std::pair<int, int>>;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
int root_a, root_b, object_a1, object_a2, object_b;  // addresses stand for objects and roots

// An item's box and mark, as the caller keeps them.
struct Kept {
  btVector3 lo, hi;
  bool marked = true;
};

PairSweep::Item Item(const Kept& kept, const void* object, const void* root) {
  PairSweep::Item item;
  item.lo = &kept.lo;
  item.hi = &kept.hi;
  item.marked = &kept.marked;
  item.bit = item.mask = 1;
  item.object = object;
  item.root = root;
  item.ignore_own = true;
  return item;
}

TEST(PairSweep, AGroupsBoxKeepsWhatSetMinAndSetMaxKeepWhenItsItemsChange) {
  // Items 0 and 1 are one hierarchy's; item 1 touches item 2 (another's).
  const btVector3 apart_lo(-5, 0, 0), apart_hi(-4, 1, 1);
  const btVector3 touch_lo(0, 0, 0), touch_hi(1, 1, 1);
  const btVector3 nan(kNan, kNan, kNan);
  struct Case {
    const char* what;
    btVector3 lo0, hi0;  // item 0's box
    bool paired;         // items 1 and 2 come out as a pair
  } cases[] = {
      {"both boxes numbers", apart_lo, apart_hi, true},
      {"the first box not a number", nan, nan, false},
      {"the first box's low corner not a number", nan, apart_hi, false},
      {"both numbers again", apart_lo, apart_hi, true},
  };
  for (bool later : {false, true}) {
    // `later`: the NaN box is the group's second item, passed over.
    const int moving = later ? 1 : 0, touching = later ? 0 : 1;
    Kept kept[3];
    kept[moving] = {apart_lo, apart_hi};
    kept[touching] = {touch_lo, touch_hi};
    kept[2] = {{0.5f, 0.5f, 0.5f}, {2, 2, 2}};
    PairSweep sweep;
    sweep.Add(Item(kept[0], &object_a1, &root_a));
    sweep.Add(Item(kept[1], &object_a2, &root_a));
    sweep.Add(Item(kept[2], &object_b, &root_b));
    sweep.GroupItems();
    for (const Case& c : cases) {
      kept[moving].lo = c.lo0;
      kept[moving].hi = c.hi0;
      sweep.Refresh();
      Pairs pairs;
      sweep.Pairs(pairs);
      const Pairs expected = later || c.paired ? Pairs{{touching, 2}} : Pairs{};
      EXPECT_EQ(pairs, expected) << c.what << (later ? ", second in its group" : ", first in its group");
    }
  }
}

}  // namespace
