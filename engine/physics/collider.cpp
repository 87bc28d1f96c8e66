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

// The result lies in [kMinSize_m, kMaxSize_m]. A negative value also gives the minimum, so callers
// take the absolute value first where a mirrored scale could flip the sign.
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
      .Add("sweep", &Collider::sweep)
      .Add("ignore_own_hierarchy", &Collider::ignore_own_hierarchy);
}

void Collider::OnEnable() {
  PhysicsWorld& world = PhysicsWorld::Of(GetEngine());
  world.impl_->Add(*this);
}

void Collider::OnDisable() {
  if (world_) world_->impl_->Remove(*this);
}

// Computed from the owner's present pose and the component's fields, not from the body, so it also
// works for a collider that has none.
Bounds Collider::WorldBounds() const {
  detail::Pose pose = detail::WorldPose(*Owner());
  detail::ShapeDims dims = Dims(pose.scale);
  return detail::ShapeBounds(dims, detail::ShapeTransform(pose, center, dims.upright));
}

// True once per body, for messages that would otherwise repeat at each Dims call. Without a body
// it is false, so nothing is logged then.
bool Collider::FirstWarning() const {
  if (!body_ || body_->warned) return false;
  body_->warned = true;
  return true;
}

void Collider::ResetSweep() {
  if (body_) body_->has_sweep_from = false;
}

// --- shapes ----------------------------------------------------------------------

detail::ShapeDims BoxCollider::Dims(Vec3 s) const {
  detail::ShapeDims dims;
  dims.shape = ColliderShape::Box;
  // Clamped as a full size, then halved: size 2 at scale -3 gives 6, so a half extent of 3, and
  // the smallest half extent is 0.0005.
  dims.half_extents = {Sane(std::fabs(size.x * s.x)) * 0.5f, Sane(std::fabs(size.y * s.y)) * 0.5f,
                       Sane(std::fabs(size.z * s.z)) * 0.5f};
  return dims;
}

void BoxCollider::DescribeFields(Fields<BoxCollider>& f) {
  Collider::DescribeFields(f);
  f.Add("size", &BoxCollider::size);
}

detail::ShapeDims SphereCollider::Dims(Vec3 s) const {
  detail::ShapeDims dims;
  dims.shape = ColliderShape::Sphere;
  // A sphere can't stretch, so the largest scale wins: radius 0.5 at scale (1, -2, 0.5) gives 1.
  dims.radius = Sane(radius * MaxAbs(MaxAbs(s.x, s.y), s.z));
  return dims;
}

void SphereCollider::DescribeFields(Fields<SphereCollider>& f) {
  Collider::DescribeFields(f);
  f.Add("radius", &SphereCollider::radius);
}

namespace {
detail::ShapeDims CapsuleDims(float radius, float height, int axis, Vec3 s) {
  const float scale[3] = {s.x, s.y, s.z};
  detail::ShapeDims dims;
  dims.shape = ColliderShape::Capsule;
  dims.axis = axis;
  // The two axes across the capsule's own: for axis 1 they are 2 and 0. `axis` must be 0 to 2, as
  // it indexes `scale`.
  dims.radius = Sane(radius * MaxAbs(scale[(axis + 1) % 3], scale[(axis + 2) % 3]));
  // `height` includes the round caps, while half_height covers just the straight part: radius 0.5
  // and height 2 give 1 - 0.5 = 0.5. A height under twice the radius leaves 0, a sphere taller
  // than asked for.
  float half_total = Sane(std::fabs(height * scale[axis])) * 0.5f;
  dims.half_height = half_total > dims.radius ? half_total - dims.radius : 0.0f;
  return dims;
}
}  // namespace

detail::ShapeDims CapsuleCollider::Dims(Vec3 s) const {
  int axis = static_cast<int>(direction);
  // Checked before use because the value indexes the scale array and the basis columns.
  if (axis < 0 || axis > 2) {
    if (FirstWarning()) {
      Log::Error("CapsuleCollider on \"{}\": direction {} is not X, Y or Z; using Y", Owner()->Name(), axis);
    }
    axis = 1;
  }
  return CapsuleDims(radius, height, axis, s);
}

void CapsuleCollider::DescribeFields(Fields<CapsuleCollider>& f) {
  Collider::DescribeFields(f);
  f.Add("radius", &CapsuleCollider::radius)
      .Add("height", &CapsuleCollider::height)
      .Add("direction", &CapsuleCollider::direction);
}

detail::ShapeDims CharacterMover::Dims(Vec3 s) const {
  // Upright whatever the object's rotation; the widest horizontal scale.
  detail::ShapeDims dims = CapsuleDims(radius, height, 1, {MaxAbs(s.x, s.z), s.y, MaxAbs(s.x, s.z)});
  dims.upright = true;
  return dims;
}

// Doesn't go through Collider::DescribeFields: of the shared fields it lists only center and
// layer.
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
  // The numbers must stay the axis indices that CapsuleDims and BuildShape work with.
  RegisterEnumNames<CapsuleAxis>({{"X", 0}, {"Y", 1}, {"Z", 2}});
  RegisterComponent<BoxCollider>("BoxCollider");
  RegisterComponent<SphereCollider>("SphereCollider");
  RegisterComponent<CapsuleCollider>("CapsuleCollider");
  RegisterComponent<CharacterMover>("CharacterMover");
}

// --- helpers ---------------------------------------------------------------------------

namespace detail {

// The ends leave out the radius, which callers subtract from distances. A sphere gives its centre
// twice; so does a box, which therefore needs its own path, as in ShapeDistance.
void Body::CoreSegment(btVector3& p, btVector3& q) const {
  const btTransform& t = object.getWorldTransform();
  if (dims.shape != ColliderShape::Capsule) {
    p = q = t.getOrigin();
    return;
  }
  const btVector3 axis = t.getBasis().getColumn(dims.axis) * dims.half_height;
  p = t.getOrigin() - axis;
  q = t.getOrigin() + axis;
}

// Points into the variant, so the pointer is good only until BuildShape next replaces the shape.
// Null while no shape has been built.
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

void Body::BuildShape(const ShapeDims& s) {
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
        // Bullet wants the distance between the cap centres here, not the total height.
        shape.emplace<btCapsuleShapeX>(s.radius, 2 * s.half_height);
      } else if (s.axis == 2) {
        shape.emplace<btCapsuleShapeZ>(s.radius, 2 * s.half_height);
      } else {
        shape.emplace<btCapsuleShape>(s.radius, 2 * s.half_height);
      }
      break;
  }
  dims = s;
  extent_known = false;
  // Has to follow the emplace, which destroyed the shape the object pointed to, even when the new
  // one is of the same kind.
  object.setCollisionShape(Shape());
}

}  // namespace detail
}  // namespace eng
