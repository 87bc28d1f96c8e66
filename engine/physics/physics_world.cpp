// The physics system: membership, the step (sync, detect, deliver), layers, queries.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/core/log.h"
#include "engine/physics/internal/bt_lanes.h"
#include "engine/physics/internal/world.h"
#include "engine/physics/physics.h"

namespace eng {
namespace detail {

namespace {

constexpr std::uint32_t kSerialLimit = 0x7fffffffu;  // object serials fit 31 bits of a pair key
// Farther apart than this by the primitives' own distance: certainly not in
// contact for Bullet either (whose boxes have slightly rounded corners).
constexpr btScalar kApart_m = 1e-3f;

bool LayersMeet(const btBroadphaseProxy* p, int group, int mask) {
  return (p->m_collisionFilterGroup & mask) != 0 && (group & p->m_collisionFilterMask) != 0;
}

// The smallest distance among the pair's contact points (BT_LARGE_FLOAT when none).
btScalar MinDistance(btCollisionAlgorithm* algorithm, btManifoldArray& manifolds) {
  btScalar d = BT_LARGE_FLOAT;
  manifolds.resizeNoInitialize(0);
  algorithm->getAllContactManifolds(manifolds);
  for (int i = 0; i < manifolds.size(); ++i) {
    const btPersistentManifold* m = manifolds[i];
    for (int j = 0; j < m->getNumContacts(); ++j) d = std::min(d, m->getContactPoint(j).getDistance());
  }
  return d;
}

void ClearManifolds(btCollisionAlgorithm* algorithm, btManifoldArray& manifolds) {
  manifolds.resizeNoInitialize(0);
  algorithm->getAllContactManifolds(manifolds);
  for (int i = 0; i < manifolds.size(); ++i) manifolds[i]->clearManifold();
}

// Whether a cast meets the one object it is run against.
struct AnyHit : btCollisionWorld::ConvexResultCallback {
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult&, bool) override {
    hit = true;
    return 0;
  }
  bool hit = false;
};

struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
  RayCallback(const btVector3& from, const btVector3& to, std::uint32_t mask, bool triggers)
      : ClosestRayResultCallback(from, to), layer_mask(mask), hit_triggers(triggers) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    if ((static_cast<std::uint32_t>(proxy->m_collisionFilterGroup) & layer_mask) == 0) return false;
    return hit_triggers || !BodyOf(proxy)->trigger;
  }
  std::uint32_t layer_mask;
  bool hit_triggers;
};

struct OverlapCallback : btCollisionWorld::ContactResultCallback {
  OverlapCallback(const btCollisionObject* q, std::vector<Collider*>& o, std::uint32_t mask, bool triggers)
      : query(q), out(o), layer_mask(mask), hit_triggers(triggers) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    if ((static_cast<std::uint32_t>(proxy->m_collisionFilterGroup) & layer_mask) == 0) return false;
    return hit_triggers || !BodyOf(proxy)->trigger;
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper* w1, int, int) override {
    if (cp.getDistance() > 0) return 0;
    const btCollisionObject* other =
        w0->getCollisionObject() == query ? w1->getCollisionObject() : w0->getCollisionObject();
    Collider* c = BodyOf(other)->collider;
    if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    return 0;
  }
  const btCollisionObject* query;
  std::vector<Collider*>& out;
  std::uint32_t layer_mask;
  bool hit_triggers;
};

// The segment a shape is the rounding of, in its own frame, and the radius
// that rounds it: a box lies inside the capsule around its longest axis whose
// radius is the half diagonal of its cross-section.
void LocalCore(const ShapeDims& dims, btVector3& half_segment, btScalar& radius) {
  half_segment.setZero();
  if (dims.shape == ColliderShape::Box) {
    const btVector3 h = ToBt(dims.half_extents);
    const int axis = h.maxAxis();
    half_segment[axis] = h[axis];
    const btScalar a = h[(axis + 1) % 3], b = h[(axis + 2) % 3];
    radius = std::sqrt(a * a + b * b);
    return;
  }
  radius = dims.radius;
  if (dims.shape == ColliderShape::Capsule) half_segment[dims.axis] = dims.half_height;
}

// Whether the segment [p, q] is within `reach` of the core of `other` (its
// segment or point, or its box).
bool CoreWithin(const btVector3& p, const btVector3& q, const Body& other, btScalar reach) {
  if (other.dims.shape == ColliderShape::Box)
    return SegmentBoxWithin(p, q, ToBt(other.dims.half_extents), other.object.getWorldTransform(), reach);
  btVector3 a, b;
  other.CoreSegment(a, b);
  return SegmentSegmentDistance2(p, q, a, b) <= reach * reach;
}

// Whether two shapes touch as Bullet's narrow phase sees them: spheres and
// capsules exactly, a box as the box of its half extents less its margin,
// rounded by the margin. Not for two boxes.
bool RoundedTouch(const Body& x, const Body& y) {
  const Body* round = &x;
  const Body* other = &y;
  if (round->dims.shape == ColliderShape::Box) std::swap(round, other);
  btVector3 p, q;
  round->CoreSegment(p, q);
  btScalar touch = round->dims.radius;
  if (const auto* box = std::get_if<btBoxShape>(&other->shape)) {
    touch += box->getMargin();
    return SegmentBoxWithin(p, q, box->getHalfExtentsWithoutMargin(), other->object.getWorldTransform(), touch);
  }
  btVector3 a, b;
  other->CoreSegment(a, b);
  touch += other->dims.radius;
  return SegmentSegmentDistance2(p, q, a, b) <= touch * touch;
}

}  // namespace

