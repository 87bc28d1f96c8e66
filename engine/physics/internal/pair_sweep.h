#pragma once
// Pair generation for triggers. Yields every pair of items that may meet
// (layers that meet, different objects, not two of one hierarchy that both
// ignore their own) whose exact world boxes overlap and of which at least one
// is marked, exactly once.
//
// Items that ignore their own hierarchy are grouped by root (a fighter's body
// parts and weapons: they never meet each other); every other item is a group
// of its own. Group pairs come from a sweep along x over the groups sorted by
// their boxes' low x (kept sorted from call to call: they move little), the
// groups with a marked item against each other and against the rest whose
// layers meet theirs, then their items. Fighters spread over the ground, so
// the groups a group's box spans along x stay few and the cost per item stays
// about flat however many there are. Engine-internal.
#include <btBulletCollisionCommon.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/physics/internal/bt_lanes.h"

namespace eng::detail {

class PairSweep {
 public:
  // An item's box and mark stay with the caller, who keeps them valid while
  // the items stay (until the next Clear) and changes them in place.
  struct Item {
    const btVector3* lo = nullptr;  // exact world box: its low corner
    const btVector3* hi = nullptr;  // and its high one
    const bool* marked = nullptr;   // a pair needs at least one marked item
    std::uint32_t bit = 0;         // the layer's bit
    std::uint32_t mask = 0;        // the layers it meets
    const void* object = nullptr;  // items of one object never pair
    const void* root = nullptr;    // root of its hierarchy
    bool ignore_own = false;       // never pairs with an item of its root that also has this
  };

  // The items anew: Clear, Add each, then GroupItems.
  void Clear() {
    items_.clear();
    slot_.clear();
    grouped_ = false;
  }
  void Add(const Item& item) {
    slot_.push_back(static_cast<int>(items_.size()));
    items_.push_back(item);
    grouped_ = false;
  }
  void GroupItems();
  // Whether the items were grouped since they were last added.
  bool Grouped() const { return grouped_; }
  // The items added since the last Clear (item i the i-th added).
  std::size_t Size() const { return items_.size(); }
  // Once grouped, the groups' boxes and marks follow their items' (which the
  // caller changed in place; the items' objects, roots, ignore_own and layers
  // stay).
  void Refresh();
  // The pairs (indices in the order of Add, lower first) into `out`, cleared
  // first; the items grouped.
  void Pairs(std::vector<std::pair<int, int>>& out);

 private:
  struct Group {
    btVector3 lo, hi;
    std::uint32_t bits = 0, masks = 0;
    bool marked = false;
    int first = 0, count = 0;  // its items in items_ (once grouped)
  };
  const Item& At(int i) const { return items_[slot_[i]]; }
  // The item pairs of two groups that may meet (MayMeet in pair_sweep.cpp).
  void GroupPair(int g_index, int h_index, std::vector<std::pair<int, int>>& out);

  bool grouped_ = false;

  // Once grouped, a group's items lie together in items_, in the order of
  // Add, so that taking the groups' boxes again is one pass over them.
  std::vector<Item> items_;
  std::vector<int> slot_;   // per item in the order of Add: its place in items_
  std::vector<int> index_;  // per place in items_: the item's index in the order of Add
  std::vector<Item> scratch_items_;
  std::vector<int> group_of_;  // scratch of GroupItems: per item in the order of Add
  std::vector<Group> groups_;
  std::vector<const void*> slot_roots_;  // open addressing: root -> group
  std::vector<int> slot_groups_;
  struct Near {
    btScalar x0, x1, y0, y1, z0, z1;  // its box
    std::uint32_t bit, mask;
    int place;  // in items_
  };
  std::vector<Near> near_;  // scratch of GroupPair
  std::vector<int> order_;      // every group, by its box's low x (an unordered box last)
  std::vector<btScalar> keys_;  // scratch of Pairs: order_'s low x
  struct Span {
    btScalar x0, x1, z0, z1;  // a group's box along x and z
    int group;
    bool marked;
  };
  std::vector<Span> spans_;  // scratch of Pairs: the groups that may be in a pair, in order_'s order
};

inline void PairSweep::Refresh() {
  // Minimum and maximum lane by lane that keep what btVector3's setMin and
  // setMax keep (a NaN box stays NaN where it started a group, and a later
  // NaN is passed over), bit for bit.
  const Item* it = items_.data();
  for (Group& g : groups_) {
    const Item* const end = it + g.count;
    Lanes lo = BtLanes(*it->lo), hi = BtLanes(*it->hi);
    bool marked = *it->marked;
    for (++it; it != end; ++it) {
      const Lanes l = BtLanes(*it->lo), h = BtLanes(*it->hi);
      lo = l < lo ? l : lo;
      hi = hi < h ? h : hi;
      marked = marked || *it->marked;
    }
    g.lo.setValue(lo[0], lo[1], lo[2]);
    g.hi.setValue(hi[0], hi[1], hi[2]);
    g.marked = marked;
  }
}

}  // namespace eng::detail
