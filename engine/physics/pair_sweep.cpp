// The trigger pairs' generation: items grouped, the groups swept along x in
// the order of their boxes' low x, then the item pairs of each group pair.
#include "engine/physics/internal/pair_sweep.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace eng::detail {

namespace {

// Boxes overlap: along x, z and then y, as boxes of fighters on the ground
// mostly overlap in height.
template <class A, class B>
bool Overlap(const A& a, const B& b) {
  return a.lo.x() <= b.hi.x() && a.hi.x() >= b.lo.x() && a.lo.z() <= b.hi.z() && a.hi.z() >= b.lo.z() &&
         a.lo.y() <= b.hi.y() && a.hi.y() >= b.lo.y();
}

// Whether some item of one group may meet some item of the other.
template <class G>
bool MayMeet(const G& g, const G& h) {
  return (g.marked || h.marked) && (g.masks & h.bits) != 0 && (h.masks & g.bits) != 0 && Overlap(g, h);
}

std::uint32_t PowerOfTwoAbove(std::size_t n) {
  std::uint32_t p = 16;
  while (p < 2 * n) p *= 2;
  return p;
}

}  // namespace

void PairSweep::GroupItems() {
  const int n = static_cast<int>(items_.size());
  groups_.clear();
  group_of_.resize(items_.size());
  const std::uint32_t slots = PowerOfTwoAbove(items_.size());
  slot_roots_.assign(slots, nullptr);
  slot_groups_.resize(slots);
  for (int i = 0; i < n; ++i) {
    const Item& it = At(i);
    int g = -1;
    if (it.ignore_own && it.root) {
      std::uint32_t s = static_cast<std::uint32_t>(std::hash<const void*>{}(it.root) * 0x9E3779B1u) & (slots - 1);
      while (slot_roots_[s] && slot_roots_[s] != it.root) s = (s + 1) & (slots - 1);
      if (slot_roots_[s]) {
        g = slot_groups_[s];
      } else {
        slot_roots_[s] = it.root;
        slot_groups_[s] = static_cast<int>(groups_.size());
      }
    }
    if (g < 0) {
      g = static_cast<int>(groups_.size());
      Group fresh;
      fresh.lo = *it.lo;
      fresh.hi = *it.hi;
      groups_.push_back(fresh);
    }
    Group& group = groups_[g];
    group.lo.setMin(*it.lo);
    group.hi.setMax(*it.hi);
    group.bits |= it.bit;
    group.masks |= it.mask;
    group.marked = group.marked || *it.marked;
    ++group.count;
    group_of_[i] = g;
  }
  int first = 0;
  for (Group& g : groups_) {
    g.first = first;
    first += g.count;
    g.count = 0;
  }
  // The items in group order.
  scratch_items_.resize(items_.size());
  index_.resize(items_.size());
  for (int i = 0; i < n; ++i) {
    Group& g = groups_[group_of_[i]];
    const int place = g.first + g.count++;
    scratch_items_[place] = At(i);
    index_[place] = i;
  }
  items_.swap(scratch_items_);
  for (int place = 0; place < n; ++place) slot_[index_[place]] = place;
  order_.resize(groups_.size());  // the groups are new
  for (std::size_t g = 0; g < groups_.size(); ++g) order_[g] = static_cast<int>(g);
  grouped_ = true;
}

namespace {
// A box as six numbers, held apart from the arrays written beside it.
struct Box {
  btScalar x0, x1, y0, y1, z0, z1;
  template <class B>
  explicit Box(const B& b) : x0(b.lo.x()), x1(b.hi.x()), y0(b.lo.y()), y1(b.hi.y()), z0(b.lo.z()), z1(b.hi.z()) {}
  // Overlap's answer for the box [lo, hi] against this one.
  bool Meets(const btVector3& lo, const btVector3& hi) const {
    return lo.x() <= x1 && hi.x() >= x0 && lo.z() <= z1 && hi.z() >= z0 && lo.y() <= y1 && hi.y() >= y0;
  }
};
}  // namespace