void WorldImpl::SampleSweep(Body& sweeper) {
  // Bullet's cast moves the shape along the path of btTransformUtil's
  // integration: origin on the straight line, rotation about a fixed axis,
  // turning at most about 1.05 times the step's angle per unit of the path
  // where its angle is capped. Between two samples of that path (at the middle
  // of equal intervals) no point of the shape's core is farther from where it
  // is at the interval's middle than the slack.
  // The largest slack a sample may leave: a few centimetres, as finer
  // samples cost more than the casts they spare (most casts a looser test lets
  // through come near enough to need the cast anyway).
  constexpr btScalar kSlack_m = 0.04f;
  constexpr int kMaxSamples = 32;
  SweepSamples& s = sweeper.samples;
  s.detection = detections;
  const btTransform& from = sweeper.sweep_from;
  btVector3 linear, angular;
  btTransformUtil::calculateVelocity(from, sweeper.object.getWorldTransform(), 1, linear, angular);
  btVector3 half;
  btScalar radius;
  LocalCore(sweeper.dims, half, radius);
  // A box's corners are its farthest points (SweepMayHit tests the box itself).
  const btScalar arm = sweeper.dims.shape == ColliderShape::Box ? BoundingRadius(sweeper.dims) : half.length();
  const btScalar travel = linear.length() + 1.1f * angular.length() * arm;
  const int n = std::clamp(static_cast<int>(std::ceil(travel / (2 * kSlack_m))), 1, kMaxSamples);
  s.slack_m = travel / (2 * n);
  s.poses.resize(n);
  for (int i = 0; i < n; ++i)
    btTransformUtil::integrateTransform(from, linear, angular, (i + btScalar(0.5)) / n, s.poses[i]);
}

bool WorldImpl::SweepMayHit(Body& sweeper, const Body& other) {
  // Bullet's hit is within a millimetre of its shapes. The sweeper lies inside
  // the capsule around its core (a box's long axis, rounded by the half
  // diagonal of its cross-section): farther than the slack and this pad from
  // every sample's capsule, it misses.
  constexpr btScalar kPad_m = 0.005f;
  if (sweeper.samples.detection != detections) SampleSweep(sweeper);
  const SweepSamples& s = sweeper.samples;
  btVector3 half;
  btScalar radius;
  LocalCore(sweeper.dims, half, radius);
  btScalar reach = radius + s.slack_m + kPad_m;
  if (other.dims.shape != ColliderShape::Box) reach += other.dims.radius;
  if (sweeper.dims.shape == ColliderShape::Box && other.dims.shape != ColliderShape::Box) {
    // A swept box against a rounded segment: Bullet's box (its corners rounded
    // by the margin) lies inside the box of its half extents, which is tested
    // itself wherever the capsule around it comes near.
    btVector3 p, q;
    other.CoreSegment(p, q);
    const btVector3 box_half = ToBt(sweeper.dims.half_extents);
    const btScalar box_reach = other.dims.radius + s.slack_m + kPad_m;
    for (const btTransform& t : s.poses) {
      const btVector3 axis = t.getBasis() * half;
      if (SegmentSegmentDistance2(t.getOrigin() - axis, t.getOrigin() + axis, p, q) > reach * reach) continue;
      if (SegmentBoxWithin(p, q, box_half, t, box_reach)) return true;
    }
    return false;
  }
  for (const btTransform& t : s.poses) {
    const btVector3 axis = t.getBasis() * half;
    if (CoreWithin(t.getOrigin() - axis, t.getOrigin() + axis, other, reach)) return true;
  }
  return false;
}

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
  if (!LayersMeet(p0, p1->m_collisionFilterGroup, p1->m_collisionFilterMask)) return false;
  const Body* a = BodyOf(p0);
  const Body* b = BodyOf(p1);
  if (a->ignore_own && b->ignore_own && a->root == b->root) return false;
  return a->record != b->record;
}

namespace {
// Bit for bit (a few wide compares rather than one a float).
bool SameBits(const Vec3& a, const Vec3& b) { return std::memcmp(&a, &b, sizeof(Vec3)) == 0; }
bool SameRotationScale(const Pose& a, const Pose& b) {
  static_assert(offsetof(Pose, scale) == offsetof(Pose, rotation) + sizeof(Quat));
  return std::memcmp(&a.rotation, &b.rotation, sizeof(Quat) + sizeof(Vec3)) == 0;
}
bool IsZero(Vec3 v) {  // +0 or -0 in every component
  return ((std::bit_cast<std::uint32_t>(v.x) | std::bit_cast<std::uint32_t>(v.y) | std::bit_cast<std::uint32_t>(v.z)) &
          0x7fffffffu) == 0;
}
bool HasNegativeZero(Vec3 v) {
  constexpr std::uint32_t kNegativeZero = 0x80000000u;
  return std::bit_cast<std::uint32_t>(v.x) == kNegativeZero || std::bit_cast<std::uint32_t>(v.y) == kNegativeZero ||
         std::bit_cast<std::uint32_t>(v.z) == kNegativeZero;
}
// Rotation and scale finite: then the offset of a zero centre (ShapeOffset) is
// made of products with a zero and their sums, a zero in every component.
bool FiniteTurn(const Pose& p) {
  const float sum = p.rotation.x + p.rotation.y + p.rotation.z + p.rotation.w + p.scale.x + p.scale.y + p.scale.z;
  return std::isfinite(sum);  // a NaN or an infinity in any term spoils the sum
}
// Whether field `next` lies right after the float `first` (the tail is read as one word).
template <class T>
bool Adjacent(const float& first, const T& next) {
  return reinterpret_cast<const char*>(&next) == reinterpret_cast<const char*>(&first) + sizeof(float);
}
// Where the size fields that the collider's Dims reads lie (see Body::size_head),
// for a collider of exactly one of the types known here whose tail fields lie
// side by side; none otherwise (the sync then asks Dims every step).
void FindSizeFields(Collider& c, Body& b) {
  const std::type_info& type = typeid(c);
  b.size_head = b.size_tail = nullptr;
  if (type == typeid(BoxCollider)) {
    const Vec3& size = static_cast<const BoxCollider&>(c).size;
    b.size_head = &size.x, b.size_tail = &size.y;
  } else if (type == typeid(SphereCollider)) {
    b.size_head = &static_cast<const SphereCollider&>(c).radius, b.size_tail = &b.no_tail;
  } else if (type == typeid(CapsuleCollider)) {
    const auto& capsule = static_cast<const CapsuleCollider&>(c);
    static_assert(sizeof(capsule.direction) == sizeof(float));
    if (Adjacent(capsule.height, capsule.direction))
      b.size_head = &capsule.radius, b.size_tail = &capsule.height;  // height, then direction
  } else if (type == typeid(CharacterMover)) {
    const auto& mover = static_cast<const CharacterMover&>(c);
    if (Adjacent(mover.height, mover.skin_width))
      b.size_head = &mover.radius, b.size_tail = &mover.height;  // height, then skin width
  }
}
}  // namespace

