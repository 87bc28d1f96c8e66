// The in-place walk of the broadphase finds what Bullet's own box query finds,
// in the same order: with boxes resting and moving, after removals, and for
// queries that meet nothing, everything or a box that is not a number.
#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/physics/internal/box_query.h"

namespace {

struct Recorder : btBroadphaseAabbCallback {
  bool process(const btBroadphaseProxy* proxy) override {
    seen.push_back(proxy);
    return true;
  }
  std::vector<const btBroadphaseProxy*> seen;
};

std::vector<const btBroadphaseProxy*> Walked(const btDbvtBroadphase& broadphase, const btVector3& lo,
                                             const btVector3& hi) {
  std::vector<const btDbvtNode*> stack;
  std::vector<const btBroadphaseProxy*> seen;
  eng::detail::ForEachProxyIn(broadphase, lo, hi, stack, [&](btBroadphaseProxy* p) { seen.push_back(p); });
  return seen;
}

TEST(BoxQuery, WalksTheLeavesBulletsQueryFindsInItsOrder) {
  btDbvtBroadphase broadphase;
  broadphase.m_deferedcollide = true;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);  // its pairs are not looked at
  std::mt19937 random(7);
  std::uniform_real_distribution<float> place(-20, 20), size(0.1f, 3);
  std::vector<btBroadphaseProxy*> proxies;
  auto box = [&](btVector3& lo, btVector3& hi) {
    lo = btVector3(place(random), place(random) * 0.1f, place(random));
    hi = lo + btVector3(size(random), size(random), size(random));
  };
  for (int i = 0; i < 300; ++i) {
    btVector3 lo, hi;
    box(lo, hi);
    proxies.push_back(broadphase.createProxy(lo, hi, 0, nullptr, 1, -1, &dispatcher));
  }
  // Some keep moving, the rest come to rest in the other tree; some leave.
  for (int step = 0; step < 6; ++step) {
    for (std::size_t i = 0; i < proxies.size(); i += 3) {
      btVector3 lo, hi;
      box(lo, hi);
      broadphase.setAabb(proxies[i], lo, hi, &dispatcher);
    }
    broadphase.calculateOverlappingPairs(&dispatcher);
  }
  for (std::size_t i = 1; i < proxies.size(); i += 17) broadphase.destroyProxy(proxies[i], &dispatcher);
  broadphase.calculateOverlappingPairs(&dispatcher);
  for (std::size_t i = 0; i < proxies.size(); i += 5) {
    if (i % 17 == 1) continue;  // gone
    btVector3 lo, hi;
    box(lo, hi);
    broadphase.setAabb(proxies[i], lo, hi, &dispatcher);
  }
  ASSERT_NE(broadphase.m_sets[0].m_root, nullptr);
  ASSERT_NE(broadphase.m_sets[1].m_root, nullptr);

  struct Query {
    btVector3 lo, hi;
  };
  std::vector<Query> queries = {
      {btVector3(-100, -100, -100), btVector3(100, 100, 100)},  // everything
      {btVector3(50, 50, 50), btVector3(60, 60, 60)},           // nothing
      {btVector3(std::nanf(""), -1, -1), btVector3(1, 1, 1)},   // not a number
  };
  for (int i = 0; i < 40; ++i) {
    Query q;
    box(q.lo, q.hi);
    q.hi += btVector3(2, 2, 2);
    queries.push_back(q);
  }
  for (std::size_t i = 0; i < queries.size(); ++i) {
    Recorder bullet;
    broadphase.aabbTest(queries[i].lo, queries[i].hi, bullet);
    EXPECT_EQ(Walked(broadphase, queries[i].lo, queries[i].hi), bullet.seen) << "query " << i;
  }
  EXPECT_FALSE(Walked(broadphase, queries[0].lo, queries[0].hi).empty());
  for (std::size_t i = 0; i < proxies.size(); ++i) {
    if (i % 17 != 1) broadphase.destroyProxy(proxies[i], &dispatcher);  // the broadphase leaves its proxies
  }
}

}  // namespace
