#pragma once
// Pair generation for triggers. Yields every pair of items that may meet
// (layers that meet, different objects, not two of one hierarchy that both
// ignore their own) whose exact world boxes overlap and of which at least one
// is marked, exactly once.
//
// Items that ignore their own hierarchy are grouped by root (a fighter's body
// parts and weapons: they never meet each other); every other item is a group
// of its own. The groups' boxes go into a uniform grid over the ground plane
// (x, z); groups sharing a cell are paired, then their items. Groups wider
// than a few cells (floors, walls) stay out of the grid and are tested against
// every group directly. The cost per item stays flat however many there are,
// as long as they spread over the ground. Engine-internal.
#include <btBulletCollisionCommon.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace eng::detail {

class PairGrid {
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

  // Side of a grid cell, metres: about a limb's length (a fighter's group
  // covers a few cells, a collider of its own one or two).
  static constexpr float kCell_m = 0.75f;
  // Groups spanning more cells than this on an axis (over 4.5 m) are tested
  // against all groups.
  static constexpr int kWideCells = 6;

  void Clear() { items_.clear(); }
  void Add(const Item& item) { items_.push_back(item); }
  // The pairs (indices in the order of Add, lower first) into `out`, cleared
  // first. `regroup`: the items are not those of the last call, in the same
  // order, with the same root and ignore_own (else the groups are kept).
  void Pairs(std::vector<std::pair<int, int>>& out, bool regroup = true);

 private:
  struct Group {
    btVector3 lo, hi;
    std::uint32_t bits = 0, masks = 0;
    bool marked = false;
    bool wide = false;
    int first = 0, count = 0;  // its items in members_
    std::int32_t x0 = 0, z0 = 0, x1 = 0, z1 = 0;  // the cells its box covers, inclusive
  };
  struct Entry {
    std::int32_t x, z;
    int group;
  };
  void Group();
  void Regroup();  // the groups' boxes, layers and marks, for the same members
  // The item pairs of two groups that may meet (MayMeet in pair_grid.cpp).
  void GroupPair(int g, int h, std::vector<std::pair<int, int>>& out);

  std::vector<Item> items_;
  std::vector<int> group_of_;  // per item
  std::vector<int> members_;   // items ordered by group
  std::vector<struct Group> groups_;
  std::vector<const void*> slot_roots_;  // open addressing: root -> group
  std::vector<int> slot_groups_;
  std::vector<int> wide_;
  std::vector<int> near_;  // scratch of GroupPair
  std::vector<Entry> entries_;
  std::vector<Entry> sorted_;
  std::vector<std::uint32_t> starts_;
};

}  // namespace eng::detail