// The bits of the size fields (a known type only): the head's and the tail's two.
inline void WorldImpl::SizeFieldBits(const Body& b, std::uint32_t& head, std::uint64_t& tail) {
  std::memcpy(&head, b.size_head, sizeof head);
  std::memcpy(&tail, b.size_tail, sizeof tail);
}

// SizeFieldBits(b) equals the bits kept in dims_head and dims_tail.
inline bool WorldImpl::SameSizeFields(const Body& b) {
  std::uint32_t head;
  std::uint64_t tail;
  SizeFieldBits(b, head, tail);
  return ((head ^ b.dims_head) | (tail ^ b.dims_tail)) == 0;
}

// --- membership ------------------------------------------------------------------------

WorldImpl::WorldImpl() {
  std::fill(std::begin(layer_masks), std::end(layer_masks), kAllLayers);
  broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&pair_filter);
  dispatcher.setNearCallback(&WorldImpl::NearCallback);
  world.setForceUpdateAllAabbs(false);
  // Nearly every collider moves every step (animation): new pairs come from one
  // tree-against-tree pass per step rather than a tree query per moved box.
  broadphase.m_deferedcollide = true;
  query_object.setCollisionShape(&query_sphere);
}

WorldImpl::~WorldImpl() {
  // Colliders still in the world (the system goes before them): leave them out.
  for (Body* b : bodies) {
    Extract(*b);
    b->collider->world_ = nullptr;
    b->record = nullptr;
    b->index = -1;
  }
  bodies.clear();
}

int WorldImpl::CheckedLayer(Body& b) {
  int layer = b.collider->layer;
  if (layer >= 0 && layer < kLayerCount) return layer;
  if (!b.warned) {
    b.warned = true;
    Log::Error("collider on \"{}\": layer {} is not 0..{}; using 0", b.owner->Name(), layer, kLayerCount - 1);
  }
  return 0;
}

// The body joins the broadphase at its first sync (SyncPending or the next
// step), when the fields set after AddComponent are in.
void WorldImpl::Add(Collider& c) {
  if (c.world_) return;
  if (!c.body_) c.body_ = std::make_unique<Body>();
  Body& b = *c.body_;
  b.collider = &c;
  b.owner = c.Owner();
  b.mover = dynamic_cast<CharacterMover*>(&c) != nullptr;
  FindSizeFields(c, b);
  b.dims_known = false;
  b.layer_known = false;
  auto [it, fresh] = records.try_emplace(b.owner);
  if (fresh) {
    it->second.serial = next_object_serial;
    next_object_serial = next_object_serial == kSerialLimit ? 1 : next_object_serial + 1;
  }
  ++it->second.colliders;
  b.record = &it->second;
  b.serial = next_body_serial++;
  b.object.setUserPointer(&b);
  b.object.setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
  b.object.setActivationState(DISABLE_DEACTIVATION);
  b.inserted = false;
  b.placed = false;
  b.has_sweep_from = false;
  b.sweeping = false;
  b.penetrated = true;
  b.root_stamp = 0;
  b.index = static_cast<int>(bodies.size());
  bodies.push_back(&b);
  pending.push_back(&b);
  c.world_ = system;
}

void WorldImpl::Remove(Collider& c) {
  if (!c.world_ || !c.body_) return;
  Body& b = *c.body_;
  Extract(b);
  b.placed = false;
  regroup = true;
  Body* last = bodies.back();
  bodies[b.index] = last;
  last->index = b.index;
  bodies.pop_back();
  b.index = -1;
  std::erase(pending, &b);
  if (--b.record->colliders == 0) records.erase(b.owner);
  b.record = nullptr;
  b.has_sweep_from = false;
  c.world_ = nullptr;
  if (auto* mover = dynamic_cast<CharacterMover*>(&c)) mover->grounded_ = false;
}

void WorldImpl::Insert(Body& b) {
  regroup = true;
  b.placed = true;
  b.proxy_id = next_proxy_id++;
  if (b.trigger) {
    SetBroadphaseBox(b);
  } else {
    EnterBullet(b);
  }
}

void WorldImpl::EnterBullet(Body& b) {
  world.addCollisionObject(&b.object, static_cast<int>(LayerBit(b.layer)), static_cast<int>(MaskOf(b.layer)));
  b.inserted = true;
  SetBroadphaseBox(b);
}

