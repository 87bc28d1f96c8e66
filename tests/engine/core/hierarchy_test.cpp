// Hierarchy, finding and transforms.
#include <gtest/gtest.h>

#include "engine/core/engine.h"

namespace {

struct Marker : eng::Component {};
struct Other : eng::Component {};

void ExpectNear(eng::Vec3 a, eng::Vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

class Hierarchy : public ::testing::Test {
 protected:
  eng::Engine engine;
};

TEST_F(Hierarchy, FindByNamePathAndTag) {
  eng::Object* canvas = engine.CreateObject("Canvas");
  eng::Object* bg = engine.CreateObject("Background", canvas);
  eng::Object* value = engine.CreateObject("Value", bg);
  value->SetTag("Label");
  struct Case {
    const char* query;
    eng::Object* expected;
  } cases[] = {
      {"Value", value},          {"Background/Value", value}, {"Canvas/Background/Value", value},
      {"/Canvas/Background", bg}, {"/Background/Value", nullptr}, {"Nope/Value", nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(engine.Find(c.query), c.expected) << c.query;
  EXPECT_EQ(engine.FindWithTag("Label"), value);
  EXPECT_EQ(canvas->FindChild("Background/Value"), value);
  EXPECT_EQ(canvas->FindChild("Value"), nullptr);  // not a direct child
  bg->SetActive(false);
  EXPECT_EQ(engine.Find("Value"), nullptr);       // finds active objects only
  EXPECT_EQ(canvas->FindChild("Background/Value"), value);  // children by path include inactive
  EXPECT_EQ(engine.FindWithTag("Label"), nullptr);
}

TEST_F(Hierarchy, FindComponentSkipsInactiveAndDestroyed) {
  eng::Object* a = engine.CreateObject("A");
  eng::Object* b = engine.CreateObject("B");
  Marker* ma = a->AddComponent<Marker>();
  Marker* mb = b->AddComponent<Marker>();
  EXPECT_EQ(engine.FindComponent<Marker>(), ma);
  a->SetActive(false);
  EXPECT_EQ(engine.FindComponent<Marker>(), mb);
  engine.DestroyNow(b);
  EXPECT_EQ(engine.FindComponent<Marker>(), nullptr);
  EXPECT_EQ(engine.FindComponent<Other>(), nullptr);
}

TEST_F(Hierarchy, ComponentInParentIsNearestAncestor) {
  eng::Object* root = engine.CreateObject("Root");
  eng::Object* mid = engine.CreateObject("Mid", root);
  eng::Object* leaf = engine.CreateObject("Leaf", mid);
  Marker* at_root = root->AddComponent<Marker>();
  EXPECT_EQ(leaf->GetComponentInParent<Marker>(), at_root);
  Marker* at_mid = mid->AddComponent<Marker>();
  EXPECT_EQ(leaf->GetComponentInParent<Marker>(), at_mid);
  EXPECT_EQ(root->GetComponentInChildren<Marker>(), at_root);
}

TEST_F(Hierarchy, SiblingOrderMoveToLast) {
  eng::Object* p = engine.CreateObject("P");
  eng::Object* a = engine.CreateObject("a", p);
  eng::Object* b = engine.CreateObject("b", p);
  eng::Object* c = engine.CreateObject("c", p);
  a->SetAsLastSibling();
  EXPECT_EQ(p->Children(), (std::vector<eng::Object*>{b, c, a}));
  EXPECT_EQ(a->SiblingIndex(), 2);
}

TEST_F(Hierarchy, WorldTransformThroughParents) {
  eng::Object* p = engine.CreateObject("P");
  p->SetPosition({1, 0, 0});
  p->SetRotation(eng::Quat::AngleAxis(90, eng::Vec3::Up()));  // +z now points to +x
  p->SetLocalScale({2, 2, 2});
  eng::Object* c = engine.CreateObject("C", p);
  c->SetLocalPosition({0, 0, 1});
  ExpectNear(c->Position(), {3, 0, 0});
  ExpectNear(c->Forward(), {1, 0, 0});
  ExpectNear(p->Right(), {0, 0, -1});
  c->SetPosition({1, 0, 4});
  ExpectNear(c->LocalPosition(), {-2, 0, 0});
  // Re-parenting keeps the world pose.
  c->SetParent(nullptr);
  ExpectNear(c->Position(), {1, 0, 4});
  ExpectNear(c->Forward(), {1, 0, 0});
}

TEST_F(Hierarchy, RotationHelpers) {
  eng::Object* o = engine.CreateObject("O");
  o->Rotate(eng::Vec3::Up(), 90);
  ExpectNear(o->Forward(), {1, 0, 0});
  eng::Quat look = eng::Quat::LookRotation({0, 0, -1});
  ExpectNear(look * eng::Vec3::Forward(), {0, 0, -1});
  ExpectNear(look * eng::Vec3::Up(), {0, 1, 0});
  eng::Quat half = eng::Slerp(eng::Quat::Identity(), eng::Quat::AngleAxis(90, eng::Vec3::Up()), 0.5f);
  EXPECT_NEAR(eng::AngleBetween_deg(half, eng::Quat::Identity()), 45.0f, 1e-3f);
  EXPECT_EQ(eng::Quat::LookRotation({0, 0, 0}), eng::Quat::Identity());
  o->LookAt({0, 0, -5});
  ExpectNear(o->Forward(), {0, 0, -1});
}

}  // namespace
