// What the renderer is told to draw, worked out without GL: batches, the
// capsule and scale arithmetic, flashes on game time, the shadow box, and the
// following camera.
#include "engine/render/internal/draw_list.h"
#include "engine/render/internal/particle_effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <functional>
#include <vector>

#include "engine/animation/animation.h"
#include "engine/core/data_file.h"
#include "engine/core/engine.h"
#include "engine/render/components.h"
#include "engine/render/render_scene.h"

namespace {

using eng::MeshRenderer;
using eng::MeshShape;
using eng::Vec3;

// Builds small scenes in an engine and compares what BuildDrawList and the camera make of them
// with numbers worked out by hand or by a second formula. The mesh tests add renderers through one
// helper, refill a shared draw list and read its batches by shape index: 0 is the box, 1 the
// sphere, 2 the capsule. The matrix tests need no scene and compare floats exactly or bit by bit,
// so the order of operations in the matrix code matters to them. The camera tests put a camera on
// a target, step frames of a chosen length and read the eye from the camera's object or from the
// list's view.
class DrawListTest : public ::testing::Test {
 protected:
  // The scene file test names its component type as a string, so the types are registered before a
  // test body runs.
  void SetUp() override { eng::RegisterRenderTypes(); }

  // The position is in world space even under a parent. The scaling test puts a capsule at (1, 3,
  // 0) under a parent turned by 90 degrees and scaled by 2, and expects its centre at that very
  // point.
  MeshRenderer* Add(MeshShape shape, Vec3 position, Vec3 size = Vec3::One(), eng::Object* parent = nullptr) {
    eng::Object* o = engine.CreateObject("Part", parent);
    o->SetPosition(position);
    auto* r = o->AddComponent<MeshRenderer>();
    r->shape = shape;
    r->size = size;
    return r;
  }
  // The reference returned is to the fixture's own list, and the next call refills it. A reference
  // kept from an earlier call therefore shows the newer contents, and some tests read the member
  // directly after calling this.
  const eng::detail::DrawList& Build(float aspect = 16.0f / 9.0f) {
    eng::detail::BuildDrawList(eng::RenderScene::Of(engine), aspect, list);
    return list;
  }
  // Takes a point of the unit mesh to world space with the instance's 16 floats, copied into a
  // matrix so that its own TransformPoint does the work.
  static Vec3 Apply(const eng::detail::MeshInstance& inst, Vec3 mesh_point) {
    eng::detail::Mat4 m;
    std::copy(std::begin(inst.model), std::end(inst.model), m.m);
    return m.TransformPoint(mesh_point);
  }