void WorldImpl::Extract(Body& b) {
  if (!b.inserted) return;
  world.removeCollisionObject(&b.object);
  b.inserted = false;
}

// --- the step ----------------------------------------------------------------------------

// The step's loop has SyncBody in place: its registers are saved once a
// step, not once a collider.
[[gnu::always_inline]] inline bool WorldImpl::SyncBodyInPlace(Body& b) {
  Collider& c = *b.collider;
  const Pose& pose = WorldPose(*b.owner);
  if (!std::isfinite(pose.position.x + pose.position.y + pose.position.z)) {
    if (!b.warned) {
      b.warned = true;
      Log::Error("collider on \"{}\": its object's position is not finite; collider left where it was",
                 b.owner->Name());
    }
    return false;
  }
  const bool same_dims = b.dims_known && SameBits(pose.scale, b.dims_scale) && SameSizeFields(b);
  if (!same_dims) {
    b.made_dims = c.Dims(pose.scale);
    b.dims_known = b.size_head != nullptr;
    if (b.dims_known) SizeFieldBits(b, b.dims_head, b.dims_tail);
    b.dims_scale = pose.scale;
  }
  const ShapeDims& dims = b.made_dims;
  if (!b.layer_known || c.layer != b.layer_field) {
    b.layer_field = c.layer;
    b.layer_known = true;
    b.layer_checked = CheckedLayer(b);
  }
  const int layer = b.layer_checked;
  // The same pose and centre make the same transform: the one it has. The
  // same rotation, scale and centre elsewhere: the same basis and offset.
  const bool same_turn = b.made_known && SameRotationScale(pose, b.made_from) && SameBits(c.center, b.made_center);
  const bool same_pose = same_turn && !b.placed_elsewhere && SameBits(pose.position, b.made_from.position);
  btTransform& now = b.object.getWorldTransform();
  btVector3 origin;  // made anew: read only when !same_pose
  if (!same_pose) {
    if (!same_turn) {
      if (dims.upright) {
        b.made_basis.setIdentity();  // the bits setRotation makes of the identity
      } else {
        b.made_basis.setRotation(ShapeRotation(pose, false));
      }
      b.made_from.rotation = pose.rotation;
      b.made_from.scale = pose.scale;
      b.made_center = c.center;
      b.made_known = true;
      b.turn_unit = c.sweep && UnitTurn(pose.rotation);
      b.zero_offset = IsZero(c.center) && FiniteTurn(pose);
      b.offset_known = false;
    }
    b.made_from.position = pose.position;
    b.placed_elsewhere = false;
    if (b.zero_offset && !HasNegativeZero(pose.position)) {
      origin = ToBt(pose.position);  // plus a zero
    } else {
      if (!b.offset_known) {
        b.made_offset = ShapeOffsetLanes(b.made_from, b.made_center);
        b.offset_known = true;
      }
      origin = ToBt(pose.position + b.made_offset);
    }
  }
  // Whether the transform made (made_basis, origin) is not the one it has.
  const bool new_transform = !same_pose && !(b.made_basis == now.getBasis() && origin == now.getOrigin());
  b.rotation_known = false;
  const bool sweeper = !b.mover && c.sweep;
  const bool trigger = !b.mover && c.is_trigger;
  const bool was_sweeping = b.sweeping;
  b.sweeping = false;
  if (b.root_stamp != shape_changes) {
    const Object* root = b.owner;
    while (root->Parent()) root = root->Parent();
    b.root_now = root;
    b.root_stamp = shape_changes;
  }
  const Object* root = b.root_now;
  const bool ignore_own = c.ignore_own_hierarchy;
  if (!b.placed) {
    b.BuildShape(dims);
    b.trigger = trigger;
    b.layer = layer;
    b.root = root;
    b.ignore_own = ignore_own;
    if (!same_pose) b.object.setWorldTransform(btTransform(b.made_basis, origin));
    Insert(b);
    MarkMoved(b);
  } else {
    bool changed = false;
    // Dims that gave the same as at the last sync were compared then.
    if (!same_dims && !(dims == b.dims)) {
      b.BuildShape(dims);
      // Collision algorithms of the old shape go; the pairs stay.
      if (b.inserted)
        broadphase.getOverlappingPairCache()->cleanProxyFromPairs(b.object.getBroadphaseHandle(), &dispatcher);
      changed = true;
    }
    if (layer != b.layer || root != b.root || ignore_own != b.ignore_own) {
      Extract(b);  // the pair filter decides again
      b.trigger = trigger;
      b.layer = layer;
      b.root = root;
      b.ignore_own = ignore_own;
      Insert(b);
      changed = true;
    } else if (trigger != b.trigger) {
      // Into or out of Bullet's world, keeping its place in the pair order.
      b.trigger = trigger;
      if (trigger) {
        Extract(b);
      } else {
        EnterBullet(b);
      }
    }
    if (new_transform) {
      b.object.setWorldTransform(btTransform(b.made_basis, origin));
      // A sphere's extent is its radius, whatever the basis (BuildShape
      // forgets it with the shape).
      if (b.dims.shape != ColliderShape::Sphere) b.extent_known = false;
      changed = true;
    }
    if (changed && sweeper && b.has_sweep_from) {
      // How far any point of the shape moved, at most; below its thinnest half-size
      // the shapes at the two poses overlap along the way and the discrete test covers it.
      // (The turn angle 2 asin(s), s = sin of the half angle, is at most pi s.) Moved
      // that far, the turn only adds: no need to read the rotations back.
      float linear = ((same_pose ? now.getOrigin() : origin) - b.sweep_from.getOrigin()).length();
      if (linear >= ThinnestHalf(b.dims)) {
        b.sweeping = true;
      } else if (const int clearly = b.from_turn_unit && b.turn_unit
                                         ? TurnSweepsClearly(b.sweep_from_turn, b.made_from.rotation, linear, b.dims)
                                         : 0;
                 clearly != 0) {
        b.sweeping = clearly > 0;
      } else {
        (same_pose ? now.getBasis() : b.made_basis).getRotation(b.rotation_now);
        b.rotation_known = true;
        if (!b.from_rotation_known) {
          b.sweep_from_rotation = b.sweep_from.getRotation();
          b.from_rotation_known = true;
        }
        b.sweeping = TurnSweeps(b.sweep_from_rotation.dot(b.rotation_now), linear, b.dims);
      }
    }
    if (changed || was_sweeping) SetBroadphaseBox(b);
    if (changed) MarkMoved(b);
  }
  if (sweeper) {
    sweepers.push_back(&b);
  } else {
    b.has_sweep_from = false;
  }
  return true;
}


