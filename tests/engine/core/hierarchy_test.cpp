// Hierarchy, finding and transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// Final types are found by their exact type, with no cast: the same answers,
// also for a component that is not the first base of its class.
struct FinalMarker final : eng::Component {};
struct Tagged {
  virtual ~Tagged() = default;
  int tag = 7;
};
struct SecondBase final : Tagged, eng::Component {};

TEST_F(Hierarchy, FinalComponentTypesAreFoundLikeAnyOther) {
  eng::Object* o = engine.CreateObject("O");
  o->AddComponent<Marker>();
  auto* second = o->AddComponent<SecondBase>();
  auto* fin = o->AddComponent<FinalMarker>();
  EXPECT_EQ(o->GetComponent<FinalMarker>(), fin);
  EXPECT_EQ(o->GetComponent<SecondBase>(), second);
  EXPECT_EQ(o->GetComponent<SecondBase>()->tag, 7);
  EXPECT_EQ(o->GetComponents<FinalMarker>(), std::vector<FinalMarker*>{fin});
  EXPECT_EQ(engine.CreateObject("Child", o)->GetComponentInParent<SecondBase>(), second);
  EXPECT_EQ(engine.FindComponent<FinalMarker>(), fin);
  EXPECT_EQ(engine.CreateObject("Bare")->GetComponent<FinalMarker>(), nullptr);
  // Added as a plain Component (the data-file loader's way): known by its own type.
  eng::Object* loaded = engine.CreateObject("Loaded");
  eng::Component* raw = loaded->AddComponentRaw(std::make_unique<SecondBase>(), 0);
  EXPECT_EQ(loaded->GetComponent<SecondBase>(), raw);
  EXPECT_EQ(loaded->GetComponent<FinalMarker>(), nullptr);
  engine.DestroyNow(fin);
  EXPECT_EQ(o->GetComponent<FinalMarker>(), nullptr);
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

// World poses are cached: every change that moves a subtree must reach every
// object in it, read before and after. The reference walks the locals from the root.
TEST_F(Hierarchy, CachedWorldPosesFollowEveryChange) {
  struct Pose {
    eng::Vec3 position;
    eng::Quat rotation;
    eng::Vec3 scale;
  };
  auto reference = [](const eng::Object* o) {
    std::vector<const eng::Object*> chain;
    for (; o; o = o->Parent()) chain.insert(chain.begin(), o);
    Pose p{{0, 0, 0}, eng::Quat::Identity(), eng::Vec3::One()};
    for (const eng::Object* c : chain) {
      p.position = p.position + p.rotation * eng::Scale(p.scale, c->LocalPosition());
      p.rotation = p.rotation * c->LocalRotation();
      p.scale = eng::Scale(p.scale, c->LocalScale());
    }
    return p;
  };
  using Change = void (*)(eng::Engine&, std::vector<eng::Object*>&);  // engine: for changes that need it
  struct Case {
    const char* what;
    Change change;
  } cases[] = {
      {"root local position", [](eng::Engine&, std::vector<eng::Object*>& o) { o[0]->SetLocalPosition({5, 1, 0}); }},
      {"middle local rotation",
       [](eng::Engine&, std::vector<eng::Object*>& o) { o[2]->SetLocalRotation(eng::Quat::AngleAxis(30, {1, 0, 0})); }},
      {"middle local scale", [](eng::Engine&, std::vector<eng::Object*>& o) { o[1]->SetLocalScale({1, 3, 0.5f}); }},
      {"middle world position", [](eng::Engine&, std::vector<eng::Object*>& o) { o[2]->SetPosition({-4, 2, 7}); }},
      {"middle world rotation",
       [](eng::Engine&, std::vector<eng::Object*>& o) { o[3]->SetRotation(eng::Quat::AngleAxis(-70, {0, 0, 1})); }},
      {"rotate about local axis", [](eng::Engine&, std::vector<eng::Object*>& o) { o[1]->Rotate({0, 1, 0}, 45); }},
      {"rotate about world axis", [](eng::Engine&, std::vector<eng::Object*>& o) { o[2]->Rotate({1, 0, 0}, 20, true); }},
      {"look at", [](eng::Engine&, std::vector<eng::Object*>& o) { o[1]->LookAt({3, -2, 9}); }},
      {"re-parent keeping local", [](eng::Engine&, std::vector<eng::Object*>& o) { o[3]->SetParent(o[5], false); }},
      {"re-parent keeping world", [](eng::Engine&, std::vector<eng::Object*>& o) { o[2]->SetParent(o[5], true); }},
      {"make a root", [](eng::Engine&, std::vector<eng::Object*>& o) { o[3]->SetParent(nullptr, false); }},
      {"re-parent, then move the new parent",
       [](eng::Engine&, std::vector<eng::Object*>& o) {
         o[3]->SetParent(o[5], true);
         (void)o[4]->Position();
         o[5]->SetLocalScale({2, 2, 2});
       }},
      {"a leaf gains a child, then the root moves",
       [](eng::Engine& e, std::vector<eng::Object*>& o) {
         o.push_back(e.CreateObject("bud", o[6]));
         o.back()->SetLocalPosition({0, 2, 0});
         o[0]->SetLocalPosition({-3, 0, 1});
       }},
      {"re-parent under a leaf, then the root moves",
       [](eng::Engine&, std::vector<eng::Object*>& o) {
         o[2]->SetParent(o[5], false);
         o[0]->SetLocalPosition({2, -1, 0});
       }},
      {"a branch destroyed, then the root moves",
       [](eng::Engine& e, std::vector<eng::Object*>& o) {
         e.DestroyNow(o[1]);
         o = {o[0], o[5]};
         o[0]->SetLocalRotation(eng::Quat::AngleAxis(40, {0, 0, 1}));
       }},
      {"a branch moved, given a new child, moved again",
       [](eng::Engine&, std::vector<eng::Object*>& o) {
         o[1]->SetLocalPosition({0, 1, 0});
         for (eng::Object* x : o) (void)x->Position();
         o[5]->SetParent(o[2], false);
         for (eng::Object* x : o) (void)x->Position();
         o[1]->SetLocalPosition({3, 0, 0});
       }},
      {"change then read mid-chain first",
       [](eng::Engine&, std::vector<eng::Object*>& o) {
         o[0]->SetLocalRotation(eng::Quat::AngleAxis(10, {0, 1, 0}));
         (void)o[2]->Position();
         o[1]->SetLocalPosition({0, 4, 0});
       }},
  };
  // A chain of five, a side branch (5) off the root, and a child of the leaf's
  // parent, every cache warm.
  auto build = [](eng::Engine& e) {
    std::vector<eng::Object*> o;
    for (int i = 0; i < 5; ++i) o.push_back(e.CreateObject("n" + std::to_string(i), i ? o.back() : nullptr));
    o.push_back(e.CreateObject("side", o[0]));
    o.push_back(e.CreateObject("twig", o[3]));
    for (std::size_t i = 0; i < o.size(); ++i) {
      o[i]->SetLocalPosition({1.0f + i, 0.5f * i, -1.0f});
      o[i]->SetLocalRotation(eng::Quat::AngleAxis(15.0f * i, {0, 1, 0}));
      o[i]->SetLocalScale({1.0f + 0.1f * i, 1, 1});
    }
    for (eng::Object* x : o) (void)x->Position();
    return o;
  };
  // Each change read lazily, and after the engine's pose pass, which must give
  // the very bits a lazy read gives and leave nothing stale.
  for (const bool pass : {false, true})
  for (const Case& c : cases) {
    eng::Engine e;
    std::vector<eng::Object*> o = build(e);
    if (pass) e.UpdateWorldPoses();  // the pass's walks are made and kept from here
    c.change(e, o);
    std::vector<eng::Object::WorldPose> lazy;
    if (pass) {
      eng::Engine twin;
      std::vector<eng::Object*> t = build(twin);
      c.change(twin, t);
      for (eng::Object* x : t) lazy.push_back(x->World());
      e.UpdateWorldPoses();
    }
    for (std::size_t i = 0; i < o.size(); ++i) {
      eng::Object* x = o[i];
      Pose want = reference(x);
      if (pass) {
        const eng::Object::WorldPose& got = x->World();
        EXPECT_TRUE(got.position == lazy[i].position && got.rotation == lazy[i].rotation && got.scale == lazy[i].scale)
            << "the pass differs from a lazy read";
      }
      ExpectNear(x->Position(), want.position);
      ExpectNear(x->Rotation() * eng::Vec3::Forward(), want.rotation * eng::Vec3::Forward());
      ExpectNear(x->LossyScale(), want.scale);
      if (HasFailure()) {
        ADD_FAILURE() << c.what << (pass ? " (after the pass)" : "") << ": " << x->Name();
        return;
      }
    }
  }
}

// A world setter that leaves the local value's bits as they were changes no
// pose; one that changes a single bit (a last place, a zero's sign) reaches
// every pose below, to the bit of a chain freshly built with the same locals.
TEST_F(Hierarchy, WorldSettersReachThePosesBelowUnlessTheLocalBitsStay) {
  using Change = void (*)(eng::Object& mid);
  const std::pair<const char*, Change> cases[] = {
      {"the same world position", [](eng::Object& m) { m.SetPosition(m.Position()); }},
      {"a position a last place off",
       [](eng::Object& m) {
         eng::Vec3 p = m.Position();
         p.x = std::nextafter(p.x, 1e9f);
         m.SetPosition(p);
       }},
      {"the same world rotation", [](eng::Object& m) { m.SetRotation(m.Rotation()); }},
      {"a rotation a last place off",
       [](eng::Object& m) {
         eng::Quat q = m.Rotation();
         q.y = std::nextafter(q.y, 1.0f);
         m.SetRotation(q);
       }},
  };
  auto chain = [](eng::Engine& e, eng::Vec3 mid_position, eng::Quat mid_rotation) {
    eng::Object* root = e.CreateObject("root");
    root->SetLocalPosition({1, 2, 3});
    eng::Object* mid = e.CreateObject("mid", root);
    mid->SetLocalPosition(mid_position);
    mid->SetLocalRotation(mid_rotation);
    eng::Object* leaf = e.CreateObject("leaf", mid);
    leaf->SetLocalPosition({0.3f, -0.7f, 1.1f});
    leaf->SetLocalRotation(eng::Quat::AngleAxis(25, {1, 0, 0}));
    return std::vector<eng::Object*>{root, mid, leaf};
  };
  for (const auto& [what, change] : cases) {
    eng::Engine e;
    std::vector<eng::Object*> o = chain(e, {0.5f, 0, 0}, eng::Quat::Identity());
    for (eng::Object* x : o) (void)x->World();  // every cache warm
    e.UpdateWorldPoses();
    change(*o[1]);
    e.UpdateWorldPoses();
    eng::Engine fresh_engine;
    std::vector<eng::Object*> fresh = chain(fresh_engine, o[1]->LocalPosition(), o[1]->LocalRotation());
    for (std::size_t i = 0; i < o.size(); ++i) {
      const eng::Object::WorldPose& got = o[i]->World();
      const eng::Object::WorldPose& want = fresh[i]->World();
      EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << what << ": " << o[i]->Name();
    }
  }
  // A local value equal but for a zero's sign is a new value, kept (a root's
  // local rotation is its world one).
  eng::Engine e;
  std::vector<eng::Object*> o = chain(e, {0.5f, 0, 0}, eng::Quat::Identity());
  (void)o[2]->World();
  o[0]->SetRotation({-0.0f, 0, 0, 1});
  EXPECT_TRUE(std::signbit(o[0]->LocalRotation().x));
  EXPECT_TRUE(std::signbit(o[0]->World().rotation.x));
}

// A child's world pose is exactly its parent's pose composed with its local
// one by the operators of math.h (Quat * Vec3, Quat * Quat, Scale), to the
// bit, for ordinary and awkward values alike (the pose pass computes it in
// its own way; physics and the battle reports depend on these bits).
TEST_F(Hierarchy, WorldPoseIsTheScalarArithmeticToTheBit) {
  std::uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed;
  };
  const float special[] = {0.0f, -0.0f, 1.0f, -1.0f, 1e-40f, -3e-39f, 1e30f, -7.5e25f, 0.1f, 3.0f};
  auto value = [&] {
    const std::uint32_t r = next();
    if (r % 5 == 0) return special[(r >> 8) % std::size(special)];
    return (static_cast<float>(r >> 8) / 16777216.0f - 0.5f) * (r % 3 == 0 ? 200.0f : 2.0f);
  };
  auto quat = [&] { return eng::Quat{value(), value(), value(), value()}.Normalized(); };
  auto same = [](const float* a, const float* b, int n) { return std::memcmp(a, b, sizeof(float) * n) == 0; };
  eng::Object* root = engine.CreateObject("Root");
  eng::Object* child = engine.CreateObject("Child", root);
  engine.CreateObject("Leaf", child);  // so that the pass computes the child
  for (int i = 0; i < 2000; ++i) {
    root->SetLocalPosition({value(), value(), value()});
    root->SetLocalRotation(quat());
    root->SetLocalScale({value(), value(), value()});
    child->SetLocalPosition({value(), value(), value()});
    child->SetLocalRotation(quat());
    child->SetLocalScale({value(), value(), value()});
    const eng::Object::WorldPose p = root->World();
    const eng::Vec3 want_position = p.position + p.rotation * eng::Scale(p.scale, child->LocalPosition());
    const eng::Quat want_rotation = p.rotation * child->LocalRotation();
    const eng::Vec3 want_scale = eng::Scale(p.scale, child->LocalScale());
    // Read once after the engine's pose pass, once on its own.
    if (i % 2 == 0) engine.RunFrame(1.0f / 60.0f);
    const eng::Object::WorldPose got = child->World();
    ASSERT_TRUE(same(&got.position.x, &want_position.x, 3)) << "case " << i;
    ASSERT_TRUE(same(&got.rotation.x, &want_rotation.x, 4)) << "case " << i;
    ASSERT_TRUE(same(&got.scale.x, &want_scale.x, 3)) << "case " << i;
  }
}