  eng::Engine engine;
  eng::detail::DrawList list;
};

// The axes are checked one by one, so two points may lie up to about 1.7 tolerances apart and
// still pass.
void ExpectNear(Vec3 a, Vec3 b, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST_F(DrawListTest, ObjectsAreBatchedByShapeAndPass) {
  Add(MeshShape::Box, {0, 0, 0});
  Add(MeshShape::Box, {1, 0, 0})->cast_shadow = false;
  Add(MeshShape::Sphere, {2, 0, 0});
  Add(MeshShape::Sphere, {3, 0, 0})->alpha = 0.5f;
  Add(MeshShape::Capsule, {4, 0, 0});
  Add(MeshShape::Capsule, {5, 0, 0})->alpha = 0.0f;  // invisible: not drawn at all
  const auto& l = Build();
  // An opaque object counts as a caster or as plain by its cast_shadow flag. A see-through one
  // goes to blended instead, so the half-transparent sphere adds nothing to the first two counts
  // although it may cast.
  struct Expect {
    MeshShape shape;
    std::size_t casters, plain, blended;
  };
  for (const Expect& e : {Expect{MeshShape::Box, 1, 1, 0}, Expect{MeshShape::Sphere, 1, 0, 1},
                          Expect{MeshShape::Capsule, 1, 0, 0}}) {
    const auto& b = l.shapes[static_cast<int>(e.shape)];
    EXPECT_EQ(b.casters.size(), e.casters) << static_cast<int>(e.shape);
    EXPECT_EQ(b.plain.size(), e.plain) << static_cast<int>(e.shape);
    EXPECT_EQ(b.blended.size(), e.blended) << static_cast<int>(e.shape);
  }
  // Six were added and the one with alpha 0 is left out of the count too.
  EXPECT_EQ(l.object_count, 5);
  // The renderer's alpha travels as the fourth component of the instance's colour.
  EXPECT_FLOAT_EQ(l.shapes[1].blended[0].colour[3], 0.5f);
}

TEST(Mat4Test, ModelMatrixColumnsAreTheRotatedAxesToTheLastBit) {
  // The matrix the instances carry must be exactly rotation * axis * scale:
  // screenshots compare pixel for pixel.
  const eng::Quat rotations[] = {
      eng::Quat{},
      eng::Quat::Euler(55, 35, 0),
      eng::Quat::Euler(-170, 89.5f, 12.25f),
      eng::Quat::AngleAxis(150, Vec3::Up()),
      eng::Quat::AngleAxis(33, Vec3{0.3f, -0.8f, 0.52f}.Normalized()),
      eng::Quat{0.5f, -0.5f, 0.5f, 0.5f},
  };
  // One axis is mirrored and one is nearly flat, so a dropped sign or a fixed small-number cutoff
  // would show.
  const Vec3 scale{0.45f, -2.0f, 1e-3f};
  for (const eng::Quat& q : rotations) {
    const eng::detail::Mat4 m = eng::detail::Mat4::TRS({1, 2, 3}, q, scale);
    // The rotation comes first and the scale after it. Rotating an already scaled axis is equal on
    // paper but rounds differently, which the exact comparison below would catch.
    const Vec3 axes[3] = {q * Vec3::Right() * scale.x, q * Vec3::Up() * scale.y, q * Vec3::Forward() * scale.z};
    for (int c = 0; c < 3; ++c) {
      // The matrix is stored by columns: column c starts at element c * 4, so the x of the turned
      // Up axis is element 4. EXPECT_EQ takes 0 and -0 as equal; the next test tells them apart.
      EXPECT_EQ(m.m[c * 4 + 0], axes[c].x);
      EXPECT_EQ(m.m[c * 4 + 1], axes[c].y);
      EXPECT_EQ(m.m[c * 4 + 2], axes[c].z);
    }
  }
}

// The lanes' matrix is the scalar arithmetic's to the bit, zeros' signs and all:
// rotation * axis with the exact 0 and 1 terms left out, then the scale.
TEST(Mat4Test, ModelMatrixIsTheScalarFormsToEveryBit) {
  // Rotates v by the quaternion (u, w) as v + w * t + cross(u, t), with t = 2 * cross(u, v). For v
  // = (1, 0, 0), t is (0, 2uz, -2uy), so a quarter turn about y, with uy = w = 0.7071, gives tz =
  // -1.414 and an x axis of (0, 0, -1).
  auto scalar = [](Vec3 p, eng::Quat q, Vec3 s, float* m) {
    const float ux = q.x, uy = q.y, uz = q.z, w = q.w;
    float ty = uz * 2.0f, tz = -uy * 2.0f;
    const Vec3 x{1.0f + (uy * tz - uz * ty), ty * w - ux * tz, tz * w + ux * ty};
    // The t components are reused from axis to axis. For the y axis t is (-2uz, 0, 2ux), so ty
    // still holds the x axis's value here and the formulas for y must not read it.
    float tx = -uz * 2.0f;
    tz = ux * 2.0f;
    const Vec3 y{tx * w + uy * tz, 1.0f + (uz * tx - ux * tz), tz * w - uy * tx};
    tx = uy * 2.0f, ty = -ux * 2.0f;
    const Vec3 z{tx * w - uz * ty, ty * w + uz * tx, 1.0f + (ux * ty - uy * tx)};
    // The columns come one after another with the translation last, which is why other tests read
    // an object's x and z from elements 12 and 14.
    const float out[16] = {x.x * s.x, x.y * s.x, x.z * s.x, 0, y.x * s.y, y.y * s.y, y.z * s.y, 0,
                           z.x * s.z, z.y * s.z, z.z * s.z, 0, p.x,       p.y,       p.z,       1};
    std::copy(std::begin(out), std::end(out), m);
  };
  // The quaternions with negative zeros give the identity rotation but different signs on the zero
  // terms. A shortcut that drops or reorders an addition can turn -0 into 0, which is visible in
  // the bits alone.
  const eng::Quat rotations[] = {
      eng::Quat{},
      eng::Quat{-0.0f, 0.0f, -0.0f, 1.0f},
      eng::Quat{0.0f, -0.0f, 0.0f, -1.0f},
      eng::Quat::Euler(55, 35, 0),
      eng::Quat::Euler(-170, 89.5f, 12.25f),
      eng::Quat::AngleAxis(150, Vec3::Up()),
      eng::Quat::AngleAxis(-90, Vec3::Right()),
      eng::Quat::AngleAxis(33, Vec3{0.3f, -0.8f, 0.52f}.Normalized()),
      eng::Quat{0.5f, -0.5f, 0.5f, 0.5f},
      eng::Quat{0.9f, 0.3f, -1.7f, 0.2f},  // not unit: the formulas hold all the same
  };
  // The -0 scale makes a whole column of signed zeros, and 3e7 magnifies a rounding difference in
  // the axis it multiplies.
  const Vec3 scales[] = {Vec3::One(), {0.45f, -2.0f, 1e-3f}, {-0.0f, 3e7f, 0.3f}};
  for (const eng::Quat& q : rotations) {
    for (Vec3 s : scales) {
      float want[16], got[16];
      scalar({1.5f, -2.0f, 0.25f}, q, s, want);
      eng::detail::Mat4::TRS({1.5f, -2.0f, 0.25f}, q, s, got);
      for (int i = 0; i < 16; ++i)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want[i]))
            << "element " << i << " of q (" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
    }
  }
}

