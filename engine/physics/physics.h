#pragma once
// Physics: collider components on scene objects, contact callbacks, a
// character mover and scene queries. Collision detection only: nothing is
// simulated, every collider is static or kinematic and follows its object.
//
//   eng::RegisterPhysicsTypes();                     // once, before loading files
//   auto& physics = eng::PhysicsWorld::Of(engine);
//   physics.SetLayersCollide(kBodyLayer, kBodyLayer, false);
//
//   auto* hit_box = forearm->AddComponent<eng::CapsuleCollider>();
//   hit_box->radius = 0.06f;
//   hit_box->height = 0.3f;
//   hit_box->direction = eng::CapsuleAxis::X;
//   hit_box->is_trigger = true;
//   hit_box->layer = kBodyLayer;
//
//   class Hurt : public eng::Component, public eng::ContactReceiver {
//     void OnTriggerEntered(eng::Collider& other) override { ... }
//   };
//
// The physics step (PhysicsWorld::PhysicsStep, run by the engine after every
// component's OnPhysicsStep of that step, see engine.h phase 4):
//   1 sync     each enabled collider on an active object takes its object's
//              current world pose (position, rotation, lossy scale) and its
//              current field values (size, layer, is_trigger...)
//   2 detect   candidate pairs (Bullet's broadphase for solids and movers, a
//              sweep of our own for pairs with a trigger), narrow-phase contact
//              (distance <= 0: a mere bounding-box overlap is not contact; a
//              box's corners and edges are rounded by under a centimetre, as
//              Bullet has them), then the sweeps of the colliders marked `sweep`
//   3 deliver  the entries that began this step, in a stable order
//
// Entries. Two objects are "in contact" while some collider of one touches
// some collider of the other. A contact is a trigger contact when either of
// the touching colliders is a trigger, a collision when both are solid; the
// two kinds are tracked apart (one pair of objects may have both). An entry is the first step of a contact, keyed
// by the pair of objects and the kind: staying in contact raises nothing new,
// a step without contact ends it, touching again later is a new entry. Each
// entry is delivered once to both objects: every enabled component of each
// that derives from ContactReceiver gets OnTriggerEntered / OnCollisionEntered
// with the other object's collider. Entries of one step are delivered in the
// order the objects' first colliders were enabled. A callback may destroy or
// disable anything: a delivery whose receiver or either collider is gone or
// disabled by then is dropped. Colliders on one object never meet each other.
//
// Sweeps. A collider marked `sweep` (a weapon) is also swept each step from
// its pose at the previous step to its current one (rotation included); a
// collider it passes on the way counts as touched this step. Moves smaller
// than its thinnest half-size are left to the discrete test, which already
// covers them.
//
// Layers. Every collider is on one of 32 layers (0..31). A layer-pair matrix,
// all pairs on by default, says which layers meet; colliders on layers that
// do not meet never touch, are never swept against each other and never block
// each other's movers.
//
// Poses. Detection, queries and Move see colliders at the poses and field
// values taken at the last physics step (movers: after their last Move); a
// collider enabled since then is taken when the next query or Move comes.
// WorldBounds uses the current transform. Lengths are in metres, world space
// unless said otherwise.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace eng {

class Collider;
class PhysicsWorld;
namespace detail {
struct Body;
struct WorldImpl;
}  // namespace detail

inline constexpr int kLayerCount = 32;
inline constexpr std::uint32_t kAllLayers = 0xffffffffu;
// The mask bit of `layer` (0..31); 0 for a layer out of range.
constexpr std::uint32_t LayerBit(int layer) {
  return layer >= 0 && layer < kLayerCount ? (1u << static_cast<unsigned>(layer)) : 0u;
}

// Registers the collider and mover components with the field registry
// ("BoxCollider", "SphereCollider", "CapsuleCollider", "CharacterMover").
// Later calls do nothing.
void RegisterPhysicsTypes();

// An axis-aligned box in world space.
struct Bounds {
  Vec3 min;
  Vec3 max;

