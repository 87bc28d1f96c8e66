// The trigger pairs' grid: items grouped, the groups' boxes binned by the cells
// they cover, a counting sort of the (cell, group) entries by a hash of the
// cell, group pairs from within each cell (each pair taken only in the cell of
// its boxes' common lowest corner), then the item pairs of each group pair.
#include "engine/physics/internal/pair_grid.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace eng::detail {

namespace {

constexpr float kInvCell = 1.0f / PairGrid::kCell_m;
// Cell coordinates are clamped to this range, so a box far out (or a huge
// one) cannot overflow them; it then only shares its edge cells with others.
constexpr float kCellLimit = 1 << 20;

std::int32_t CellOf(float v) {
  const float c = std::floor(v * kInvCell);
  return static_cast<std::int32_t>(c > -kCellLimit ? (c < kCellLimit ? c : kCellLimit) : -kCellLimit);  // NaN: low
}

std::uint32_t Hash(std::int32_t x, std::int32_t z) {
  return static_cast<std::uint32_t>(x) * 0x9E3779B1u ^ static_cast<std::uint32_t>(z) * 0x85EBCA77u;
}

template <class A, class B>
bool Overlap(const A& a, const B& b) {
  return a.lo.x() <= b.hi.x() && a.hi.x() >= b.lo.x() && a.lo.y() <= b.hi.y() && a.hi.y() >= b.lo.y() &&
         a.lo.z() <= b.hi.z() && a.hi.z() >= b.lo.z();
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

void PairGrid::Group() {
  const int n = static_cast<int>(items_.size());
  groups_.clear();
  group_of_.resize(items_.size());
  const std::uint32_t slots = PowerOfTwoAbove(items_.size());
  slot_roots_.assign(slots, nullptr);
  slot_groups_.resize(slots);
  for (int i = 0; i < n; ++i) {
    const Item& it = items_[i];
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
      struct Group fresh;
      fresh.lo = it.lo;
      fresh.hi = it.hi;
      groups_.push_back(fresh);
    }
    struct Group& group = groups_[g];
    group.lo.setMin(it.lo);
    group.hi.setMax(it.hi);
    group.bits |= it.bit;
    group.masks |= it.mask;
    group.marked = group.marked || it.marked;
    ++group.count;
    group_of_[i] = g;
  }
  int first = 0;
  for (struct Group& g : groups_) {
    g.first = first;
    first += g.count;
    g.count = 0;
  }
  members_.resize(items_.size());
  for (int i = 0; i < n; ++i) {
    struct Group& g = groups_[group_of_[i]];
    members_[g.first + g.count++] = i;
  }
}

void PairGrid::Regroup() {
  for (struct Group& g : groups_) {
    const Item& first = items_[members_[g.first]];
    g.lo = first.lo;
    g.hi = first.hi;
    g.bits = g.masks = 0;
    g.marked = false;
    for (int k = g.first; k < g.first + g.count; ++k) {
      const Item& it = items_[members_[k]];
      g.lo.setMin(it.lo);
      g.hi.setMax(it.hi);
      g.bits |= it.bit;
      g.masks |= it.mask;
      g.marked = g.marked || it.marked;
    }
  }
}

void PairGrid::GroupPair(int gi, int hi, std::vector<std::pair<int, int>>& out) {
  const struct Group& g = groups_[gi];
  const struct Group& h = groups_[hi];
  // The items of h that may meet some item of g, then g's against those.
  near_.clear();
  for (int j = h.first; j < h.first + h.count; ++j) {
    const Item& b = items_[members_[j]];
    if ((b.mask & g.bits) != 0 && Overlap(b, g)) near_.push_back(members_[j]);
  }
  if (near_.empty()) return;
  const int* gm = members_.data() + g.first;
  const int* hm = near_.data();
  const int near = static_cast<int>(near_.size());
  for (int i = 0; i < g.count; ++i) {
    const Item& a = items_[gm[i]];
    if ((a.mask & h.bits) == 0 || !Overlap(a, h)) continue;
    for (int j = 0; j < near; ++j) {
      const Item& b = items_[hm[j]];
      if (!a.marked && !b.marked) continue;
      if ((a.mask & b.bit) == 0 || (b.mask & a.bit) == 0 || a.object == b.object) continue;
      if (a.ignore_own && b.ignore_own && a.root == b.root) continue;
      if (!Overlap(a, b)) continue;
      out.emplace_back(std::min(gm[i], hm[j]), std::max(gm[i], hm[j]));
    }
  }
}

void PairGrid::Pairs(std::vector<std::pair<int, int>>& out, bool regroup) {
  out.clear();
  if (regroup || group_of_.size() != items_.size()) {
    Group();
  } else {
    Regroup();
  }
  const int groups = static_cast<int>(groups_.size());
  wide_.clear();
  entries_.clear();
  for (int i = 0; i < groups; ++i) {
    struct Group& g = groups_[i];
    g.x0 = CellOf(g.lo.x());
    g.z0 = CellOf(g.lo.z());
    g.x1 = CellOf(g.hi.x());
    g.z1 = CellOf(g.hi.z());
    g.wide = g.x1 - g.x0 >= kWideCells || g.z1 - g.z0 >= kWideCells || g.x1 < g.x0 || g.z1 < g.z0;
    if (g.wide) {
      wide_.push_back(i);
      continue;
    }
    for (std::int32_t x = g.x0; x <= g.x1; ++x)
      for (std::int32_t z = g.z0; z <= g.z1; ++z) entries_.push_back({x, z, i});
  }

  // Counting sort of the entries by bucket.
  const std::uint32_t buckets = PowerOfTwoAbove(entries_.size());
  const std::uint32_t bucket_mask = buckets - 1;
  starts_.assign(buckets + 1, 0);
  for (const Entry& e : entries_) ++starts_[(Hash(e.x, e.z) & bucket_mask) + 1];
  for (std::uint32_t b = 0; b < buckets; ++b) starts_[b + 1] += starts_[b];
  sorted_.resize(entries_.size());
  for (const Entry& e : entries_) sorted_[starts_[Hash(e.x, e.z) & bucket_mask]++] = e;
  // starts_[b] is now the end of bucket b, the start of bucket b + 1.

  const Entry* sorted = sorted_.data();
  std::uint32_t begin = 0;
  for (std::uint32_t b = 0; b < buckets; ++b) {
    const std::uint32_t end = starts_[b];
    for (std::uint32_t i = begin; i + 1 < end; ++i) {
      const Entry& ei = sorted[i];
      const struct Group& g = groups_[ei.group];
      for (std::uint32_t j = i + 1; j < end; ++j) {
        const Entry& ej = sorted[j];
        if (ej.x != ei.x || ej.z != ei.z) continue;  // another cell of the same bucket
        const struct Group& h = groups_[ej.group];
        // Taken once: in the cell of the lowest corner both boxes cover.
        if (ei.x != std::max(g.x0, h.x0) || ei.z != std::max(g.z0, h.z0)) continue;
        if (MayMeet(g, h)) GroupPair(ei.group, ej.group, out);
      }
    }
    begin = end;
  }

  // Wide groups against every other group (a wide pair taken from its lower group).
  for (int w : wide_) {
    const struct Group& g = groups_[w];
    for (int k = 0; k < groups; ++k) {
      const struct Group& h = groups_[k];
      if (k != w && !(h.wide && k < w) && MayMeet(g, h)) GroupPair(w, k, out);
    }
  }
}

}  // namespace eng::detail
