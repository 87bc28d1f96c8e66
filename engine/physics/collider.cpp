// Collider components, their shapes in world units, and bounds.
#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/physics/internal/world.h"
#include "engine/physics/physics.h"

namespace eng {

namespace {

// Shapes smaller or larger than this are clamped, so a bad value from a data
// file never reaches Bullet as a degenerate or overflowing shape.
constexpr float kMinSize_m = 1e-3f;
constexpr float kMaxSize_m = 1e4f;

float Sane(float v) {
  if (!(v > kMinSize_m)) return kMinSize_m;  // also NaN
  return v < kMaxSize_m ? v : kMaxSize_m;
}
float MaxAbs(float a, float b) { return std::max(std::fabs(a), std::fabs(b)); }

}  // namespace

// --- Collider --------------------------------------------------------------------

Collider::Collider() = default;

Collider::~Collider() {
  if (world_ && body_) world_->impl_->Remove(*this);
}

void Collider::DescribeFields(Fields<Collider>& f) {
  f.Add("center", &Collider::center)
      .Add("is_trigger", &Collider::is_trigger)
      .Add("layer", &Collider::layer)
      .Add("sweep", &Collider::sweep);
}

void Collider::OnEnable() {
  PhysicsWorld& world = PhysicsWorld::Of(GetEngine());
  world.impl_->Add(*this);
}

void Collider::OnDisable() {
  if (world_) world_->impl_->Remove(*this);
}

Bounds Collider::WorldBounds() const {
  detail::Pose pose = detail::WorldPose(*Owner());
  detail::ShapeSpec spec = Spec(pose.scale);
  return detail::ShapeBounds(spec, detail::ShapeTransform(pose, center, spec.upright));
}

bool Collider::FirstWarning() const {
  if (!body_ || body_->warned) return false;
  body_->warned = true;
  return true;
}

void Collider::ResetSweep() {
  if (body_) body_->has_sweep_from = false;
}

// --- shapes ----------------------------------------------------------------------

detail::ShapeSpec BoxCollider::Spec(Vec3 s) const {
  detail::ShapeSpec spec;
  spec.shape = ColliderShape::Box;
  spec.half_extents = {Sane(std::fabs(size.x * s.x)) * 0.5f, Sane(std::fabs(size.y * s.y)) * 0.5f,
                       Sane(std::fabs(size.z * s.z)) * 0.5f};
  return spec;
}

void BoxCollider::DescribeFields(Fields<BoxCollider>& f) {
  Collider::DescribeFields(f);
  f.Add("size", &BoxCollider::size);
}

detail::ShapeSpec SphereCollider::Spec(Vec3 s) const {
  detail::ShapeSpec spec;
  spec.shape = ColliderShape::Sphere;
  spec.radius = Sane(radius * MaxAbs(MaxAbs(s.x, s.y), s.z));
  return spec;
}

void SphereCollider::DescribeFields(Fields<SphereCollider>& f) {
  Collider::DescribeFields(f);
  f.Add("radius", &SphereCollider::radius);
}

namespace {
detail::ShapeSpec CapsuleSpec(float radius, float height, int axis, Vec3 s) {
  const float scale[3] = {s.x, s.y, s.z};
  detail::ShapeSpec spec;
  spec.shape = ColliderShape::Capsule;
  spec.axis = axis;
  spec.radius = Sane(radius * MaxAbs(scale[(axis + 1) % 3], scale[(axis + 2) % 3]));
  float half_total = Sane(std::fabs(height * scale[axis])) * 0.5f;
  spec.half_height = half_total > spec.radius ? half_total - spec.radius : 0.0f;
  return spec;
}
}  // namespace

detail::ShapeSpec CapsuleCollider::Spec(Vec3 s) const {
  int axis = static_cast<int>(direction);
  if (axis < 0 || axis > 2) {
    if (FirstWarning()) {
      Log::Error("CapsuleCollider on \"{}\": direction {} is not X, Y or Z; using Y", Owner()->Name(), axis);
    }
    axis = 1;
  }
  return CapsuleSpec(radius, height, axis, s);
}

void CapsuleCollider::DescribeFields(Fields<CapsuleCollider>& f) {
  Collider::DescribeFields(f);
  f.Add("radius", &CapsuleCollider::radius)
      .Add("height", &CapsuleCollider::height)
      .Add("direction", &CapsuleCollider::direction);
}

detail::ShapeSpec CharacterMover::Spec(Vec3 s) const {
  // Upright whatever the object's rotation; the widest horizontal scale.
  detail::ShapeSpec spec = CapsuleSpec(radius, height, 1, {MaxAbs(s.x, s.z), s.y, MaxAbs(s.x, s.z)});
  spec.upright = true;
  return spec;
}

void CharacterMover::DescribeFields(Fields<CharacterMover>& f) {
  f.Add("center", &CharacterMover::center)
      .Add("layer", &CharacterMover::layer)
      .Add("radius", &CharacterMover::radius)
      .Add("height", &CharacterMover::height)
      .Add("skin_width", &CharacterMover::skin_width)
      .Add("step_offset", &CharacterMover::step_offset)
      .Add("slope_limit_deg", &CharacterMover::slope_limit_deg);
}

void RegisterPhysicsTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterEnumNames<CapsuleAxis>({{"X", 0}, {"Y", 1}, {"Z", 2}});
  RegisterComponent<BoxCollider>("BoxCollider");
  RegisterComponent<SphereCollider>("SphereCollider");
  RegisterComponent<CapsuleCollider>("CapsuleCollider");
  RegisterComponent<CharacterMover>("CharacterMover");
}