  Vec3 Center() const { return (min + max) * 0.5f; }
  Vec3 Size() const { return max - min; }
  bool Contains(Vec3 p) const {
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
  }
  bool Intersects(const Bounds& o) const {
    return min.x <= o.max.x && max.x >= o.min.x && min.y <= o.max.y && max.y >= o.min.y && min.z <= o.max.z &&
           max.z >= o.min.z;
  }
  // The point of the box nearest to `p`: `p` itself when inside.
  Vec3 ClosestPoint(Vec3 p) const {
    return {std::clamp(p.x, min.x, max.x), std::clamp(p.y, min.y, max.y), std::clamp(p.z, min.z, max.z)};
  }
};

// Implemented by components that want contact entries of their object's
// colliders (a component derives from it besides eng::Component). Called at
// the end of the physics step that found the entry, before the frame's OnFrame.
class ContactReceiver {
 public:
  virtual ~ContactReceiver() = default;
  // A contact where either collider is a trigger began this step.
  virtual void OnTriggerEntered(Collider& other) { (void)other; }
  // A contact between two solid colliders began this step.
  virtual void OnCollisionEntered(Collider& other) { (void)other; }
};

enum class ColliderShape : std::uint8_t { Box, Sphere, Capsule };
enum class CapsuleAxis : std::int32_t { X = 0, Y = 1, Z = 2 };  // along the object's local axis

namespace detail {
// A collider's shape in world units (its object's lossy scale applied).
struct ShapeDims {
  ColliderShape shape = ColliderShape::Box;
  Vec3 half_extents;      // box
  float radius = 0;       // sphere, capsule
  float half_height = 0;  // capsule: half the distance between its cap centres
  int axis = 1;           // capsule: 0 x, 1 y, 2 z
  bool upright = false;   // ignores the object's rotation (movers)
  friend bool operator==(const ShapeDims&, const ShapeDims&) = default;
};
}  // namespace detail

// Base of every collider. Takes part in detection while enabled on an active
// object; changes to its fields take effect at the next physics step.
class Collider : public Component {
 public:
  ~Collider() override;

  // --- fields -----------------------------------------------------------------
  Vec3 center;              // shape centre in the object's local space
  bool is_trigger = false;  // triggers raise trigger entries and never block movers
  std::int32_t layer = 0;   // 0..31
  bool sweep = false;       // also swept from its last pose each step (fast weapons)
  // Never meets another collider of the same hierarchy (same root object) that
  // also has this set: a character's weapons and its own body parts, say.
  bool ignore_own_hierarchy = false;

  static void DescribeFields(Fields<Collider>& f);

  // --- state --------------------------------------------------------------------
  virtual ColliderShape Shape() const = 0;
  // Axis-aligned box around the shape at its object's current transform.
  Bounds WorldBounds() const;
  // The next step does not sweep from the old pose (after a teleport).
  void ResetSweep();

  void OnEnable() final;
  void OnDisable() final;

 protected:
  Collider();
  // The shape for an object of world scale `lossy_scale`.
  virtual detail::ShapeDims Dims(Vec3 lossy_scale) const = 0;
  // True the first time it is asked while in a world: log a bad field value once.
  bool FirstWarning() const;

 private:
  friend class PhysicsWorld;
  friend struct detail::WorldImpl;
  friend class CharacterMover;
  std::unique_ptr<detail::Body> body_;  // while in a world, or kept for the next enable
  PhysicsWorld* world_ = nullptr;       // the world it is in; null while out
};

class BoxCollider : public Collider {
 public:
  Vec3 size = Vec3::One();  // edge lengths in the object's local space
  static void DescribeFields(Fields<BoxCollider>& f);
  ColliderShape Shape() const override { return ColliderShape::Box; }

 protected:
  detail::ShapeDims Dims(Vec3 lossy_scale) const override;
};

class SphereCollider : public Collider {
 public:
  float radius = 0.5f;  // scaled by the largest axis of the object's scale
  static void DescribeFields(Fields<SphereCollider>& f);
  ColliderShape Shape() const override { return ColliderShape::Sphere; }