void WorldImpl::SyncPending() {
  shape_changes = Object::ShapeChanges();
  for (Body* b : pending) SyncBody(*b);
  pending.clear();
  sweepers.clear();  // sweeps belong to steps
}

bool WorldImpl::SyncBody(Body& b) { return SyncBodyInPlace(b); }

void WorldImpl::Sync() {
  pending.clear();
  sweepers.clear();
  shape_changes = Object::ShapeChanges();
  for (Body* b : bodies) SyncBodyInPlace(*b);
}

void WorldImpl::SetBroadphaseBox(Body& b) {
  const btTransform& t = b.object.getWorldTransform();
  if (!b.extent_known) {
    b.extent = ShapeExtent(b.dims, t.getBasis());
    b.extent_known = true;
  }
  // BoundsAround in lanes (each lane the scalar's operation; the fourth kept zero).
  const Lanes origin = BtLanes(t.getOrigin()), extent = BtLanes(b.extent);
  Lanes lo = origin - extent, hi = origin + extent;
  if (b.sweeping) {
    const Bounds from = ShapeBounds(b.dims, b.sweep_from);
    const Lanes from_lo = LanesOf(from.min), from_hi = LanesOf(from.max);
    lo = from_lo < lo ? from_lo : lo;  // std::min's pick, lane by lane
    hi = hi < from_hi ? from_hi : hi;  // std::max's
  }
  const LaneMask xyz{-1, -1, -1, 0};
  lo = reinterpret_cast<Lanes>(reinterpret_cast<LaneMask>(lo) & xyz);
  hi = reinterpret_cast<Lanes>(reinterpret_cast<LaneMask>(hi) & xyz);
  std::memcpy(b.box_lo.m_floats, &lo, sizeof lo);
  std::memcpy(b.box_hi.m_floats, &hi, sizeof hi);
  if (!b.inserted) return;
  // Also marks the box as moving, so that the broadphase does not move it to
  // its tree of resting boxes and back (which allocates) while it keeps moving.
  broadphase.setAabb(b.object.getBroadphaseHandle(), b.box_lo, b.box_hi, &dispatcher);
}

bool WorldImpl::SweptHit(Body& sweeper, Body& other) {
  // Every point of the swept shape stays within its bounding radius of its
  // centre, which moves along a straight line: a capsule around that segment.
  const btVector3& a = sweeper.sweep_from.getOrigin();
  const btVector3 ab = sweeper.object.getWorldTransform().getOrigin() - a;
  const btVector3& c = other.object.getWorldTransform().getOrigin();
  const btScalar len2 = ab.length2();
  const btScalar t = len2 > 0 ? std::clamp((c - a).dot(ab) / len2, btScalar(0), btScalar(1)) : btScalar(0);
  const btScalar reach = BoundingRadius(sweeper.dims) + BoundingRadius(other.dims);
  if ((a + ab * t - c).length2() > reach * reach) return false;
  if (sweeper.dims.shape == ColliderShape::Sphere) {
    // A swept sphere is exactly a capsule around its centre's path.
    const btVector3 b = a + ab;
    const btScalar r = sweeper.dims.radius;
    if (other.dims.shape == ColliderShape::Box)
      return SegmentBoxWithin(a, b, ToBt(other.dims.half_extents), other.object.getWorldTransform(), r);
    btVector3 p, q;
    other.CoreSegment(p, q);
    const btScalar touch = r + other.dims.radius;
    return SegmentSegmentDistance2(a, b, p, q) <= touch * touch;
  }
  if (!SweepMayHit(sweeper, other)) return false;
  AnyHit cb;
  btCollisionWorld::objectQuerySingle(sweeper.Shape(), sweeper.sweep_from, sweeper.object.getWorldTransform(),
                                      &other.object, other.object.getCollisionShape(), other.object.getWorldTransform(),
                                      cb, 0);
  return cb.hit;
}

ContactReceiver* ReceiverTypes::Receiver(Component& c) {
  const std::type_info* type = &typeid(c);
  std::ptrdiff_t offset = kNone;
  bool known = false;
  // The same type_info object first (one compare each), then by name (a type
  // whose type_info another module holds; its offset is the same).
  for (const auto& [t, o] : types_) {
    if (t == type) {
      offset = o;
      known = true;
      break;
    }
  }
  for (std::size_t i = 0; !known && i < types_.size(); ++i) {
    if (*types_[i].first == *type) {
      offset = types_[i].second;
      known = true;
    }
  }
  if (!known) {
    auto* receiver = dynamic_cast<ContactReceiver*>(&c);
    if (receiver) offset = reinterpret_cast<char*>(receiver) - reinterpret_cast<char*>(&c);
    types_.emplace_back(type, offset);
  }
  if (offset == kNone) return nullptr;
  return reinterpret_cast<ContactReceiver*>(reinterpret_cast<char*>(&c) + offset);
}