TEST_F(DrawListTest, BlendedOnesAreOrderedFarToNear) {
  // The default view looks from z = -12 toward +z.
  for (float z : {2.0f, 8.0f, -4.0f}) Add(MeshShape::Box, {0, 0, z})->alpha = 0.5f;
  const auto& blended = Build().shapes[0].blended;
  // The entries are indexed next, so a wrong count has to stop the test here.
  ASSERT_EQ(blended.size(), 3u);
  // Seen from z = -12 the boxes are 20, 14 and 8 m away. They were added in the order 2, 8, -4, so
  // a list left in order of creation would fail.
  EXPECT_FLOAT_EQ(blended[0].model[14], 8.0f);
  EXPECT_FLOAT_EQ(blended[1].model[14], 2.0f);
  EXPECT_FLOAT_EQ(blended[2].model[14], -4.0f);
}

TEST_F(DrawListTest, OnlyEnabledRenderersOnActiveObjectsAreDrawn) {
  MeshRenderer* a = Add(MeshShape::Box, {0, 0, 0});
  MeshRenderer* b = Add(MeshShape::Box, {1, 0, 0});
  MeshRenderer* c = Add(MeshShape::Box, {2, 0, 0});
  EXPECT_EQ(Build().object_count, 3);
  a->SetEnabled(false);
  // Here the object is switched off and not the renderer, which stays enabled. Either switch has
  // to keep it out of the list.
  b->Owner()->SetActive(false);
  EXPECT_EQ(Build().object_count, 1);
  // With the other two switched off, the box left is the one at x = 2.
  EXPECT_FLOAT_EQ(list.shapes[0].casters[0].model[12], 2.0f);
  a->SetEnabled(true);
  b->Owner()->SetActive(true);
  // No frame runs between this and the next list, so the renderer has to leave the scene at once.
  // The pointer c is not used after this line.
  engine.DestroyNow(c->Owner());
  EXPECT_EQ(Build().object_count, 2);
  EXPECT_EQ(eng::RenderScene::Of(engine).Renderers().size(), 2u);
}

TEST_F(DrawListTest, ShapesSpanTheirSizeTimesTheWorldScale) {
  eng::Object* parent = engine.CreateObject("Scaled");
  parent->SetLocalScale({2, 2, 2});
  parent->SetLocalRotation(eng::Quat::AngleAxis(90, Vec3::Up()));
  // Capsule: diameter 0.5, 2 m end to end, then scaled by 2 and turned (about y, so still upright).
  Add(MeshShape::Capsule, {1, 3, 0}, {0.5f, 2.0f, 0.5f}, parent);
  Add(MeshShape::Box, {0, 0, 0}, {1, 2, 3});
  const auto& l = Build();
  // The capsule's ends are moved in the mesh's own units, where the diameter is 1. A diameter of
  // 0.5 and a length of 2 make it 4 units long, 2 from the centre to a pole, so params[0] should
  // be 2 - 0.5 = 1.5. The parent's scale of 2 makes a unit 1 m, which puts the poles 2 m from the
  // centre.
  const auto& capsule = l.shapes[2].casters.at(0);
  // Mesh top pole (0, 0.5, 0) with the cap moved up by the half-extension.
  Vec3 top = Apply(capsule, {0, 0.5f + capsule.params[0], 0});
  Vec3 bottom = Apply(capsule, {0, -0.5f - capsule.params[0], 0});
  ExpectNear(top, {1, 3 + 2.0f, 0});
  ExpectNear(bottom, {1, 3 - 2.0f, 0});
  EXPECT_NEAR(Distance(Apply(capsule, {0.5f, 0, 0}), {1, 3, 0}), 0.5f, 1e-4f);  // radius 0.25 × 2
  // Box corner (0.5, 0.5, 0.5) of a 1 x 2 x 3 box.
  ExpectNear(Apply(l.shapes[0].casters.at(0), {0.5f, 0.5f, 0.5f}), {0.5f, 1.0f, 1.5f});
}