// --- helpers ---------------------------------------------------------------------------

namespace detail {

Pose WorldPose(const Object& object) {
  constexpr int kMaxDepth = 64;
  const Object* chain[kMaxDepth];
  int n = 0;
  for (const Object* o = &object; o; o = o->Parent()) {
    if (n == kMaxDepth) return {object.Position(), object.Rotation(), object.LossyScale()};
    chain[n++] = o;
  }
  Pose p{chain[n - 1]->LocalPosition(), chain[n - 1]->LocalRotation(), chain[n - 1]->LocalScale()};
  for (int i = n - 2; i >= 0; --i) {
    const Object* o = chain[i];
    p.position = p.position + p.rotation * Scale(p.scale, o->LocalPosition());
    p.rotation = p.rotation * o->LocalRotation();
    p.scale = Scale(p.scale, o->LocalScale());
  }
  return p;
}

btTransform ShapeTransform(const Pose& pose, Vec3 center, bool upright) {
  Vec3 origin = pose.position + pose.rotation * Scale(pose.scale, center);
  btQuaternion q = upright ? btQuaternion::getIdentity()
                           : btQuaternion(pose.rotation.x, pose.rotation.y, pose.rotation.z, pose.rotation.w);
  return btTransform(q, ToBt(origin));
}

Bounds ShapeBounds(const ShapeSpec& spec, const btTransform& t) {
  const btMatrix3x3& r = t.getBasis();
  btVector3 extent;
  switch (spec.shape) {
    case ColliderShape::Box: {
      btMatrix3x3 abs_r = r.absolute();
      btVector3 h = ToBt(spec.half_extents);
      extent = btVector3(abs_r[0].dot(h), abs_r[1].dot(h), abs_r[2].dot(h));
      break;
    }
    case ColliderShape::Sphere:
      extent = btVector3(spec.radius, spec.radius, spec.radius);
      break;
    case ColliderShape::Capsule: {
      btVector3 axis = r.getColumn(spec.axis) * spec.half_height;
      extent = btVector3(std::fabs(axis.x()), std::fabs(axis.y()), std::fabs(axis.z())) +
               btVector3(spec.radius, spec.radius, spec.radius);
      break;
    }
  }
  Vec3 c = ToEng(t.getOrigin());
  Vec3 e = ToEng(extent);
  return {c - e, c + e};
}

float ThinnestHalf(const ShapeSpec& spec) {
  if (spec.shape == ColliderShape::Box)
    return std::min(spec.half_extents.x, std::min(spec.half_extents.y, spec.half_extents.z));
  return spec.radius;
}

float BoundingRadius(const ShapeSpec& spec) {
  switch (spec.shape) {
    case ColliderShape::Box: return spec.half_extents.Length();
    case ColliderShape::Sphere: return spec.radius;
    case ColliderShape::Capsule: return spec.radius + spec.half_height;
  }
  return 0;
}

btScalar SegmentSegmentDistance2(const btVector3& p0, const btVector3& p1, const btVector3& q0, const btVector3& q1) {
  // Closest points of two segments: minimise over s, t in [0, 1].
  const btVector3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
  const btScalar a = d1.length2(), e = d2.length2(), f = d2.dot(r);
  constexpr btScalar kTiny = 1e-12f;
  btScalar s = 0, t = 0;
  if (a <= kTiny && e <= kTiny) return r.length2();
  if (a <= kTiny) {
    t = std::clamp(f / e, btScalar(0), btScalar(1));
  } else {
    const btScalar c = d1.dot(r);
    if (e <= kTiny) {
      s = std::clamp(-c / a, btScalar(0), btScalar(1));
    } else {
      const btScalar b = d1.dot(d2), denom = a * e - b * b;
      s = denom > kTiny ? std::clamp((b * f - c * e) / denom, btScalar(0), btScalar(1)) : btScalar(0);
      t = (b * s + f) / e;
      if (t < 0) {
        t = 0;
        s = std::clamp(-c / a, btScalar(0), btScalar(1));
      } else if (t > 1) {
        t = 1;
        s = std::clamp((b - c) / a, btScalar(0), btScalar(1));
      }
    }
  }
  return ((p0 + d1 * s) - (q0 + d2 * t)).length2();
}

btScalar SegmentBoxDistance2(const btVector3& a, const btVector3& b, const btVector3& half, const btTransform& t) {
  // The squared distance to a convex set is convex along a line: golden-section search.
  const btVector3 la = t.invXform(a), lb = t.invXform(b), d = lb - la;
  auto dist2 = [&](btScalar s) {
    const btVector3 p = la + d * s;
    btScalar sum = 0;
    for (int i = 0; i < 3; ++i) {
      const btScalar out = std::fabs(p[i]) - half[i];
      if (out > 0) sum += out * out;
    }
    return sum;
  };
  constexpr btScalar kInvPhi = 0.6180339887f;
  btScalar lo = 0, hi = 1;
  btScalar x1 = hi - kInvPhi, x2 = kInvPhi;
  btScalar f1 = dist2(x1), f2 = dist2(x2);
  for (int i = 0; i < 32 && f1 > 0 && f2 > 0; ++i) {
    if (f1 < f2) {
      hi = x2;
      x2 = x1;
      f2 = f1;
      x1 = hi - kInvPhi * (hi - lo);
      f1 = dist2(x1);
    } else {
      lo = x1;
      x1 = x2;
      f1 = f2;
      x2 = lo + kInvPhi * (hi - lo);
      f2 = dist2(x2);
    }
  }
  return std::min({f1, f2, dist2(0), dist2(1)});
}

void Body::CoreSegment(btVector3& p, btVector3& q) const {
  const btTransform& t = object.getWorldTransform();
  if (spec.shape != ColliderShape::Capsule) {
    p = q = t.getOrigin();
    return;
  }
  const btVector3 axis = t.getBasis().getColumn(spec.axis) * spec.half_height;
  p = t.getOrigin() - axis;
  q = t.getOrigin() + axis;
}

btConvexShape* Body::Shape() {
  return std::visit(
      [](auto& s) -> btConvexShape* {
        if constexpr (std::is_same_v<std::decay_t<decltype(s)>, std::monostate>) {
          return nullptr;
        } else {
          return &s;
        }
      },
      shape);
}

void Body::BuildShape(const ShapeSpec& s) {
  switch (s.shape) {
    case ColliderShape::Box: {
      btBoxShape& box = shape.emplace<btBoxShape>(ToBt(s.half_extents));
      // Bullet rounds box corners by the margin; keep that under a centimetre.
      box.setMargin(std::min(0.01f, 0.1f * ThinnestHalf(s)));
      break;
    }
    case ColliderShape::Sphere:
      shape.emplace<btSphereShape>(s.radius);
      break;
    case ColliderShape::Capsule:
      if (s.axis == 0) {
        shape.emplace<btCapsuleShapeX>(s.radius, 2 * s.half_height);
      } else if (s.axis == 2) {
        shape.emplace<btCapsuleShapeZ>(s.radius, 2 * s.half_height);
      } else {
        shape.emplace<btCapsuleShape>(s.radius, 2 * s.half_height);
      }
      break;
  }
  spec = s;
  object.setCollisionShape(Shape());
}

}  // namespace detail
}  // namespace eng