// Dirty tops are noted many times over between passes (an engine driven
// without frames) while some of them are destroyed, at once or at the frame's
// end: the list stays bounded by dropping the clean and the destroyed, and the
// pass that follows reaches every subtree still dirty.
TEST_F(Hierarchy, ManyDirtyTopsBetweenPassesSomeDestroyed) {
  std::vector<eng::Object*> roots, leaves;
  for (int i = 0; i < 700; ++i) {
    roots.push_back(engine.CreateObject("Root"));
    leaves.push_back(engine.CreateObject("Leaf", engine.CreateObject("Inner", roots.back())));
  }
  for (int round = 1; round <= 3; ++round) {
    for (std::size_t i = 0; i < roots.size(); ++i) {
      if (!roots[i]) continue;
      roots[i]->SetLocalPosition({static_cast<float>(round), static_cast<float>(i), 0});
      if (i % 5 == 0) (void)leaves[i]->Position();  // cleaned by a read: a clean top to drop
    }
    for (std::size_t i = round; i < roots.size(); i += 7) {
      if (!roots[i]) continue;
      if (round == 2) {
        engine.DestroyNow(roots[i]);
      } else {
        engine.Destroy(roots[i]);
      }
      roots[i] = leaves[i] = nullptr;
    }
    engine.RunFrame(1.0f / 60.0f);
    for (std::size_t i = 0; i < roots.size(); ++i) {
      if (!roots[i]) continue;
      ASSERT_EQ(leaves[i]->Position().x, static_cast<float>(round)) << "round " << round << ", root " << i;
      ASSERT_EQ(leaves[i]->Position().y, static_cast<float>(i)) << "round " << round << ", root " << i;
    }
  }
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

namespace {
// Paths join the names from the root down with '/', empty names included.
TEST(ObjectPath, JoinsTheNamesFromTheRoot) {
  eng::Engine engine;
  struct Case {
    std::vector<std::string> names;  // root first
    std::string path;
  };
  const Case cases[] = {{{"Root"}, "Root"},
                        {{"Root", "Child", "Leaf"}, "Root/Child/Leaf"},
                        {{"", "A"}, "/A"},
                        {{"R", "", "C"}, "R//C"},
                        {{"R", ""}, "R/"},
                        {{"Puppet", "Model", "Hips", "Body", "ArmR", "Club", "Mesh"}, "Puppet/Model/Hips/Body/ArmR/Club/Mesh"}};
  for (const Case& c : cases) {
    eng::Object* o = nullptr;
    for (const std::string& name : c.names) o = engine.CreateObject(name, o);
    EXPECT_EQ(o->Path(), c.path);
  }
}
}  // namespace
