#pragma once
// Bullet's broadphase box query (btDbvtBroadphase::aabbTest) walked in place:
// the same leaves in the same order, with no virtual call per leaf. The
// mover gathers its candidates with it. Engine-internal.
#include <btBulletCollisionCommon.h>

#include <cstddef>
#include <vector>

namespace eng::detail {

// Whether a broadphase node's box meets [lo, hi], compared as the box query
// compares them (a box that is not a number meets nothing).
inline bool Meets(const btDbvtVolume& node, const btVector3& lo, const btVector3& hi) {
  const btVector3& mi = node.Mins();
  const btVector3& mx = node.Maxs();
  return mi.x() <= hi.x() && mx.x() >= lo.x() && mi.y() <= hi.y() && mx.y() >= lo.y() && mi.z() <= hi.z() &&
         mx.z() >= lo.z();
}

// Calls visit(proxy) for each proxy whose box meets [lo, hi]: the moving
// boxes' tree, then the resting boxes', each depth first, second child first
// (as the box query does). `stack` is scratch (grown as needed).
template <class Visit>
void ForEachProxyIn(const btDbvtBroadphase& broadphase, const btVector3& lo, const btVector3& hi,
                    std::vector<const btDbvtNode*>& stack, Visit&& visit) {
  if (stack.size() < 64) stack.resize(64);
  for (const btDbvt& set : broadphase.m_sets) {
    if (!set.m_root || !Meets(set.m_root->volume, lo, hi)) continue;
    // Only nodes that meet the box go on the stack (the query pushes every
    // child and tests it when taken: the same leaves in the same order).
    const btDbvtNode** nodes = stack.data();
    std::size_t room = stack.size();
    std::size_t top = 0;
    nodes[top++] = set.m_root;
    do {
      const btDbvtNode* n = nodes[--top];
      if (n->isinternal()) {
        if (top + 2 > room) {
          room *= 2;
          stack.resize(room);
          nodes = stack.data();
        }
        if (Meets(n->childs[0]->volume, lo, hi)) nodes[top++] = n->childs[0];
        if (Meets(n->childs[1]->volume, lo, hi)) nodes[top++] = n->childs[1];
      } else {
        visit(static_cast<btBroadphaseProxy*>(n->data));
      }
    } while (top > 0);
  }
}

}  // namespace eng::detail
