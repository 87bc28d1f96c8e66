#pragma once
// Pair generation for triggers. Yields every pair of items that may meet
// (layers that meet, different objects, not two of one hierarchy that both
// ignore their own) whose exact world boxes overlap and of which at least one
// is marked, exactly once.
//
// Items that ignore their own hierarchy are grouped by root (a fighter's body
// parts and weapons: they never meet each other); every other item is a group
// of its own. Group pairs come from a sweep along x over the groups sorted by
// their boxes' low x (kept sorted from call to call: they move little), then
// their items. Fighters spread over the ground, so the groups a group's box
// spans along x stay few and the cost per item stays about flat however many
// there are. Engine-internal.
#include <btBulletCollisionCommon.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace eng::detail {

class PairSweep {
 public:
  struct Item {
    btVector3 lo, hi;              // exact world box
    std::uint32_t bit = 0;         // the layer's bit
    std::uint32_t mask = 0;        // the layers it meets
    const void* object = nullptr;  // items of one object never pair
    const void* root = nullptr;    // root of its hierarchy
    bool ignore_own = false;       // never pairs with an item of its root that also has this
    bool marked = false;           // a pair needs at least one marked item
  };

  void Clear() { items_.clear(); }
  void Add(const Item& item) { items_.push_back(item); }
  // The items added since the last Clear, to be updated in place (their boxes
  // and marks) when the next call has the same items in the same order.
  std::size_t Size() const { return items_.size(); }
  Item& At(std::size_t i) { return items_[i]; }
  // The pairs (indices in the order of Add, lower first) into `out`, cleared
  // first. `regroup`: the items are not those of the last call, in the same
  // order, with the same object, root, ignore_own and layers (else the groups
  // are kept and only their boxes and marks taken again).
  void Pairs(std::vector<std::pair<int, int>>& out, bool regroup = true);

 private:
  struct Group {
    btVector3 lo, hi;
    std::uint32_t bits = 0, masks = 0;
    bool marked = false;
    int first = 0, count = 0;  // its items in members_
  };
  void Group();
  void Regroup();  // the groups' boxes, layers and marks, for the same members
  // The item pairs of two groups that may meet (MayMeet in pair_sweep.cpp).
  void GroupPair(int g, int h, std::vector<std::pair<int, int>>& out);

  std::vector<Item> items_;
  std::vector<int> group_of_;  // per item
  std::vector<int> members_;   // items ordered by group
  std::vector<struct Group> groups_;
  std::vector<const void*> slot_roots_;  // open addressing: root -> group
  std::vector<int> slot_groups_;
  std::vector<int> near_;   // scratch of GroupPair
  std::vector<int> order_;  // groups by their boxes' low x (those with an ordered box along x)
  std::vector<char> ordered_;  // per group: in order_
  struct Span {
    btScalar x0, x1, z0, z1;  // a group's box along x and z
    int group;
  };
  std::vector<Span> spans_;  // order_'s boxes, for the sweep
};

}  // namespace eng::detail