// Each renderer's matrix is the one its object's own world pose gives, to the
// last bit, whether the object is a root, an inner object or a leaf (whose
// pose the draw list works out itself), read before or not, and after any of
// its ancestors or itself changed since the last list.
TEST_F(DrawListTest, ModelMatricesAreTheObjectsOwnWorldPosesToTheLastBit) {
  eng::Object* root = engine.CreateObject("Root");
  root->SetLocalPosition({0.3f, -1.7f, 2.9f});
  root->SetLocalRotation(eng::Quat::Euler(13, 71, -4));
  // The negative z scale mirrors the whole tree, and the uneven scales under turned children make
  // the order in which poses are combined matter.
  root->SetLocalScale({1.3f, 0.7f, -0.9f});
  eng::Object* inner = engine.CreateObject("Inner", root);
  inner->SetLocalPosition({0.11f, 0.93f, -0.37f});
  inner->SetLocalRotation(eng::Quat::Euler(-33, 12.5f, 81));
  MeshRenderer* on_root = root->AddComponent<MeshRenderer>();
  MeshRenderer* on_inner = inner->AddComponent<MeshRenderer>();
  // The helper sets a world position, which the local pose given next replaces.
  MeshRenderer* leaf = Add(MeshShape::Capsule, {}, {0.3f, 0.9f, 0.3f}, inner);
  leaf->Owner()->SetLocalPosition({-0.21f, 0.47f, 0.05f});
  leaf->Owner()->SetLocalRotation(eng::Quat::Euler(5, -140, 17));
  leaf->Owner()->SetLocalScale({0.8f, 1.1f, 0.95f});
  eng::Object* leaf_object = leaf->Owner();
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  // The cases run in this order on the same three objects and their changes add up, so a list is
  // built on whatever pose the previous case left behind.
  std::vector<Case> cases = {
      {"first list", [] {}},
      {"nothing changed", [] {}},
      {"the leaf read first", [&] { (void)leaf_object->World(); }},
      {"the leaf moved", [&] { leaf_object->SetLocalPosition({0.4f, -0.2f, 0.6f}); }},
      {"its parent turned", [&] { inner->SetLocalRotation(eng::Quat::Euler(70, -3, 9)); }},
      {"the root moved and scaled, the leaf read", [&] {
         root->SetLocalPosition({-5.5f, 0.25f, 7});
         root->SetLocalScale({2.5f, 2.5f, 0.4f});
         (void)leaf_object->World();
       }},
      {"the leaf turned in world space", [&] { leaf_object->SetRotation(eng::Quat::Euler(-20, 33, 61)); }},
  };
  // Then poses all over, so a reordered or fused operation shows in some bit.
  std::uint32_t seed = 12345;
  // A repeatable sequence: the unsigned seed wraps at 32 bits, and its top 24 bits, which a float
  // holds exactly, are divided by 2^24 to give a share from 0 to just under 1. A share of one half
  // between -20 and 20 gives 0.
  auto next = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  for (int i = 0; i < 200; ++i) {
    // The numbers are drawn when the case runs, not when it is added here. The z scale may come
    // out negative, so mirrored poses are covered too.
    cases.push_back({"poses all over", [&] {
                       for (eng::Object* o : {root, inner, leaf_object}) {
                         o->SetLocalPosition({next(-20, 20), next(-20, 20), next(-20, 20)});
                         o->SetLocalRotation(eng::Quat::Euler(next(-180, 180), next(-180, 180), next(-180, 180)));
                         o->SetLocalScale({next(0.1f, 3), next(0.1f, 3), next(-3, 3)});
                       }
                     }});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    // The list is built before the checks below call World(), so they cannot refresh a stale pose
    // ahead of the list under test.
    const auto& l = Build();
    for (const MeshRenderer* r : {on_root, on_inner, leaf}) {
      const auto& batch = l.shapes[static_cast<int>(r->shape)].casters;
      // The instance is found by its x and z, compared exactly, so no order within a batch is
      // assumed. The root and the inner object keep the default shape and share a batch.
      const auto it = std::find_if(batch.begin(), batch.end(), [&](const eng::detail::MeshInstance& inst) {
        return inst.model[12] == r->Owner()->World().position.x && inst.model[14] == r->Owner()->World().position.z;
      });
      ASSERT_NE(it, batch.end()) << r->Owner()->Name();
      const eng::Object::WorldPose& pose = r->Owner()->World();
      Vec3 mesh_scale = r->size;
      // A capsule is scaled by its diameter on all three axes. Its length goes into params, since
      // stretching the mesh along y would flatten or draw out the round caps.
      if (r->shape == MeshShape::Capsule) mesh_scale = {r->size.x, r->size.x, r->size.x};
      const eng::detail::Mat4 want = eng::detail::Mat4::TRS(pose.position, pose.rotation, Scale(pose.scale, mesh_scale));
      for (int i = 0; i < 16; ++i)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(it->model[i]), std::bit_cast<std::uint32_t>(want.m[i]))
            << r->Owner()->Name() << " element " << i;
    }
  }
}

