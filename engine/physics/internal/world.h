#pragma once
// The physics world's insides: one body per enabled collider. Solid colliders
// and movers are in a btCollisionWorld on a btDbvtBroadphase, whose near
// callback runs the narrow phase (and the sweeps) of each broadphase pair.
// Triggers stay out of Bullet's world: the pairs that involve one come from a
// sweep of our own (pair_sweep.h) and are tested in closed form, Bullet's narrow
// phase and convex cast kept for what has no closed form here (box against box
// or capsule, swept boxes and capsules, each after a tight rejection).
// Then the entry bookkeeping. Engine-internal.
#include <LinearMath/btTransformUtil.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <typeinfo>
#include <utility>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/core/lanes.h"
#include "engine/physics/internal/geometry.h"
#include "engine/physics/internal/pair_sweep.h"
#include "engine/physics/physics.h"

namespace eng::detail {

// World pose of an object: position, rotation and lossy scale, as the
// object caches it (engine/core/object.h).
using Pose = Object::WorldPose;
inline btVector3 ToBt(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 ToEng(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

// The object's cached world pose: composed once after a change, however many
// colliders and steps read it. (These few run for every collider every step:
// inline.)
inline const Pose& WorldPose(const Object& object) { return object.World(); }

// The world transform of a collider's shape on an object at `pose`: its
// basis from the rotation (identity when upright), its origin the position
// plus ShapeOffset (which, like the basis, a position change leaves alone).
inline Vec3 ShapeOffset(const Pose& pose, Vec3 center) { return pose.rotation * Scale(pose.scale, center); }
// ShapeOffset in lanes, the same bits (the sync's).
inline Vec3 ShapeOffsetLanes(const Pose& pose, Vec3 center) {
  const Lanes o = RotateLanes(LanesOf(pose.rotation), LanesOf(pose.scale) * LanesOf(center));
  return {o[0], o[1], o[2]};
}
inline btQuaternion ShapeRotation(const Pose& pose, bool upright) {
  return upright ? btQuaternion::getIdentity()
                 : btQuaternion(pose.rotation.x, pose.rotation.y, pose.rotation.z, pose.rotation.w);
}
inline btTransform ShapeTransform(const Pose& pose, Vec3 center, bool upright) {
  Vec3 origin = pose.position + ShapeOffset(pose, center);
  return btTransform(ShapeRotation(pose, upright), ToBt(origin));
}

// Half the size of the axis-aligned box around a shape turned by `basis`
// (exact, no margins): the box is its centre plus and minus this.
// (Each row of the box's the dot product of the row's absolute values with
// the half extents, in dot's order, without making the absolute matrix.)
[[gnu::always_inline]] inline btVector3 ShapeExtent(const ShapeDims& dims, const btMatrix3x3& r) {
  switch (dims.shape) {
    case ColliderShape::Box: {
      const Vec3 h = dims.half_extents;
      const auto row = [&](int i) {
        return std::fabs(r[i].x()) * h.x + std::fabs(r[i].y()) * h.y + std::fabs(r[i].z()) * h.z;
      };
      return btVector3(row(0), row(1), row(2));
    }
    case ColliderShape::Sphere:
      break;
    case ColliderShape::Capsule: {
      btVector3 axis = r.getColumn(dims.axis) * dims.half_height;
      return btVector3(std::fabs(axis.x()), std::fabs(axis.y()), std::fabs(axis.z())) +
             btVector3(dims.radius, dims.radius, dims.radius);
    }
  }
  return btVector3(dims.radius, dims.radius, dims.radius);
}
inline Bounds BoundsAround(const btVector3& origin, const btVector3& extent) {
  Vec3 c = ToEng(origin);
  Vec3 e = ToEng(extent);
  return {c - e, c + e};
}
// Axis-aligned bounds of a shape at `t` (exact, no margins).
inline Bounds ShapeBounds(const ShapeDims& dims, const btTransform& t) {
  return BoundsAround(t.getOrigin(), ShapeExtent(dims, t.getBasis()));
}

// Half the thinnest dimension and the radius of the bounding sphere about the centre.
inline float ThinnestHalf(const ShapeDims& dims) {
  if (dims.shape == ColliderShape::Box)
    return std::min(dims.half_extents.x, std::min(dims.half_extents.y, dims.half_extents.z));
  return dims.radius;
}
inline float BoundingRadius(const ShapeDims& dims) {
  switch (dims.shape) {
    case ColliderShape::Box:
      return dims.half_extents.Length();
    case ColliderShape::Sphere:
      return dims.radius;
    case ColliderShape::Capsule:
      return dims.radius + dims.half_height;
  }
  return 0;
}

// Whether a sweeper that moved `linear` metres (less than its thinnest
// half-size) and turned sweeps: `dot` is that of the rotations read back from
// its two transforms' bases. How far any point of it moved is at most linear
// plus the turn angle 2 asin(s) (s the sine of the half angle: at most pi s)
// times its bounding radius.
inline bool TurnSweeps(float dot, float linear, const ShapeDims& dims) {
  float angle = kPi * std::sqrt(std::max(0.0f, 1.0f - dot * dot));
  return linear + angle * BoundingRadius(dims) >= ThinnestHalf(dims);
}
// A rotation of unit length within 1e-5 (TurnSweepsClearly's condition).
inline bool UnitTurn(const Quat& q) {
  return std::fabs(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w - 1) <= 1e-5f;
}
// TurnSweeps from the rotations `from` and `to` (both UnitTurn) that the two
// bases were made from (btMatrix3x3::setRotation), without reading them back:
// 1 when it sweeps, -1 when not, 0 when too near to tell. Read back, the
// rotations' dot product is within 3e-5 of theirs (up to the sign), which
// moves the angle by less than 0.025: a turn clear of the threshold by 0.05
// decides.
inline int TurnSweepsClearly(const Quat& from, const Quat& to, float linear, const ShapeDims& dims) {
  constexpr float kMargin = 0.05f;
  const float dot = Dot(from, to);
  const float angle = kPi * std::sqrt(std::max(0.0f, 1.0f - dot * dot));
  const float radius = BoundingRadius(dims), thinnest = ThinnestHalf(dims);
  if (linear + (angle + kMargin) * radius < thinnest) return -1;
  if (linear + std::max(0.0f, angle - kMargin) * radius >= thinnest) return 1;
  return 0;
}

// The objects that have colliders in the world, each with a serial that is
// never reused, so entry keys never alias across a destroyed object and a new
// one at the same address.
struct ObjectRecord {
  std::uint32_t serial = 0;
  int colliders = 0;
};

// What a mover's last Move went by, and where it ended: a Move from the
// same place by the same displacement among the same blockers at the same
// poses (a walker jammed against another) ends there again without a sweep.
// Kept only for a Move that looked at nothing but its candidates.
struct MoveMemo {
  struct Blocker {
    const void* body;  // compared, never followed
    std::uint32_t serial;
    btTransform pose;
    btVector3 box_lo, box_hi;
    ShapeDims dims;
  };
  bool valid = false;
  btVector3 from;
  Vec3 displacement;
  bool grounded_before = false;
  float skin_m = 0, step_m = 0, cos_slope = 0;
  ShapeDims dims;
  int layer = 0;
  std::uint32_t mask = 0;
  std::vector<Blocker> blockers;
  // the outcome
  btVector3 pos;
  bool grounded = false;
  // The cosine of the slope limit (degrees, clamped) it was last worked out
  // for, kept while the limit's bits stay; at first a NaN's bits, which no
  // clamped limit has.
  std::uint32_t slope_bits = 0xFFFFFFFFu;
  float cos_slope_kept = 0;
};

// Poses along a swept box's or capsule's path this detection (see SampleSweep).
struct SweepSamples {
  std::uint32_t detection = 0;  // WorldImpl::detections when taken
  float slack_m = 0;
  std::vector<btTransform> poses;
};

struct alignas(16) Body {
  btCollisionObject object;  // user pointer: this
  std::variant<std::monostate, btBoxShape, btSphereShape, btCapsuleShape, btCapsuleShapeX, btCapsuleShapeZ> shape;
  ShapeDims dims;  // what `shape` was built for
  Collider* collider = nullptr;
  Object* owner = nullptr;
  ObjectRecord* record = nullptr;
  std::uint32_t serial = 0;  // enable order, for stable tie-breaks
  int index = -1;            // in WorldImpl::bodies
  int layer = 0;             // as filtered in the broadphase
  const Object* root = nullptr;  // root of the owner's hierarchy, as filtered in the broadphase
  const Object* root_now = nullptr;  // root of the owner's hierarchy at Object::ShapeChanges() == root_stamp
  std::uint64_t root_stamp = 0;
  bool ignore_own = false;       // the collider's ignore_own_hierarchy, as filtered
  bool placed = false;       // has taken its first pose and fields (from its first sync on)
  bool inserted = false;     // in Bullet's broadphase: placed and not a trigger
  std::uint32_t proxy_id = 0;  // order of (re)placing: which side of a pair comes first
  bool trigger = false;
  bool mover = false;
  // Pose, shape or filter changed since the last detection: moved_for is the
  // number of the detection to come (WorldImpl::MarkMoved), only read for
  // bodies in Bullet's world.
  std::uint32_t moved_for = 0;
  bool sweeping = false;  // this step: swept from sweep_from; its broadphase box covers the sweep
  bool has_sweep_from = false;
  bool penetrated = true;    // mover: detection found it inside a solid (or it has not been detected yet)
  bool warned = false;       // a bad field value was logged
  btTransform sweep_from;    // pose at the last detection
  // sweep_from's rotation (its basis read back), when from_rotation_known: read
  // only when the shape moved less than its thinnest half-size.
  btQuaternion sweep_from_rotation;
  bool from_rotation_known = false;
  // The rotation sweep_from was made from (made_from's), and whether it and
  // made_from's rotation are of unit length (turn_unit: kept for sweepers only).
  Quat sweep_from_turn;
  bool from_turn_unit = false;
  bool turn_unit = false;
  btQuaternion rotation_now;         // the current transform's rotation, when rotation_known
  bool rotation_known = false;       // rotation_now was read back from the current transform
  // The pose and centre the current transform was made from (bits): while an
  // object stays put, its collider need not make its transform again. A
  // mover's Move places it elsewhere and forgets them.
  Pose made_from;
  Vec3 made_center;
  bool made_known = false;
  bool placed_elsewhere = false;  // a Move placed it since: its transform is not made_from's
  Vec3 made_offset;         // ShapeOffset(made_from, made_center), when offset_known
  // The centre is zero and made_from's rotation and scale finite: the offset
  // is a zero (its signs matter only where the position has a -0).
  bool zero_offset = false;
  bool offset_known = false;
  btMatrix3x3 made_basis;   // the current transform's basis, made from made_from
  // Where the size fields the collider's Dims reads lie, set when it joins a
  // world (null for a type not known here): the first at size_head, the next
  // two at size_tail (a sphere's tail: no_tail's zeros; a mover's: its height
  // and skin width, which only asks Dims again when it changes).
  const void* size_head = nullptr;
  const void* size_tail = nullptr;
  std::uint64_t no_tail = 0;
  // What the collider's Dims went by at the last sync besides the scale (the
  // size fields' bits, see SizeFieldBits), the scale, and what it gave: while
  // they stay, Dims need not be asked again.
  bool dims_known = false;
  std::uint32_t dims_head = 0;
  std::uint64_t dims_tail = 0;
  Vec3 dims_scale;
  ShapeDims made_dims;
  int layer_field = 0;    // the collider's layer field, as last checked
  int layer_checked = 0;  // CheckedLayer of it
  bool layer_known = false;
  btVector3 box_lo, box_hi;  // exact world box of the shape (while sweeping: of the sweep)
  // ShapeExtent of the shape at the current transform's basis, when
  // extent_known: kept while the transform stays (across a mover's Move and
  // steps that only sweep); a new transform or shape takes it again.
  btVector3 extent;
  bool extent_known = false;
  MoveMemo move_memo;        // movers: the last Move's inputs and outcome
  SweepSamples samples;      // sweepers that are boxes or capsules

  btConvexShape* Shape();
  void BuildShape(const ShapeDims& s);
  // The segment a sphere or capsule is the rounding of (a point for a sphere).
  void CoreSegment(btVector3& p, btVector3& q) const;
};

inline Body* BodyOf(const btCollisionObject* o) { return static_cast<Body*>(o->getUserPointer()); }
inline Body* BodyOf(const btBroadphaseProxy* p) {
  return BodyOf(static_cast<const btCollisionObject*>(p->m_clientObject));
}

class Dispatcher : public btCollisionDispatcher {
 public:
  Dispatcher(btCollisionConfiguration* config, WorldImpl* world) : btCollisionDispatcher(config), world_(world) {}
  // Every pair the broadphase keeps needs the narrow phase (filtering is done there).
  bool needsCollision(const btCollisionObject*, const btCollisionObject*) override { return true; }
  WorldImpl* World() const { return world_; }

 private:
  WorldImpl* world_;
};

// Broadphase pairs only for colliders of different objects on layers that meet,
// and not between two colliders of one hierarchy that both ignore their own.
struct PairFilter : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

// One touching collider pair found this step; `a` is on the object with the
// lower serial.
struct Touch {
  std::uint64_t key;  // object serials and kind (see PairKey)
  std::uint64_t tie;  // body serials: which collider pair speaks for the objects
  Body* a;
  Body* b;
};

// Which component types derive from ContactReceiver, and where in them that
// base lies, learnt once a type (by dynamic_cast): a delivery finds a
// component's receiver without a cast. The offset is fixed for a most-derived type.
class ReceiverTypes {
 public:
  ContactReceiver* Receiver(Component& c);  // null when not one

 private:
  static constexpr std::ptrdiff_t kNone = std::numeric_limits<std::ptrdiff_t>::min();
  std::vector<std::pair<const std::type_info*, std::ptrdiff_t>> types_;  // a handful of types
};

struct Delivery {
  Ref<Collider> a;
  Ref<Collider> b;
  bool trigger;
};

struct WorldImpl {
  WorldImpl();
  ~WorldImpl();

  // --- membership -----------------------------------------------------------------
  void Add(Collider& c);
  void Remove(Collider& c);
  // Places the body anew (a new proxy_id): into Bullet's broadphase with the
  // layer's group and mask unless it is a trigger.
  void Insert(Body& b);
  void Extract(Body& b);  // out of Bullet's broadphase (when in)
  void EnterBullet(Body& b);
  int CheckedLayer(Body& b);
  static void SizeFieldBits(const Body& b, std::uint32_t& head, std::uint64_t& tail);
  static bool SameSizeFields(const Body& b);

  // --- the step -------------------------------------------------------------------------
  void Sync();
  // Takes the collider's object pose and fields; false when the pose is not finite.
  bool SyncBody(Body& b);
  bool SyncBodyInPlace(Body& b);  // SyncBody, inlined into the step's loop
  // Colliders enabled since the last step take their fields now (they are
  // usually set right after AddComponent, which enables them).
  void SyncPending();
  void Detect();
  // The pairs that involve a trigger: the sweep's candidates, then TriggerPair.
  void DetectTriggers();
  // The sweep's items anew from the placed bodies, less the solids whose
  // layers meet no trigger's (until one of them becomes a trigger).
  void FillPairSweep();
  void TriggerPair(Body* b0, Body* b1);
  // Bullet's narrow phase on the pair at their poses: the smallest distance of
  // its contact points (BT_LARGE_FLOAT when none). Keeps no state.
  btScalar NarrowDistance(Body& b0, Body& b1);
  void CollectEntries();
  void Deliver();
  void DeliverTo(const Ref<Collider>& self, const Ref<Collider>& other, bool trigger);
  void AddTouch(Body* x, Body* y);
  // Whether `sweeper`, swept from its last pose to its current one, meets `other`.
  bool SweptHit(Body& sweeper, Body& other);
  // False when a swept box or capsule certainly misses `other`: Bullet's cast need not run.
  bool SweepMayHit(Body& sweeper, const Body& other);
  void SampleSweep(Body& sweeper);
  // Updates the exact box (the shape's, or the swept one while sweeping) and
  // hands it to Bullet's broadphase (which keeps a fattened one) when in it.
  void SetBroadphaseBox(Body& b);

  static std::uint64_t PairKey(const Body* a, const Body* b, bool trigger);
  static void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);

  // --- layers ---------------------------------------------------------------------------
  std::uint32_t MaskOf(int layer) const { return layer_masks[layer]; }

  PhysicsWorld* system = nullptr;
  PairFilter pair_filter;
  btDefaultCollisionConfiguration config;
  Dispatcher dispatcher{&config, this};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &config};

  std::uint32_t layer_masks[kLayerCount];
  std::vector<Body*> bodies;            // enabled colliders
  std::vector<Body*> pending;           // enabled since the last sync
  std::vector<Body*> sweepers;          // this step's sweep colliders
  PairSweep pair_sweep;                   // scratch for DetectTriggers
  bool regroup = true;                  // bodies were removed or placed anew since the sweep was filled
  std::vector<std::pair<int, int>> sweep_pairs;
  std::vector<Body*> scratch_bodies;   // the sweep's items' bodies, in the order of Add
  std::vector<Body*> left_out;         // placed solids the sweep left out (see FillPairSweep)
  std::vector<Touch> touches;           // this step's, sorted by key and tie after Detect
  std::vector<std::uint64_t> previous;  // keys in contact at the last step, sorted
  std::vector<std::uint64_t> current;
  std::vector<Delivery> deliveries;
  ReceiverTypes receiver_types;
  std::unordered_map<const Object*, ObjectRecord> records;
  std::uint32_t next_object_serial = 1;
  std::uint32_t next_body_serial = 1;
  std::uint32_t next_proxy_id = 1;
  std::uint32_t detections = 1;  // counts Detect calls (0 skipped)
  void MarkMoved(Body& b) const { b.moved_for = detections == UINT32_MAX ? 1 : detections + 1; }
  bool Moved(const Body& b) const { return b.moved_for == detections; }  // during a detection
  std::uint64_t shape_changes = 0;  // Object::ShapeChanges() when the current sync began
  btManifoldArray manifolds;                   // scratch for the near callback
  std::vector<btCollisionObject*> candidates;  // scratch for the mover
  std::vector<const btDbvtNode*> node_stack;    // scratch for the mover's walk of the broadphase

  // scratch for OverlapSphere
  btSphereShape query_sphere{1.0f};
  btCollisionObject query_object;
};

}  // namespace eng::detail
