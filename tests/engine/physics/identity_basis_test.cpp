// The physics code takes Bullet's identity basis where a basis would be made
// from the identity rotation (the mover's casts, upright colliders): the two
// must be the same bits.
#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(IdentityBasis, IsTheBitsOfOneMadeFromTheIdentityRotation) {
  const btMatrix3x3 made(btQuaternion::getIdentity());
  btMatrix3x3 set;
  set.setRotation(btQuaternion(0, 0, 0, 1));
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(std::memcmp(&made[row], &btMatrix3x3::getIdentity()[row], sizeof(btVector3)), 0) << row;
    EXPECT_EQ(std::memcmp(&set[row], &btMatrix3x3::getIdentity()[row], sizeof(btVector3)), 0) << row;
  }
  btMatrix3x3 identity;
  identity.setIdentity();
  EXPECT_EQ(std::memcmp(&identity, &btMatrix3x3::getIdentity(), sizeof(btMatrix3x3)), 0);
}

}  // namespace