TEST_F(DrawListTest, FlashFadesOverScaledGameTimeAndHoldsWhilePaused) {
  MeshRenderer* r = Add(MeshShape::Sphere, {0, 0, 0});
  r->colour = {1, 0, 0};
  // Moves the game clock off zero, so the flash has to count from its own start and not from the
  // clock's.
  engine.RunFrame(0.1f);
  r->Flash(0.4f, {0, 0, 1});
  EXPECT_FLOAT_EQ(r->FlashAmount01(), 1.0f);
  engine.RunFrame(0.2f);
  // 0.2 s of a 0.4 s flash have gone: 1 - 0.2 / 0.4 = 0.5.
  EXPECT_NEAR(r->FlashAmount01(), 0.5f, 1e-4f);
  const auto& inst = Build().shapes[1].casters.at(0);
  EXPECT_NEAR(inst.colour[0], 0.5f, 1e-4f);  // halfway to the flash colour
  EXPECT_NEAR(inst.colour[2], 0.5f, 1e-4f);
  EXPECT_NEAR(inst.params[1], 0.5f, 1e-4f);  // half unlit
  // Five real seconds at time scale 0 add no game time, so the flash stays where it was.
  engine.GetClock().SetTimeScale(0);
  engine.RunFrame(5.0f);
  EXPECT_NEAR(r->FlashAmount01(), 0.5f, 1e-4f);
  engine.GetClock().SetTimeScale(1);
  // This makes 0.45 s of game time since the start, past the 0.4 s, and the amount must be exactly
  // 0 so that the plain colour comes back without a rest of blue.
  engine.RunFrame(0.25f);
  EXPECT_EQ(r->FlashAmount01(), 0.0f);
  EXPECT_EQ(Build().shapes[1].casters.at(0).colour[0], 1.0f);
  r->Flash(1.0f);
  r->Flash(0);  // ends it
  EXPECT_EQ(r->FlashAmount01(), 0.0f);
}

TEST_F(DrawListTest, ShadowMapBoxHoldsEveryCaster) {
  Add(MeshShape::Box, {0, 0, 0}, {20, 0.2f, 20})->cast_shadow = false;  // the floor
  EXPECT_FALSE(Build().light.shadows) << "nothing casts";
  const Vec3 casters[] = {{-3, 0.5f, 2}, {4, 1.5f, -1}, {0, 3, 5}};
  for (Vec3 p : casters) Add(MeshShape::Sphere, p, {1, 1, 1});
  eng::Object* sun = engine.CreateObject("Sun");
  sun->SetRotation(eng::Quat::Euler(50, 30, 0));
  sun->AddComponent<eng::DirectionalLight>();
  const auto& l = Build();
  ASSERT_TRUE(l.light.shadows);
  ExpectNear(l.light.direction, sun->Forward());
  for (Vec3 p : casters) {
    // Points on the surface of a sphere of diameter 1. Testing the centres alone would pass a box
    // that cuts the outer casters in half.
    for (Vec3 d : {Vec3{0.5f, 0, 0}, Vec3{-0.5f, 0, 0}, Vec3{0, 0.5f, 0}, Vec3{0, -0.5f, 0}, Vec3{0, 0, 0.5f}}) {
      Vec3 c = l.light.light_view_projection.TransformPoint(p + d);
      // In the light's clip space the shadow map covers -1 to 1 on each axis. The largest of the
      // three must stay below 1, or that point would fall outside the map.
      EXPECT_LT(std::max({std::fabs(c.x), std::fabs(c.y), std::fabs(c.z)}), 1.0f) << p.x << " " << p.y << " " << p.z;
    }
  }
  // The casters are all still there, so this shows that the light's own switch is enough.
  sun->GetComponent<eng::DirectionalLight>()->shadows = false;
  EXPECT_FALSE(Build().light.shadows);
}