std::uint64_t WorldImpl::PairKey(const Body* a, const Body* b, bool trigger) {
  return (static_cast<std::uint64_t>(a->record->serial) << 32) | (static_cast<std::uint64_t>(b->record->serial) << 1) |
         (trigger ? 1u : 0u);
}

void WorldImpl::AddTouch(Body* x, Body* y) {
  if (x->record == y->record) return;
  if (x->record->serial > y->record->serial) std::swap(x, y);
  std::uint64_t tie = (static_cast<std::uint64_t>(x->serial) << 32) | y->serial;
  touches.push_back({PairKey(x, y, x->trigger || y->trigger), tie, x, y});
}

void WorldImpl::NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
  WorldImpl& w = *static_cast<Dispatcher&>(dispatcher).World();
  auto* o0 = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
  auto* o1 = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
  // In the order they were placed (Bullet's own order, unless one was a trigger for a while).
  if (BodyOf(o0)->proxy_id > BodyOf(o1)->proxy_id) std::swap(o0, o1);
  Body* b0 = BodyOf(o0);
  Body* b1 = BodyOf(o1);
  // The broadphase keeps pairs of fattened boxes; the exact boxes and the
  // bounding spheres (after a move) rule out most of them cheaply.
  const bool moved = w.Moved(*b0) || w.Moved(*b1);
  if (!TestAabbAgainstAabb2(b0->box_lo, b0->box_hi, b1->box_lo, b1->box_hi)) {
    if (pair.m_algorithm && moved) ClearManifolds(pair.m_algorithm, w.manifolds);
    return;
  }
  if (moved || !pair.m_algorithm) {
    const btVector3& c0 = o0->getWorldTransform().getOrigin();
    const btVector3& c1 = o1->getWorldTransform().getOrigin();
    const btScalar reach = BoundingRadius(b0->dims) + BoundingRadius(b1->dims);
    // Clearly apart (the exact distance of the primitives, when not two boxes):
    // no contact, and no need for Bullet's general narrow phase.
    btScalar gap;
    btVector3 dir, on1;
    if ((c0 - c1).length2() > reach * reach || (ShapeDistance(*b0, *b1, gap, dir, on1) && gap > kApart_m)) {
      if (pair.m_algorithm) ClearManifolds(pair.m_algorithm, w.manifolds);
      if ((b0->sweeping && w.SweptHit(*b0, *b1)) || (b1->sweeping && w.SweptHit(*b1, *b0))) w.AddTouch(b0, b1);
      return;
    }
    btCollisionObjectWrapper w0(nullptr, o0->getCollisionShape(), o0, o0->getWorldTransform(), -1, -1);
    btCollisionObjectWrapper w1(nullptr, o1->getCollisionShape(), o1, o1->getWorldTransform(), -1, -1);
    if (!pair.m_algorithm) pair.m_algorithm = dispatcher.findAlgorithm(&w0, &w1, nullptr, BT_CONTACT_POINT_ALGORITHMS);
    if (!pair.m_algorithm) return;
    // Only this step's points count: no stale points kept from earlier poses.
    ClearManifolds(pair.m_algorithm, w.manifolds);
    btManifoldResult result(&w0, &w1);
    pair.m_algorithm->processCollision(&w0, &w1, info, &result);
  }
  // A pair of unmoved colliders keeps its points of the step that last computed them.
  btScalar distance = MinDistance(pair.m_algorithm, w.manifolds);
  if (distance <= 0) {
    w.AddTouch(b0, b1);
    if (distance < 0) {
      if (b0->mover && !b1->trigger) b0->penetrated = true;
      if (b1->mover && !b0->trigger) b1->penetrated = true;
    }
    return;
  }
  // No contact now; a swept collider may have passed the other on its way here.
  if ((b0->sweeping && w.SweptHit(*b0, *b1)) || (b1->sweeping && w.SweptHit(*b1, *b0))) w.AddTouch(b0, b1);
}

btScalar WorldImpl::NarrowDistance(Body& b0, Body& b1) {
  const btCollisionObject* o0 = &b0.object;
  const btCollisionObject* o1 = &b1.object;
  btCollisionObjectWrapper w0(nullptr, o0->getCollisionShape(), o0, o0->getWorldTransform(), -1, -1);
  btCollisionObjectWrapper w1(nullptr, o1->getCollisionShape(), o1, o1->getWorldTransform(), -1, -1);
  btCollisionAlgorithm* algorithm = dispatcher.findAlgorithm(&w0, &w1, nullptr, BT_CONTACT_POINT_ALGORITHMS);
  if (!algorithm) return BT_LARGE_FLOAT;
  btManifoldResult result(&w0, &w1);
  algorithm->processCollision(&w0, &w1, world.getDispatchInfo(), &result);
  const btScalar distance = MinDistance(algorithm, manifolds);
  algorithm->~btCollisionAlgorithm();
  dispatcher.freeCollisionAlgorithm(algorithm);
  return distance;
}

