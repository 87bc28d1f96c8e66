#pragma once
// Bullet's broadphase box query (btDbvtBroadphase::aabbTest) walked in place:
// the same leaves in the same order, with no virtual call per leaf. The
// mover gathers its candidates with it. Engine-internal.
#include <btBulletCollisionCommon.h>

#include <cstddef>
#include <vector>

#include "engine/physics/internal/bt_lanes.h"

namespace eng::detail {

// Whether a broadphase node's box meets [lo, hi], compared as the box query
// compares them, x, y and z at once (a box that is not a number meets
// nothing: an ordered compare with a NaN is false in a lane as in a scalar).
inline bool Meets(const btDbvtVolume& node, Lanes lo, Lanes hi) {
  return AllXyz((BtLanes(node.Mins()) <= hi) & (BtLanes(node.Maxs()) >= lo));
}

// Calls visit(proxy) for each proxy whose box meets [lo, hi]: the moving
// boxes' tree, then the resting boxes', each depth first, second child first
// (as the box query does). `stack` is scratch (grown as needed).
template <class Visit>
void ForEachProxyIn(const btDbvtBroadphase& broadphase, const btVector3& box_lo, const btVector3& box_hi,
                    std::vector<const btDbvtNode*>& stack, Visit&& visit) {
  if (stack.size() < 64) stack.resize(64);
  const Lanes lo = BtLanes(box_lo), hi = BtLanes(box_hi);
  for (const btDbvt& set : broadphase.m_sets) {
    if (!set.m_root || !Meets(set.m_root->volume, lo, hi)) continue;
    // Only nodes that meet the box are taken (the query pushes every child
    // and tests it when taken: the same leaves in the same order). Of two
    // children that meet, the second is taken at once and the first waits on
    // the stack.
    const btDbvtNode** nodes = stack.data();
    std::size_t room = stack.size();
    std::size_t top = 0;
    const btDbvtNode* n = set.m_root;
    for (;;) {
      if (n->isinternal()) {
        const btDbvtNode* first = n->childs[0];
        const btDbvtNode* second = n->childs[1];
        const bool meets_first = Meets(first->volume, lo, hi);
        if (Meets(second->volume, lo, hi)) {
          if (meets_first) {
            if (top == room) {
              room *= 2;
              stack.resize(room);
              nodes = stack.data();
            }
            nodes[top++] = first;
          }
          n = second;
          continue;
        }
        if (meets_first) {
          n = first;
          continue;
        }
      } else {
        visit(static_cast<btBroadphaseProxy*>(n->data));
      }
      if (top == 0) break;
      n = nodes[--top];
    }
  }
}

}  // namespace eng::detail