TEST_F(DrawListTest, ScenesFileFieldsBuildTheRenderers) {
  auto file = eng::DataFile::Parse(R"({"objects": [{"name": "P", "components": [
      {"type": "MeshRenderer", "fields": {"shape": "Capsule", "size": [0.4, 1.2, 0.4],
                                          "colour": [0.2, 0.4, 0.9], "alpha": 0.75, "cast_shadow": false}}]}]})",
                                   "fields test", &engine.GetResources());
  ASSERT_TRUE(file);
  eng::Instantiate(engine, *file);
  auto* r = engine.FindComponent<MeshRenderer>();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->shape, MeshShape::Capsule);
  ExpectNear(r->size, {0.4f, 1.2f, 0.4f});
  ExpectNear(r->colour, {0.2f, 0.4f, 0.9f});
  EXPECT_FLOAT_EQ(r->alpha, 0.75f);
  EXPECT_FALSE(r->cast_shadow);
  // An alpha of 0.75 sends the capsule to the blended batch, which shows that the fields read from
  // the text reach the list.
  EXPECT_EQ(Build().shapes[2].blended.size(), 1u);
}

TEST_F(DrawListTest, ParticleSourcesFillTheListUntilRemoved) {
  eng::ParticleSource two = [](eng::ParticleList& out) {
    out.Add({0, 1, 0}, 0.1f, {1, 0, 0});
    out.Add({0, 2, 0}, 0.2f, {1, 0, 0}, 0.5f);
  };
  eng::ParticleSource one = [](eng::ParticleList& out) { out.Add({0, 3, 0}, 0.3f, {0, 1, 0}); };
  auto& scene = eng::RenderScene::Of(engine);
  scene.AddParticleSource(two);
  scene.AddParticleSource(one);
  EXPECT_EQ(Build().particles.Size(), 3u);
  // Sources are asked in the order they were added, so the third sprite is the second source's.
  EXPECT_FLOAT_EQ(list.particles.Sprites()[2].size_m, 0.3f);
  scene.RemoveParticleSource(two);
  // Appending to the earlier three would give 4 here.
  EXPECT_EQ(Build().particles.Size(), 1u);  // the list is refilled, not appended to
}

// The sprays' source lists only live sprays, in the order of their objects
// (which blending depends on), however the effects were enabled.
TEST_F(DrawListTest, LiveSpraysAreListedInObjectOrder) {
  // The red channel serves as a tag: it tells later which effect a sprite came from.
  auto spray = [&](const char* name, float red) {
    auto* fx = engine.CreateObject(name)->AddComponent<eng::ParticleEffect>();
    fx->count = 3;
    fx->duration = fx->lifetime_s = 1.0f;  // all at once, alive a second
    fx->colour = {red, 0, 0, 1};
    return fx;
  };
  eng::ParticleEffect* first = spray("First", 0.1f);
  eng::ParticleEffect* idle = spray("Idle", 0.2f);
  eng::ParticleEffect* last = spray("Last", 0.3f);
  first->SetEnabled(false);  // enabled again after the others
  first->SetEnabled(true);
  // Played in the reverse of the order of creation. Together with the switching off and on above,
  // neither the order of enabling nor that of playing matches the order expected.
  last->Play();
  first->Play();
  engine.RunFrame(1.0f / 60.0f);
  ASSERT_GT(first->ParticleCount(), 0u);
  ASSERT_EQ(idle->ParticleCount(), 0u);

  const eng::ParticleSource source = eng::detail::ParticleEffectSource(engine);
  // Asks the source for a fresh list and returns the sprites' tags in the order they were listed.
  auto reds = [&] {
    eng::ParticleList out;
    source(out);
    std::vector<float> r;
    for (const eng::ParticleSprite& s : out.Sprites()) r.push_back(s.colour.x);
    return r;
  };
  const std::vector<float> in_object_order(first->ParticleCount(), 0.1f);
  std::vector<float> both = in_object_order;
  both.insert(both.end(), last->ParticleCount(), 0.3f);
  EXPECT_EQ(reds(), both);
  last->Owner()->SetActive(false);
  EXPECT_EQ(reds(), in_object_order) << "an inactive object's spray is not drawn";
  first->Stop();
  EXPECT_TRUE(reds().empty());
}