void PairSweep::GroupPair(int g_index, int h_index, std::vector<std::pair<int, int>>& out) {
  const Group& g = groups_[g_index];
  const Group& h = groups_[h_index];
  const Box g_box(g), h_box(h);
  const std::uint32_t g_bits = g.bits, h_bits = h.bits;
  // The items of h that may meet some item of g, side by side with their
  // boxes and layers; then g's against those.
  if (near_.size() < static_cast<std::size_t>(h.count)) near_.resize(h.count);
  Near* const near = near_.data();
  int n = 0;
  const Item* const items = items_.data();
  for (int j = h.first, end = h.first + h.count; j < end; ++j) {
    const Item& b = items[j];
    const btVector3 &lo = *b.lo, &hi = *b.hi;
    if ((b.mask & g_bits) != 0 && g_box.Meets(lo, hi))
      near[n++] = {lo.x(), hi.x(), lo.y(), hi.y(), lo.z(), hi.z(), b.bit, b.mask, j};
  }
  if (n == 0) return;
  for (int i = g.first, end = g.first + g.count; i < end; ++i) {
    const Item& a = items[i];
    const btVector3 &lo = *a.lo, &hi = *a.hi;
    if ((a.mask & h_bits) == 0 || !h_box.Meets(lo, hi)) continue;
    const btScalar x0 = lo.x(), x1 = hi.x(), y0 = lo.y(), y1 = hi.y(), z0 = lo.z(), z1 = hi.z();
    for (int k = 0; k < n; ++k) {
      const Near& b = near[k];
      // Most items of two neighbours lie apart: the boxes first.
      if (!(x0 <= b.x1 && x1 >= b.x0 && z0 <= b.z1 && z1 >= b.z0 && y0 <= b.y1 && y1 >= b.y0)) continue;
      if ((a.mask & b.bit) == 0 || (b.mask & a.bit) == 0) continue;
      const Item& item = items[b.place];
      if (!*a.marked && !*item.marked) continue;
      if (a.object == item.object || (a.ignore_own && item.ignore_own && a.root == item.root)) continue;
      const int x = index_[i], y = index_[b.place];
      out.emplace_back(std::min(x, y), std::max(x, y));
    }
  }
}

void PairSweep::Pairs(std::vector<std::pair<int, int>>& out) {
  out.clear();
  // Insertion sort of the last call's order by the boxes' low x (the groups
  // moved a little since), those unordered along x (NaN: they overlap
  // nothing) kept after the rest.
  const int n = static_cast<int>(order_.size());
  keys_.resize(n);
  for (int i = 0; i < n; ++i) {
    const Group& g = groups_[order_[i]];
    keys_[i] = g.lo.x() <= g.hi.x() ? g.lo.x() : std::numeric_limits<btScalar>::infinity();
  }
  for (int i = 1; i < n; ++i) {
    const int g = order_[i];
    const btScalar x = keys_[i];
    int j = i;
    for (; j > 0 && keys_[j - 1] > x; --j) {
      order_[j] = order_[j - 1];
      keys_[j] = keys_[j - 1];
    }
    order_[j] = g;
    keys_[j] = x;
  }
  // A pair needs a marked group: the marked groups' boxes are swept against
  // each other and against the unmarked ones their layers could meet
  // (solids: walls, props, movers), in one list in the order of low x, over
  // the boxes' extents along x and z side by side in that order, as most
  // groups a box spans along x are apart along z.
  std::uint32_t marked_bits = 0, marked_masks = 0;
  for (const Group& g : groups_) {
    if (g.marked) marked_bits |= g.bits, marked_masks |= g.masks;
  }
  spans_.resize(n);
  int count = 0;
  for (int i = 0; i < n; ++i) {
    const Group& group = groups_[order_[i]];
    if (!(group.lo.x() <= group.hi.x())) continue;  // unordered along x
    if (!group.marked && ((group.bits & marked_masks) == 0 || (group.masks & marked_bits) == 0)) continue;
    spans_[count++] = {group.lo.x(), group.hi.x(), group.lo.z(), group.hi.z(), order_[i], group.marked};
  }
  for (int i = 0; i < count; ++i) {
    const Span a = spans_[i];
    for (int j = i + 1; j < count && spans_[j].x0 <= a.x1; ++j) {
      const Span& b = spans_[j];
      if ((a.marked || b.marked) && b.z0 <= a.z1 && b.z1 >= a.z0 && MayMeet(groups_[a.group], groups_[b.group]))
        GroupPair(a.group, b.group, out);
    }
  }
}

}  // namespace eng::detail