// The near callback's decision for a pair that involves a trigger, from the
// poses alone. b0 was placed first; the boxes overlap and the pair may meet.
void WorldImpl::TriggerPair(Body* b0, Body* b1) {
  const btVector3& c0 = b0->object.getWorldTransform().getOrigin();
  const btVector3& c1 = b1->object.getWorldTransform().getOrigin();
  const btScalar reach = BoundingRadius(b0->dims) + BoundingRadius(b1->dims);
  bool touching = false;
  if ((c0 - c1).length2() <= reach * reach) {
    if (b0->dims.shape == ColliderShape::Box && b1->dims.shape == ColliderShape::Box) {
      // Bullet's box test finds no contact for boxes clearly apart, and one
      // for boxes that clearly overlap.
      const BoxContact settled = BoxesMeet(ToBt(b0->dims.half_extents), b0->object.getWorldTransform(),
                                           ToBt(b1->dims.half_extents), b1->object.getWorldTransform(), kApart_m);
      touching = settled == BoxContact::kUnsure ? NarrowDistance(*b0, *b1) <= 0 : settled == BoxContact::kMeet;
    } else {
      touching = RoundedTouch(*b0, *b1);
    }
  }
  if (touching || (b0->sweeping && SweptHit(*b0, *b1)) || (b1->sweeping && SweptHit(*b1, *b0))) AddTouch(b0, b1);
}

void WorldImpl::DetectTriggers() {
  bool same = !regroup && pair_sweep.Grouped() && pair_sweep.Size() == scratch_bodies.size();
  // A solid left out that became a trigger may meet what was left out with it.
  for (std::size_t i = 0; same && i < left_out.size(); ++i) same = !left_out[i]->trigger;
  if (same) {
    // The same bodies as at the last detection, in the same order, with the
    // same layers, objects and roots (any change to those regroups): only
    // their boxes and kinds move (the items point at them).
    pair_sweep.Refresh();
  } else {
    FillPairSweep();
    pair_sweep.GroupItems();
  }
  pair_sweep.Pairs(sweep_pairs);
  regroup = false;
  for (const auto& [i, j] : sweep_pairs) {
    Body* x = scratch_bodies[i];
    Body* y = scratch_bodies[j];
    if (x->proxy_id > y->proxy_id) std::swap(x, y);
    TriggerPair(x, y);
  }
}

void WorldImpl::FillPairSweep() {
  pair_sweep.Clear();
  scratch_bodies.clear();
  left_out.clear();
  // A solid whose layer meets no trigger's is in no pair while it stays solid.
  std::uint32_t trigger_bits = 0, trigger_masks = 0;
  for (const Body* b : bodies) {
    if (b->placed && b->trigger) trigger_bits |= LayerBit(b->layer), trigger_masks |= MaskOf(b->layer);
  }
  for (Body* b : bodies) {
    if (!b->placed) continue;
    if (!b->trigger && ((LayerBit(b->layer) & trigger_masks) == 0 || (MaskOf(b->layer) & trigger_bits) == 0)) {
      left_out.push_back(b);
      continue;
    }
    PairSweep::Item item;
    item.lo = &b->box_lo;
    item.hi = &b->box_hi;
    item.marked = &b->trigger;
    item.bit = LayerBit(b->layer);
    item.mask = MaskOf(b->layer);
    item.object = b->record;
    item.root = b->root;
    item.ignore_own = b->ignore_own;
    pair_sweep.Add(item);
    scratch_bodies.push_back(b);
  }
}

void WorldImpl::Detect() {
  touches.clear();
  if (++detections == 0) detections = 1;  // 0: never sampled
  broadphase.calculateOverlappingPairs(&dispatcher);
  dispatcher.dispatchAllCollisionPairs(broadphase.getOverlappingPairCache(), world.getDispatchInfo(), &dispatcher);
  DetectTriggers();
  std::sort(touches.begin(), touches.end(),
            [](const Touch& x, const Touch& y) { return x.key != y.key ? x.key < y.key : x.tie < y.tie; });
  for (Body* b : sweepers) {
    b->sweep_from = b->object.getWorldTransform();
    b->sweep_from_turn = b->made_from.rotation;
    b->from_turn_unit = b->turn_unit;
    b->sweep_from_rotation = b->rotation_now;
    b->from_rotation_known = b->rotation_known;
    b->has_sweep_from = true;
  }
  sweepers.clear();
}

void WorldImpl::CollectEntries() {
  current.clear();
  deliveries.clear();
  std::size_t j = 0;
  for (std::size_t i = 0; i < touches.size();) {
    const Touch& t = touches[i];  // the lowest tie speaks for the pair
    std::uint64_t key = t.key;
    current.push_back(key);
    while (j < previous.size() && previous[j] < key) ++j;
    if (j == previous.size() || previous[j] != key)
      deliveries.push_back({t.a->collider, t.b->collider, (key & 1) != 0});
    while (i < touches.size() && touches[i].key == key) ++i;
  }
  previous.swap(current);
  touches.clear();
}

void WorldImpl::Deliver() {
  for (std::size_t i = 0; i < deliveries.size(); ++i) {
    const Delivery& d = deliveries[i];
    DeliverTo(d.a, d.b, d.trigger);
    DeliverTo(d.b, d.a, d.trigger);
  }
  deliveries.clear();
}

void WorldImpl::DeliverTo(const Ref<Collider>& self, const Ref<Collider>& other, bool trigger) {
  Collider* s = self.Get();
  if (!s) return;
  Object* owner = s->Owner();
  const auto& components = owner->Components();
  const std::size_t n = components.size();  // components added by a callback wait for the next entry
  for (std::size_t i = 0; i < n; ++i) {
    // Every call may have destroyed or disabled either side.
    Collider* me = self.Get();
    Collider* them = other.Get();
    if (!me || !them || !me->IsActiveAndEnabled() || !them->IsActiveAndEnabled()) return;
    Component* c = components[i].get();
    if (!c->IsActiveAndEnabled()) continue;
    ContactReceiver* receiver = receiver_types.Receiver(*c);
    if (!receiver) continue;
    if (trigger) {
      receiver->OnTriggerEntered(*them);
    } else {
      receiver->OnCollisionEntered(*them);
    }
  }
}

}  // namespace detail