// --- the camera ---------------------------------------------------------------------

class FollowCamera : public ::testing::Test {
 protected:
  // The target faces +x, so behind it is -x. With 6 m of distance and 3 m of height the eye
  // belongs at (2 - 6, 0 + 3, 3) = (-4, 3, 3), which the tests below use as their starting point.
  void SetUp() override {
    target = engine.CreateObject("Player");
    target->SetPosition({2, 0, 3});
    target->SetRotation(eng::Quat::AngleAxis(90, Vec3::Up()));  // facing +x
    cam = engine.CreateObject("Eye")->AddComponent<eng::Camera>();
    cam->distance_m = 6;
    cam->height_m = 3;
    cam->look_height_m = 1;
    cam->follow_time_s = 0.25f;
    cam->target = target;
  }
  void Frames(int n, float length_s = 1.0f / 60.0f) {
    for (int i = 0; i < n; ++i) engine.RunFrame(length_s);
  }
  // The place of the camera's object. A shake is not part of it and shows in the draw list's view
  // alone.
  Vec3 Eye() const { return cam->Owner()->Position(); }

  eng::Engine engine;
  eng::Object* target = nullptr;
  eng::Camera* cam = nullptr;
};

TEST_F(FollowCamera, StartsBehindAndAboveLookingAtTheTarget) {
  Frames(1);
  ExpectNear(Eye(), {2 - 6, 3, 3});
  // The camera looks at the target's position raised by look_height_m, here (2, 1, 3).
  Vec3 to_target = (Vec3{2, 1, 3} - Eye()).Normalized();
  ExpectNear(cam->Owner()->Forward(), to_target);
  EXPECT_EQ(eng::RenderScene::Of(engine).MainCamera(), cam);
  // The draw list's view is the camera's.
  eng::detail::DrawList l;
  eng::detail::BuildDrawList(eng::RenderScene::Of(engine), 1.5f, l);
  EXPECT_TRUE(l.view.from_camera);
  ExpectNear(l.view.eye, Eye());
  // The target's look-at point projects to the middle of the picture.
  Vec3 c = l.view.view_projection.TransformPoint({2, 1, 3});
  EXPECT_NEAR(c.x, 0, 1e-4f);
  EXPECT_NEAR(c.y, 0, 1e-4f);
}

TEST_F(FollowCamera, CatchesUpSmoothlyOnRealTimeEvenWhenTheGameIsPaused) {
  Frames(1);
  Vec3 start = Eye();
  target->SetPosition({2, 0, 13});  // 10 m along z
  engine.GetClock().SetTimeScale(0);
  Frames(1);
  float covered = (Eye() - start).Length() / 10.0f;
  // A frame covers 1 - exp(-dt / follow time) of what is left. For 1/60 s and 0.25 s that is about
  // 0.064, or 0.64 m of the 10.
  EXPECT_NEAR(covered, 1 - std::exp(-(1.0f / 60.0f) / 0.25f), 1e-3f);
  Frames(120);  // 2 s = 8 follow times
  // After 8 follow times about exp(-8) of the 10 m is left, some 3 mm, which is inside the 1 cm
  // allowed.
  ExpectNear(Eye(), {2 - 6, 3, 13}, 0.01f);
}

// The share of the way covered in a frame follows every change of the frame's
// length and of follow_time_s, however they alternate.
TEST_F(FollowCamera, EachFrameCoversTheShareOfItsOwnLengthAndFollowTime) {
  Frames(1);
  struct Step {
    float frame_s, follow_s;
  };
  float z = 3;
  // The steps repeat a pair, then change the frame length alone, then the follow time alone, then
  // both. A share remembered from an earlier frame and not worked out anew would show at one of
  // them.
  for (const Step& step : {Step{1.0f / 60, 0.25f}, Step{1.0f / 60, 0.25f}, Step{1.0f / 30, 0.25f},
                           Step{1.0f / 30, 0.5f}, Step{1.0f / 60, 0.25f}, Step{0.1f, 0.25f}}) {
    cam->follow_time_s = step.follow_s;
    const float before = Eye().z;
    z += 10;
    target->SetPosition({2, 0, z});
    Frames(1, step.frame_s);
    // The share is taken of the way left, not of the latest 10 m, because the camera still lags
    // from the steps before. In the second step about 19.4 m are left and it covers about 1.25 m.
    const float share = (Eye().z - before) / (z - before);
    EXPECT_NEAR(share, 1 - std::exp(-step.frame_s / step.follow_s), 1e-4f) << step.frame_s << " s, " << step.follow_s;
  }
}

