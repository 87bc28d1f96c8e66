// Rotation arithmetic worked in lanes (Slerp, the world rotation setter)
// against the scalar forms it stands for, bit for bit, over random values and
// awkward ones (signed zeros, denormals, huge, not finite, not of unit length,
// opposite hemispheres).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/math.h"

namespace {

using eng::Quat;
using eng::Vec3;

bool SameBits(const Quat& a, const Quat& b) { return std::memcmp(&a, &b, sizeof(Quat)) == 0; }

// The scalar form, element by element.
Quat ScalarSlerp(Quat a, Quat b, float t) {
  t = eng::Clamp01(t);
  float d = eng::Dot(a, b);
  if (d < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  if (d > 0.9995f) {
    return Quat{eng::Lerp(a.x, b.x, t), eng::Lerp(a.y, b.y, t), eng::Lerp(a.z, b.z, t), eng::Lerp(a.w, b.w, t)}
        .Normalized();
  }
  float theta = std::acos(d), s = std::sin(theta);
  float wa = std::sin((1 - t) * theta) / s, wb = std::sin(t * theta) / s;
  return Quat{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}.Normalized();
}

struct Values {
  std::mt19937 random{11};
  std::vector<float> awkward{0.0f,   -0.0f,  1.0f,  -1.0f, 1e-40f, -1e-40f, 1e30f, -1e30f,
                             1e-7f, 0.5f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
  int i = 0;
  float Next(float lo, float hi) {
    ++i;
    if (i % 7 == 0) return awkward[(i / 7) % awkward.size()];
    return std::uniform_real_distribution<float>(lo, hi)(random);
  }
  Vec3 NextVec3() { return {Next(-2, 2), Next(-2, 2), Next(-2, 2)}; }
  Quat NextQuat(bool unit) {
    Quat q{Next(-1, 1), Next(-1, 1), Next(-1, 1), Next(-1, 1)};
    return unit ? q.Normalized() : q;
  }
};

TEST(RotationLanes, SlerpKeepsTheScalarBits) {
  Values v;
  for (int n = 0; n < 4000; ++n) {
    const Quat a = v.NextQuat(n % 3 != 0);
    // Near a, far from it, on the other hemisphere, or anything.
    Quat b = n % 4 == 0 ? Quat{a.x + 1e-4f, a.y, a.z - 1e-4f, a.w} : v.NextQuat(n % 2 == 0);
    if (n % 4 == 1) b = {-a.x, -a.y, -a.z, -a.w};
    const float t = n % 6 == 0 ? v.Next(-1, 2) : v.Next(0, 1);
    EXPECT_TRUE(SameBits(eng::Slerp(a, b, t), ScalarSlerp(a, b, t))) << n;
  }
}

// The world rotation setter's local rotation: (parent's).Inverse() * world,
// normalized; a root's is the world one normalized.
TEST(RotationLanes, WorldRotationSetterKeepsTheScalarBits) {
  eng::Engine engine;
  eng::Object* parent = engine.CreateObject("parent");
  eng::Object* child = engine.CreateObject("child");
  child->SetParent(parent, false);
  Values v;
  for (int n = 0; n < 2000; ++n) {
    parent->SetLocalRotation(v.NextQuat(true));
    const Quat world = v.NextQuat(n % 2 == 0);
    child->SetRotation(world);
    EXPECT_TRUE(SameBits(child->LocalRotation(), (parent->Rotation().Inverse() * world).Normalized())) << n;
    parent->SetRotation(world);
    EXPECT_TRUE(SameBits(parent->LocalRotation(), world.Normalized())) << n;
  }
}

}  // namespace
