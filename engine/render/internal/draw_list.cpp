#include "engine/render/internal/draw_list.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace eng::detail {
namespace {

void SetView(const RenderScene& scene, float aspect, ViewSetup& v) {
  Camera* cam = scene.MainCamera();
  Vec3 eye;
  Quat rot;
  float fov_deg = 50, near_m = 0.1f, far_m = 200;
  if (cam) {
    eye = cam->Owner()->Position() + cam->ShakeOffset();
    rot = cam->Owner()->Rotation();
    fov_deg = std::clamp(cam->fov_deg, 1.0f, 170.0f);
    near_m = std::max(cam->near_m, 1e-3f);
    far_m = std::max(cam->far_m, near_m * 2);
    v.background = cam->background;
  } else {
    eye = {0, 8, -12};
    rot = Quat::LookRotation(Vec3{0, 1, 0} - eye);
    v.background = ViewSetup{}.background;
  }
  v.from_camera = cam != nullptr;
  v.eye = eye;
  v.right = rot * Vec3::Right();
  v.up = rot * Vec3::Up();
  v.forward = rot * Vec3::Forward();
  v.view = Mat4::View(eye, rot);
  v.projection = Mat4::Perspective(fov_deg, aspect > 0 ? aspect : 1.0f, near_m, far_m);
  v.view_projection = v.projection * v.view;
}

// Half of the largest extent of a shape's box in world units: a bounding radius.
float BoundingRadius(const MeshRenderer& r, Vec3 world_scale) {
  Vec3 s = Scale(r.size, world_scale);
  Vec3 a{std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
  if (r.shape == MeshShape::Capsule) a = {a.x, std::max(a.x, a.y), a.x};
  return 0.5f * a.Length();
}

// A renderer's world pose in lanes (engine/core/lanes.h). A leaf's is worked out here,
// with its matrix, from its parent's (kept clean by the pose pass) by
// Object's own arithmetic (object.cpp, ComputeWorld: math.h's Scale, q * v,
// + and q * q, lane by lane in their order), so the same floats, without
// writing the leaf's cached pose, which nobody else reads (a mesh object's)
// and which a later World() works out the same way. Other objects' poses are
// the pose pass's, read as they are.
inline PoseLanes PoseOf(const Object& o) {
  const Object* parent = o.Parent();
  if (!parent || !o.Children().empty()) {
    const Object::WorldPose& w = o.World();
    return {LanesOf(w.position), LanesOf(w.rotation), LanesOf(w.scale)};
  }
  const Object::WorldPose& p = parent->World();
  return ComposePoseLanes({LanesOf(p.position), LanesOf(p.rotation), LanesOf(p.scale)},
                          {LanesOf(o.LocalPosition()), LanesOf(o.LocalRotation()), LanesOf(o.LocalScale())});
}

}  // namespace

void BuildDrawList(const RenderScene& scene, float aspect, DrawList& out) {
  for (ShapeBatch& b : out.shapes) {
    b.casters.clear();
    b.plain.clear();
    b.blended.clear();
    b.blended_depth.clear();
  }
  out.object_count = 0;
  SetView(scene, aspect, out.view);

  // Bounds of the shadow casters, world space.
  Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  bool any_caster = false;

  // Every changed pose in one pass, parents first, before reading them all.
  scene.GetEngine().UpdateWorldPoses();
  const double now_s = scene.GetEngine().GetClock().Time_s();

  for (const MeshRenderer* r : scene.Renderers()) {
    const int shape = static_cast<int>(r->shape);
    if (shape < 0 || shape >= kMeshShapeCount) continue;  // a value no file may set, but an int can
    const bool capsule = r->shape == MeshShape::Capsule;
    if (capsule && r->size.x == 0) continue;
    const float alpha = Clamp01(r->alpha);
    if (alpha <= 0.0f) continue;

    // Written in place, in the list it goes to.
    ShapeBatch& batch = out.shapes[shape];
    const bool blended = alpha < 1.0f;
    const bool caster = !blended && r->cast_shadow;
    MeshInstance& inst = (blended ? batch.blended : caster ? batch.casters : batch.plain).emplace_back();

    const PoseLanes pose = PoseOf(*r->Owner());
    const Vec3 pos{pose.position[0], pose.position[1], pose.position[2]};
    const Vec3 world_scale{pose.scale[0], pose.scale[1], pose.scale[2]};
    Vec3 mesh_scale = r->size;
    inst.params[0] = 0;
    if (capsule) {
      const float d = r->size.x;
      mesh_scale = {d, d, d};
      inst.params[0] = std::max(r->size.y - d, 0.0f) * 0.5f / std::fabs(d);
    }
    TRSLanes(pose.position, pose.rotation, pose.scale * LanesOf(mesh_scale), inst.model);

    const float flash = r->FlashAmount01At(now_s);
    Vec3 c = r->colour;
    if (flash > 0) c = c + (r->FlashColour() - c) * flash;
    inst.colour[0] = c.x, inst.colour[1] = c.y, inst.colour[2] = c.z, inst.colour[3] = alpha;
    inst.params[1] = flash;
    const int surface = static_cast<int>(r->surface);
    inst.params[2] = surface >= 0 && surface < kMeshSurfaceCount ? static_cast<float>(surface) : 0.0f;
    inst.params[3] = 0;

    if (blended) {
      batch.blended_depth.push_back(Dot(pos - out.view.eye, out.view.forward));
    } else if (caster) {
      const float radius = BoundingRadius(*r, world_scale);
      lo = {std::min(lo.x, pos.x - radius), std::min(lo.y, pos.y - radius), std::min(lo.z, pos.z - radius)};
      hi = {std::max(hi.x, pos.x + radius), std::max(hi.y, pos.y + radius), std::max(hi.z, pos.z + radius)};
      any_caster = true;
    }
    ++out.object_count;
  }

  // Blended ones far to near, so nearer ones blend over farther ones (within a shape).
  for (ShapeBatch& b : out.shapes) {
    if (b.blended.size() < 2) continue;
    std::vector<std::size_t>& order = b.blended_order;
    order.resize(b.blended.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t c) { return b.blended_depth[a] > b.blended_depth[c]; });
    std::vector<MeshInstance>& sorted = b.blended_sorted;
    sorted.clear();
    for (std::size_t i : order) sorted.push_back(b.blended[i]);
    b.blended.swap(sorted);
  }