TEST_F(FollowCamera, TargetLyingFlatKeepsTheLastHeading) {
  Frames(1);
  // Fallen over: its forward points straight up.
  target->SetRotation(eng::Quat::LookRotation(Vec3::Up(), {-1, 0, 0}));
  ASSERT_GT(target->Forward().y, 0.99f);
  // With no follow time the camera goes straight to its goal in one frame, so a lost heading would
  // show in full.
  cam->follow_time_s = 0;
  Frames(1);
  ExpectNear(Eye(), {2 - 6, 3, 3});
}

TEST_F(FollowCamera, NewTargetIsJumpedToAndNoTargetLeavesTheCameraPut) {
  Frames(1);
  eng::Object* other = engine.CreateObject("Other");
  other->SetPosition({-10, 0, 0});  // facing +z
  cam->target = other;
  Frames(1);
  // One frame of smoothing would cover about 6% of the way, so arriving in full shows that a
  // change of target is a jump.
  ExpectNear(Eye(), {-10, 3, -6});
  cam->target = nullptr;
  cam->Owner()->SetPosition({1, 2, 3});
  Frames(5);
  ExpectNear(Eye(), {1, 2, 3});
}

TEST_F(FollowCamera, WorldToViewportAgreesWithTheDrawnView) {
  Frames(1);
  eng::detail::DrawList l;
  const float aspect = 16.0f / 9.0f;
  // Each field of view in turn, on the same camera (one asked before another).
  for (float fov_deg : {50.0f, 30.0f, 95.0f, 30.0f}) {
    SCOPED_TRACE(fov_deg);
    cam->fov_deg = fov_deg;
    eng::detail::BuildDrawList(eng::RenderScene::Of(engine), aspect, l);
    // Points around the target, left and right, above and below: the overlay's
    // position is where the picture puts them.
    for (Vec3 p : {Vec3{2, 1, 3}, Vec3{2, 2.5f, 4}, Vec3{3, 0, 1.5f}, Vec3{0, 0.2f, 5}}) {
      eng::Vec2 v;
      ASSERT_TRUE(cam->WorldToViewport(p, aspect, v));
      Vec3 c = l.view.view_projection.TransformPoint(p);
      // Clip space runs from -1 to 1 and the viewport from 0 to 1, so the middle, 0, becomes 0.5.
      // Both have y pointing up, so no flip is needed.
      EXPECT_NEAR(v.x, 0.5f + 0.5f * c.x, 1e-4f);
      EXPECT_NEAR(v.y, 0.5f + 0.5f * c.y, 1e-4f);
    }
  }
  eng::Vec2 v;
  EXPECT_FALSE(cam->WorldToViewport(Eye() - cam->Owner()->Forward(), aspect, v));  // behind the eye
}

TEST_F(FollowCamera, ShakeMovesOnlyThePictureAndDiesDownOnRealTime) {
  Frames(1);
  const Vec3 eye = Eye();
  cam->Shake(0.1f, 0.3f);
  engine.GetClock().SetTimeScale(0);  // a paused game still ends the shake
  float largest = 0;
  // Twelve frames are 0.2 s, inside the shake's 0.3 s.
  for (int i = 0; i < 12; ++i) {
    Frames(1);
    ExpectNear(Eye(), eye);  // the camera's object stays put
    eng::detail::DrawList l;
    eng::detail::BuildDrawList(eng::RenderScene::Of(engine), 1.5f, l);
    const Vec3 off = l.view.eye - Eye();
    // The offset may pass near zero in some frames, so the largest one is what shows that the
    // picture moved.
    largest = std::max(largest, off.Length());
    EXPECT_LE(off.Length(), 0.1f * 1.3f);
    EXPECT_NEAR(eng::Dot(off, cam->Owner()->Forward()), 0, 1e-4f);  // across the view, not along it
  }
  EXPECT_GT(largest, 0.03f);
  Frames(10);  // past 0.3 s
  // 22 frames, or about 0.37 s, have gone by, and the offset has to be exactly 0, not just small.
  EXPECT_EQ(cam->ShakeOffset().Length(), 0);
  cam->Shake(0, 1);  // nothing, as are bad values
  cam->Shake(std::nanf(""), 1);
  EXPECT_EQ(cam->ShakeOffset().Length(), 0);
}

}  // namespace