 protected:
  detail::ShapeDims Dims(Vec3 lossy_scale) const override;
};

class CapsuleCollider : public Collider {
 public:
  float radius = 0.5f;
  float height = 2.0f;  // end to end, caps included; below 2 × radius it is a sphere
  CapsuleAxis direction = CapsuleAxis::Y;
  static void DescribeFields(Fields<CapsuleCollider>& f);
  ColliderShape Shape() const override { return ColliderShape::Capsule; }

 protected:
  detail::ShapeDims Dims(Vec3 lossy_scale) const override;
};

// A character's upright capsule, moved by the caller with Move (puppet
// controllers, each physics step). It slides along walls, climbs ledges up to
// step_offset, stands on ground up to slope_limit_deg and never moves into
// solid geometry. A solid that moves into it is pushed out by its first Move
// after the physics step that finds it; an object placed inside one, by its
// next Move. Solid colliders and other movers block it; triggers, colliders on
// its own object and its descendants, and layers its layer does not meet do
// not. It is a solid collider for everyone else (is_trigger and sweep are
// ignored). Switched off, it neither moves nor blocks. Gravity is the
// caller's: add the fall to the displacement; a fall onto the floor stops
// skin_width above it.
class CharacterMover : public Collider {
 public:
  float radius = 0.3f;
  float height = 1.8f;            // end to end, caps included
  float skin_width = 0.01f;       // gap kept to solid surfaces
  float step_offset = 0.3f;       // tallest ledge it climbs (while grounded)
  float slope_limit_deg = 50.0f;  // steepest surface that counts as ground

  static void DescribeFields(Fields<CharacterMover>& f);
  ColliderShape Shape() const override { return ColliderShape::Capsule; }

  // Moves the object by `displacement` at once, as far as the world lets it;
  // returns the displacement made. Does nothing (returns zero) while switched off.
  Vec3 Move(Vec3 displacement);
  // Whether the last Move touched ground (a surface whose normal is within
  // slope_limit_deg of up, or the edge of such a surface), to within the skin.
  bool IsGrounded() const { return grounded_; }

 protected:
  detail::ShapeDims Dims(Vec3 lossy_scale) const override;

 private:
  friend struct detail::WorldImpl;
  bool grounded_ = false;
};

struct RaycastHit {
  Collider* collider = nullptr;  // valid for the current call
  Vec3 point;
  Vec3 normal;
  float distance_m = 0;
};

// The physics system of an engine, added the first time a collider is enabled
// (or by Of).
class PhysicsWorld final : public System {
 public:
  static PhysicsWorld& Of(Engine& engine);
  PhysicsWorld();
  ~PhysicsWorld() override;

  // --- layers -----------------------------------------------------------------
  // Whether colliders on the two layers meet (symmetric). Out-of-range layers
  // are logged and ignored.
  void SetLayersCollide(int layer_a, int layer_b, bool collide);
  bool LayersCollide(int layer_a, int layer_b) const;

  // --- queries (poses of the last physics step) -------------------------------------
  // The nearest collider on `layer_mask` hit by the ray from `origin` along
  // `direction` within max_distance_m; false when none.
  bool Raycast(Vec3 origin, Vec3 direction, float max_distance_m, RaycastHit& hit,
               std::uint32_t layer_mask = kAllLayers, bool hit_triggers = false);
  // Colliders on `layer_mask` touching the sphere, into `out` (cleared first).
  void OverlapSphere(Vec3 center, float radius_m, std::vector<Collider*>& out, std::uint32_t layer_mask = kAllLayers,
                     bool hit_triggers = true);

  // --- the engine's side ----------------------------------------------------------------
  void PhysicsStep(float step_s) override;
  // Enabled colliders in the world.
  std::size_t ColliderCount() const;

 private:
  friend class Collider;
  friend class CharacterMover;
  std::unique_ptr<detail::WorldImpl> impl_;
};

}  // namespace eng