  // The light, and the shadow map's box around the casters.
  LightSetup& L = out.light;
  L = LightSetup{};
  bool light_wants_shadows = true;
  if (DirectionalLight* light = scene.MainLight()) {
    L.direction = light->Direction();
    L.colour = light->colour * std::max(light->intensity, 0.0f);
    L.ambient = light->ambient;
    L.shadow_strength_01 = Clamp01(light->shadow_strength_01);
    light_wants_shadows = light->shadows;
  }
  L.shadows = light_wants_shadows && any_caster;
  if (L.shadows) {
    Vec3 centre = (lo + hi) * 0.5f;
    float radius = std::max((hi - lo).Length() * 0.5f, 0.5f);
    // The light's eye sits outside the box, looking along the light's direction.
    Vec3 up = std::fabs(L.direction.y) < 0.99f ? Vec3::Up() : Vec3::Forward();
    Quat rot = Quat::LookRotation(L.direction, up);
    float margin_m = 1.0f;
    Vec3 eye = centre - L.direction * (radius + margin_m);
    Mat4 view = Mat4::View(eye, rot);
    Mat4 proj = Mat4::Orthographic(radius, radius, 0.0f, 2 * (radius + margin_m));
    L.light_view_projection = proj * view;
  }

  scene.CollectParticles(out.particles);
}

}  // namespace eng::detail