// --- PhysicsWorld ----------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<detail::WorldImpl>()) { impl_->system = this; }
PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld& PhysicsWorld::Of(Engine& engine) {
  if (PhysicsWorld* w = engine.GetSystem<PhysicsWorld>()) return *w;
  return *engine.AddSystem(std::make_unique<PhysicsWorld>());
}

void PhysicsWorld::PhysicsStep(float step_s) {
  (void)step_s;  // colliders follow their objects; nothing integrates over time
  impl_->Sync();
  impl_->Detect();
  impl_->CollectEntries();
  impl_->Deliver();
}

std::size_t PhysicsWorld::ColliderCount() const { return impl_->bodies.size(); }

void PhysicsWorld::SetLayersCollide(int layer_a, int layer_b, bool collide) {
  if (!LayerBit(layer_a) || !LayerBit(layer_b)) {
    Log::Error("SetLayersCollide: layers {} and {} are not both 0..{}", layer_a, layer_b, kLayerCount - 1);
    return;
  }
  std::uint32_t* masks = impl_->layer_masks;
  std::uint32_t before_a = masks[layer_a], before_b = masks[layer_b];
  if (collide) {
    masks[layer_a] |= LayerBit(layer_b);
    masks[layer_b] |= LayerBit(layer_a);
  } else {
    masks[layer_a] &= ~LayerBit(layer_b);
    masks[layer_b] &= ~LayerBit(layer_a);
  }
  if (masks[layer_a] == before_a && masks[layer_b] == before_b) return;
  // Broadphase pairs were filtered with the old masks: re-insert everything.
  for (detail::Body* b : impl_->bodies) {
    if (!b->placed) continue;
    impl_->Extract(*b);
    impl_->Insert(*b);
    impl_->MarkMoved(*b);
  }
}

bool PhysicsWorld::LayersCollide(int layer_a, int layer_b) const {
  if (!LayerBit(layer_a) || !LayerBit(layer_b)) return false;
  return (impl_->layer_masks[layer_a] & LayerBit(layer_b)) != 0;
}

bool PhysicsWorld::Raycast(Vec3 origin, Vec3 direction, float max_distance_m, RaycastHit& hit, std::uint32_t layer_mask,
                           bool hit_triggers) {
  hit = {};
  Vec3 dir = direction.Normalized();
  if (!(max_distance_m > 0) || dir.LengthSquared() == 0 || !std::isfinite(max_distance_m)) return false;
  btVector3 from = detail::ToBt(origin);
  btVector3 to = detail::ToBt(origin + dir * max_distance_m);
  impl_->SyncPending();
  detail::RayCallback cb(from, to, layer_mask, hit_triggers);
  impl_->world.rayTest(from, to, cb);
  if (hit_triggers) {
    // Triggers are out of Bullet's world: each one whose box the ray's box meets, alone.
    btVector3 lo = from, hi = from;
    lo.setMin(to);
    hi.setMax(to);
    btTransform from_t(btQuaternion::getIdentity(), from), to_t(btQuaternion::getIdentity(), to);
    for (detail::Body* b : impl_->bodies) {
      if (!b->trigger || !b->placed || (LayerBit(b->layer) & layer_mask) == 0) continue;
      if (!TestAabbAgainstAabb2(lo, hi, b->box_lo, b->box_hi)) continue;
      btCollisionWorld::rayTestSingle(from_t, to_t, &b->object, b->object.getCollisionShape(),
                                      b->object.getWorldTransform(), cb);
    }
  }
  if (!cb.hasHit()) return false;
  hit.collider = detail::BodyOf(cb.m_collisionObject)->collider;
  hit.point = detail::ToEng(cb.m_hitPointWorld);
  hit.normal = detail::ToEng(cb.m_hitNormalWorld).Normalized();
  hit.distance_m = cb.m_closestHitFraction * max_distance_m;
  return true;
}

void PhysicsWorld::OverlapSphere(Vec3 center, float radius_m, std::vector<Collider*>& out, std::uint32_t layer_mask,
                                 bool hit_triggers) {
  out.clear();
  if (!(radius_m > 0) || !std::isfinite(radius_m)) return;
  impl_->SyncPending();
  impl_->query_sphere.setUnscaledRadius(radius_m);
  btTransform t;
  t.setIdentity();
  t.setOrigin(detail::ToBt(center));
  impl_->query_object.setWorldTransform(t);
  detail::OverlapCallback cb(&impl_->query_object, out, layer_mask, hit_triggers);
  impl_->world.contactTest(&impl_->query_object, cb);
  if (!hit_triggers) return;
  // Triggers are out of Bullet's world: the exact distance to each one near.
  const btVector3 c = detail::ToBt(center);
  const btVector3 reach(radius_m, radius_m, radius_m);
  for (detail::Body* b : impl_->bodies) {
    if (!b->trigger || !b->placed || (LayerBit(b->layer) & layer_mask) == 0) continue;
    if (!TestAabbAgainstAabb2(c - reach, c + reach, b->box_lo, b->box_hi)) continue;
    btScalar touch = radius_m;
    btScalar d2;
    if (b->dims.shape == ColliderShape::Box) {
      d2 = detail::SegmentBoxDistance2(c, c, detail::ToBt(b->dims.half_extents), b->object.getWorldTransform());
    } else {
      btVector3 p, q;
      b->CoreSegment(p, q);
      d2 = detail::SegmentSegmentDistance2(c, c, p, q);
      touch += b->dims.radius;
    }
    if (d2 <= touch * touch) out.push_back(b->collider);
  }
}

}  // namespace eng
