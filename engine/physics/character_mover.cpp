// The character mover: collide-and-slide on Bullet's convex sweeps.
//
// A Move is: push out of anything solid it is found in; rise by any upward
// displacement; slide sideways along what it hits, never climbing while doing
// so; come down by the rise and any downward displacement, probing a little
// further (by the step height when it was grounded) to find ground. When the
// slide is blocked while grounded, the same again rising by the step height
// first; that attempt counts if it got further and did not land on ground
// higher than the step (the rounded bottom caught the edge of a taller ledge).
// Every sweep stops skin_width short of what it hits, so the capsule rests that
// far above the floor. The colliders that may block it are gathered once a Move;
// each sweep runs Bullet's convex cast against those of them that the exact
// distance of the primitives does not already settle (still a skin apart at
// the end of the move, moving away, or resting against it at the skin), save
// where a closed form gives the time of impact: another upright capsule (a
// walker against a walker), or straight down onto (up into) a level box.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <variant>

#include "engine/core/log.h"
#include "engine/physics/internal/box_query.h"
#include "engine/physics/internal/geometry.h"
#include "engine/physics/internal/world.h"
#include "engine/physics/physics.h"

namespace eng {
namespace {

using detail::Body;
using detail::BodyOf;
using detail::SweepOutcome;
using detail::SweepUprightCapsuleOntoBox;
using detail::SweepUprightCapsules;
using detail::UprightCapsule;
using detail::UprightDistance;
using detail::UprightDistanceToLevelBox;

constexpr int kSlideIterations = 4;
constexpr float kMinMove_m = 1e-6f;
const btVector3 kUp(0, 1, 0);

struct Filter {
  const Body* self;
  int group;
  int mask;
  // Solid colliders and other movers on layers that meet, off its own object and subtree.
  bool Blocks(const btBroadphaseProxy* proxy) const {
    if ((proxy->m_collisionFilterGroup & mask) == 0 || (group & proxy->m_collisionFilterMask) == 0) return false;
    const Body* other = BodyOf(proxy);
    if (other == self || other->trigger) return false;
    return other->owner != self->owner && !other->owner->IsDescendantOf(self->owner);
  }
};

// The closest hit of casts run against one candidate after another.
struct CastCallback : btCollisionWorld::ConvexResultCallback {
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normal_in_world) override {
    m_closestHitFraction = r.m_hitFraction;
    point = r.m_hitPointLocal;  // world space for convex casts
    normal = normal_in_world ? r.m_hitNormalLocal
                             : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    return r.m_hitFraction;
  }
  btVector3 normal{0, 0, 0};
  btVector3 point{0, 0, 0};
};

// The deepest contact closer than half the skin width.
struct PenetrationCallback : btCollisionWorld::ContactResultCallback {
  PenetrationCallback(const Filter& f, float skin_m) : filter(f), deepest_m(0.5f * skin_m) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.Blocks(proxy); }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper*, int, int) override {
    if (cp.getDistance() >= deepest_m) return 0;
    deepest_m = cp.getDistance();
    // The normal points from the second object to the first.
    push = w0->getCollisionObject() == &filter.self->object ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
    return 0;
  }
  const Filter& filter;
  btScalar deepest_m;
  btVector3 push{0, 0, 0};
};

struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
  RayCallback(const Filter& f, const btVector3& from, const btVector3& to)
      : ClosestRayResultCallback(from, to), filter(f) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.Blocks(proxy); }
  const Filter& filter;
};

// Whether `b` is a capsule (or sphere) whose core is vertical at its current
// pose; if so, fills `out` from it.
bool Upright(const Body& b, UprightCapsule& out) {
  const btTransform& t = b.object.getWorldTransform();
  if (b.dims.shape == ColliderShape::Sphere) {
    out = {t.getOrigin(), 0, b.dims.radius};
    return true;
  }
  if (b.dims.shape != ColliderShape::Capsule) return false;
  const btVector3 axis = t.getBasis().getColumn(b.dims.axis);
  if (axis.x() != 0 || axis.z() != 0) return false;
  out = {t.getOrigin(), b.dims.half_height * std::fabs(axis.y()), b.dims.radius};
  return true;
}

class Mover {
 public:
  Mover(detail::WorldImpl& w, Body& b, float skin_m, float cos_slope)
      : world_(w),
        body_(b),
        skin_m_(skin_m),
        cos_slope_(cos_slope),
        filter_{&b, static_cast<int>(LayerBit(b.layer)), static_cast<int>(w.MaskOf(b.layer))},
        half_extents_(b.dims.radius, b.dims.radius + b.dims.half_height, b.dims.radius) {
    // Sweeps cast it unturned, so its core is vertical when its axis is.
    upright_ = b.dims.shape == ColliderShape::Sphere || (b.dims.shape == ColliderShape::Capsule && b.dims.axis == 1);
    self_ = {btVector3(0, 0, 0), b.dims.shape == ColliderShape::Capsule ? b.dims.half_height : 0, b.dims.radius};
  }

  bool grounded = false;
  bool blocked = false;  // a slide hit something
  bool looked_beyond = false;  // a ray went past the candidates (OnEdgeOfGround)

  bool Walkable(const btVector3& n) const { return n.y() >= cos_slope_; }

  struct Hit {
    bool hit = false;
    float travel_m = 0;
    float gap_m = 0;  // travel_m unclamped: below 0 it starts closer than skin_m
    btVector3 normal{0, 0, 0};
    btVector3 point{0, 0, 0};
  };

  // Sweeps the capsule from `from` along unit `dir` for len_m, and skin_m
  // further so that a surface the move would end closer to than skin_m counts.
  // `travel_m` is how far it may go: all of len_m, or up to skin_m short of the hit.
  Hit Cast(const btVector3& from, const btVector3& dir, float len_m) {
    const float reach_m = len_m + skin_m_;
    const btVector3 to = from + dir * reach_m;
    CastCallback cb;
    // (The identity basis: the same bits as one made from the identity rotation.)
    const btTransform a(btMatrix3x3::getIdentity(), from);
    // The box the capsule sweeps through, against each candidate's exact box.
    btVector3 lo = from, hi = from;
    lo.setMin(to);
    hi.setMax(to);
    lo -= half_extents_;
    hi += half_extents_;
    body_.object.setWorldTransform(a);  // for the distance check
    self_.center = from;
    for (btCollisionObject* o : world_.candidates) {
      const Body* other = BodyOf(o);
      if (!TestAabbAgainstAabb2(lo, hi, other->box_lo, other->box_hi)) continue;
      // Under a translation the distance between convex shapes is convex in
      // time, so it stays above its tangent: gap - closing * travel (exact
      // distance of the primitives). Starting apart and not closing in, or
      // still a skin apart at the end of the move: no hit.
      btScalar gap;
      btVector3 to_other, on_other;
      const bool upright_pair = Distance(*other, gap, to_other, on_other);
      const btScalar closing = dir.dot(to_other);
      if (gap > 1e-4f && (closing <= 0 || gap - closing * len_m >= skin_m_)) continue;
      if (gap > 1e-4f && gap < 1.25f * skin_m_) {
        // Already at the skin and closing in: it can go at most gap / closing
        // before touching (a lower bound, exact for a face), which is about
        // nothing; no need for the sweep.
        const btScalar fraction = gap / closing / reach_m;
        if (fraction < cb.m_closestHitFraction) {
          cb.m_closestHitFraction = fraction;
          cb.normal = -to_other;
          cb.point = on_other;
        }
        continue;
      }
      if (upright_) {
        // Against another walker, or up and down against a level box: the closed form.
        btScalar fraction;
        btVector3 normal, contact;
        SweepOutcome s = SweepOutcome::kUnsolved;
        if (upright_pair) {
          s = SweepUprightCapsules(self_, dir * reach_m, other_, fraction, normal, contact);
        } else if (const auto* box = std::get_if<btBoxShape>(&other->shape)) {
          s = SweepUprightCapsuleOntoBox(self_, dir * reach_m, detail::ToBt(other->dims.half_extents), box->getMargin(),
                                         o->getWorldTransform(), fraction, normal, contact);
        }
        if (s == SweepOutcome::kMiss) continue;
        if (s == SweepOutcome::kHit) {
          if (fraction < cb.m_closestHitFraction) {
            cb.m_closestHitFraction = fraction;
            cb.normal = normal;
            cb.point = contact;
          }
          continue;
        }
      }
      const btTransform b(btMatrix3x3::getIdentity(), to);
      btCollisionWorld::objectQuerySingle(body_.Shape(), a, b, o, o->getCollisionShape(), o->getWorldTransform(), cb,
                                          0);
    }
    Hit h;
    h.travel_m = len_m;
    if (!cb.hasHit()) return h;
    h.hit = true;
    h.point = cb.point;
    h.normal = cb.normal.length2() > 0 ? cb.normal.normalized() : -dir;
    if (h.normal.dot(dir) > 0) h.normal = -h.normal;  // always against the motion
    float facing = std::max(-dir.dot(h.normal), 0.1f);
    h.gap_m = cb.m_closestHitFraction * reach_m - skin_m_ / facing;
    h.travel_m = std::clamp(h.gap_m, 0.0f, len_m);
    return h;
  }

  // The descent's sweep, after a cheaper look: the exact distance to each
  // candidate below bounds how far it can go. Nothing within reach: no hit.
  // Standing on walkable ground within half the skin of the skin gap (resting):
  // that ground, with no sweep. Otherwise the sweep.
  Hit Descend(const btVector3& from, float len_m) {
    btVector3 lo = from - half_extents_, hi = from + half_extents_;
    lo.setY(lo.y() - len_m - skin_m_);
    Place(from);
    self_.center = from;
    btScalar nearest_m = BT_LARGE_FLOAT;
    btVector3 normal(0, 1, 0), point(0, 0, 0);
    for (btCollisionObject* o : world_.candidates) {
      const Body* other = BodyOf(o);
      if (!TestAabbAgainstAabb2(lo, hi, other->box_lo, other->box_hi)) continue;
      btScalar d;
      btVector3 to_other, on_other;
      Distance(*other, d, to_other, on_other);
      if (d < nearest_m) {
        nearest_m = d;
        normal = -to_other;  // from the other towards the capsule
        point = on_other;
      }
    }
    Hit h;
    h.travel_m = len_m;
    if (nearest_m - skin_m_ > len_m) return h;
    if (nearest_m > 1e-4f && nearest_m < 1.5f * skin_m_ && Walkable(normal)) {
      h.hit = true;
      h.normal = normal;
      h.point = point;
      h.gap_m = (nearest_m - skin_m_) / normal.y();
      h.travel_m = std::clamp(h.gap_m, 0.0f, len_m);
      return h;
    }
    return Cast(from, -kUp, len_m);
  }

  // The exact distance of the primitives from the capsule (at self_.center and
  // placed there) to `other`, as ShapeDistance gives it; true when `other` is
  // an upright capsule too (then other_ holds it).
  bool Distance(const Body& other, btScalar& d, btVector3& to_other, btVector3& on_other) {
    if (upright_) {
      if (Upright(other, other_)) {
        UprightDistance(self_, other_, d, to_other, on_other);
        return true;
      }
      if (other.dims.shape == ColliderShape::Box &&
          UprightDistanceToLevelBox(self_, detail::ToBt(other.dims.half_extents), other.object.getWorldTransform(), d,
                                    to_other, on_other)) {
        return false;
      }
    }
    ShapeDistance(body_, other, d, to_other, on_other);
    return false;
  }

  // Whether a steep hit of the rounded bottom at `h` is the edge of walkable
  // ground (a ledge's corner): the surface just beyond the contact point, seen
  // from the capsule's axis through `center`, is walkable and level with it.
  bool OnEdgeOfGround(const Hit& h, const btVector3& center) {
    constexpr float kReach_m = 0.02f;
    constexpr float kAbove_m = 0.05f;
    if (h.normal.y() <= 0.05f) return false;  // not under the bottom's centre
    btVector3 out = h.point - center;
    out.setY(0);
    if (out.length2() < 1e-8f) return false;
    btVector3 from = h.point + out.normalized() * kReach_m + kUp * kAbove_m;
    btVector3 to = from - kUp * (2 * kAbove_m);
    RayCallback ray(filter_, from, to);
    looked_beyond = true;
    world_.world.rayTest(from, to, ray);
    if (!ray.hasHit() || ray.m_closestHitFraction <= 0) return false;  // none, or started inside
    return Walkable(ray.m_hitNormalWorld.normalized()) && std::fabs(ray.m_hitPointWorld.y() - h.point.y()) < kReach_m;
  }

  // Moves along `motion`, sliding along what it hits. `flat` keeps the slide
  // horizontal (walking never climbs a wall or a ledge by sliding up it).
  btVector3 Slide(btVector3 pos, btVector3 motion, bool flat) {
    const btVector3 original = motion;
    for (int i = 0; i < kSlideIterations; ++i) {
      float len = motion.length();
      if (len < kMinMove_m) break;
      btVector3 dir = motion / len;
      Hit h = Cast(pos, dir, len);
      if (!h.hit) return pos + motion;
      float travel = h.travel_m;
      pos += dir * travel;
      blocked = true;
      if (Walkable(h.normal)) grounded = true;
      btVector3 n = h.normal;
      if (flat) {
        n.setY(0);
        if (n.length2() < 1e-8f) break;
        n.normalize();
      }
      motion = dir * (len - travel);
      motion -= n * motion.dot(n);
      if (flat) motion.setY(0);
      if (motion.dot(original) <= 0) break;  // turned back: a corner
    }
    return pos;
  }

  struct Result {
    btVector3 pos;
    bool grounded = false;
    bool blocked = false;              // the sideways slide hit something
    float ground_m = -BT_LARGE_FLOAT;  // height of the ground contact the descent landed on
  };

  // Rise by `step_m` and any upward displacement, slide sideways, come down by
  // the rise and any downward displacement and probe `snap_m` further for ground.
  Result Attempt(btVector3 pos, Vec3 d, float step_m, float snap_m) {
    grounded = false;
    blocked = false;
    Result out;
    // 1 rise
    const float up_m = std::max(d.y, 0.0f);
    float risen_m = 0;
    float rise_m = up_m + step_m;
    if (rise_m > kMinMove_m) {
      risen_m = Cast(pos, kUp, rise_m).travel_m;
      pos += kUp * risen_m;
    }
    // 2 sideways
    btVector3 side(d.x, 0, d.z);
    if (side.length2() > kMinMove_m * kMinMove_m) pos = Slide(pos, side, /*flat=*/true);
    // 3 down: the probe beyond the drop only counts when it finds ground
    const float drop_m = std::max(0.0f, risen_m - d.y);
    const float reach_m = drop_m + skin_m_ + (d.y <= 0 ? snap_m : 0.0f);
    Hit h = Descend(pos, reach_m);
    if (!h.hit || h.travel_m >= reach_m) {  // nothing, or only within the skin beyond the probe
      pos -= kUp * drop_m;
    } else {
      float travel = h.travel_m;
      if (Walkable(h.normal) || OnEdgeOfGround(h, pos)) {
        // Standing closer than the skin (it slid over an edge): back up to it.
        pos -= kUp * (h.gap_m < -0.25f * skin_m_ ? h.gap_m : travel);
        grounded = true;
        out.ground_m = h.point.y();
      } else {
        // Too steep to stand on: slide down it for the rest of the drop.
        float part = std::min(travel, drop_m);
        pos -= kUp * part;
        if (drop_m - part > kMinMove_m) pos = Slide(pos, -kUp * (drop_m - part), /*flat=*/false);
      }
    }
    out.pos = pos;
    out.grounded = grounded;
    out.blocked = blocked;
    return out;
  }

  // Pushes out of solid geometry it starts in or touches (something moved into
  // it, or it was placed there), to skin_m away.
  btVector3 Recover(btVector3 pos) {
    for (int i = 0; i < kSlideIterations; ++i) {
      Place(pos);
      PenetrationCallback cb(filter_, skin_m_);
      world_.world.contactTest(&body_.object, cb);
      if (cb.push.length2() == 0) break;
      btVector3 push = cb.push.normalized();
      pos += push * (skin_m_ - cb.deepest_m);
      if (Walkable(push)) grounded = true;
    }
    return pos;
  }

  // Gathers what may block a move of `d` from `pos`, rising by up to step_m and
  // probing down by as much (one broadphase query a Move).
  void FindCandidates(const btVector3& pos, Vec3 d, float step_m) {
    world_.candidates.clear();
    const float side_m = std::sqrt(d.x * d.x + d.z * d.z) + 3 * skin_m_ + 0.01f;
    btVector3 lo = pos - half_extents_ - btVector3(side_m, std::max(-d.y, 0.0f) + step_m + 3 * skin_m_, side_m);
    btVector3 hi = pos + half_extents_ + btVector3(side_m, std::max(d.y, 0.0f) + step_m + 3 * skin_m_, side_m);
    detail::ForEachProxyIn(world_.broadphase, lo, hi, world_.node_stack, [this](btBroadphaseProxy* proxy) {
      if (filter_.Blocks(proxy)) world_.candidates.push_back(static_cast<btCollisionObject*>(proxy->m_clientObject));
    });
  }

  void Place(const btVector3& pos) {
    btTransform t = body_.object.getWorldTransform();
    t.setOrigin(pos);
    body_.object.setWorldTransform(t);
  }

 private:
  detail::WorldImpl& world_;
  Body& body_;
  float skin_m_;
  float cos_slope_;
  Filter filter_;
  btVector3 half_extents_;  // of the upright capsule's box
  bool upright_ = false;    // its core is vertical: sweeps against other walkers and onto level boxes in closed form
  UprightCapsule self_{};   // its core's half height and radius (the centre set per sweep)
  UprightCapsule other_{};  // scratch for the candidate at hand
};

// Equal in x, y and z as floats compare (-0 equals 0, a NaN nothing), three lanes at once.
LaneMask Equal(const btVector3& a, const btVector3& b) { return detail::BtLanes(a) == detail::BtLanes(b); }
bool Same(const btVector3& a, const btVector3& b) { return detail::AllXyz(Equal(a, b)); }
bool Same(const btTransform& a, const btTransform& b) {
  return detail::AllXyz(Equal(a.getOrigin(), b.getOrigin()) & Equal(a.getBasis()[0], b.getBasis()[0]) &
                        Equal(a.getBasis()[1], b.getBasis()[1]) & Equal(a.getBasis()[2], b.getBasis()[2]));
}

// The memo's inputs besides the blockers, as this Move has them.
void SetInputs(detail::MoveMemo& m, const Body& b, const btVector3& from, Vec3 d, bool grounded, float skin_m,
               float step_m, float cos_slope, std::uint32_t mask) {
  m.from = from;
  m.displacement = d;
  m.grounded_before = grounded;
  m.skin_m = skin_m;
  m.step_m = step_m;
  m.cos_slope = cos_slope;
  m.dims = b.dims;
  m.layer = b.layer;
  m.mask = mask;
}

bool SameInputs(const detail::MoveMemo& m, const Body& b, const btVector3& from, Vec3 d, bool grounded,
                float skin_m, float step_m, float cos_slope, std::uint32_t mask) {
  return m.valid && Same(m.from, from) && m.displacement.x == d.x && m.displacement.y == d.y &&
         m.displacement.z == d.z && m.grounded_before == grounded && m.skin_m == skin_m && m.step_m == step_m &&
         m.cos_slope == cos_slope && m.dims == b.dims && m.layer == b.layer && m.mask == mask;
}

// Whether the candidates are the memo's blockers, in the same order, unchanged.
bool SameBlockers(const detail::MoveMemo& m, const std::vector<btCollisionObject*>& candidates) {
  if (m.blockers.size() != candidates.size()) return false;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const Body* o = BodyOf(candidates[i]);
    const detail::MoveMemo::Blocker& k = m.blockers[i];
    if (k.body != o || k.serial != o->serial || !(k.dims == o->dims) || !Same(k.pose, o->object.getWorldTransform()) ||
        !Same(k.box_lo, o->box_lo) || !Same(k.box_hi, o->box_hi)) {
      return false;
    }
  }
  return true;
}

void SetBlockers(detail::MoveMemo& m, const std::vector<btCollisionObject*>& candidates) {
  m.blockers.resize(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const Body* o = BodyOf(candidates[i]);
    m.blockers[i] = {o, o->serial, o->object.getWorldTransform(), o->box_lo, o->box_hi, o->dims};
  }
}

float Clamped(float v, float lo, float hi) { return v > lo ? (v < hi ? v : hi) : lo; }  // NaN gives lo

}  // namespace

Vec3 CharacterMover::Move(Vec3 displacement) {
  if (!world_ || !body_ || !IsActiveAndEnabled()) {
    grounded_ = false;
    return {};
  }
  if (!std::isfinite(displacement.x + displacement.y + displacement.z)) {
    Log::Error("CharacterMover on \"{}\": displacement is not finite; not moved", Owner()->Name());
    return {};
  }
  detail::WorldImpl& w = *world_->impl_;
  Body& b = *body_;
  w.SyncPending();
  const btVector3 placed = b.object.getWorldTransform().getOrigin();
  if (!w.SyncBody(b)) return {};  // the object may have been placed since the last step

  const float r = b.dims.radius;
  const float skin_m = Clamped(skin_width, 1e-4f, 0.5f * r);
  const float step_m = Clamped(step_offset, 0.0f, 2 * (r + b.dims.half_height));
  detail::MoveMemo& memo = b.move_memo;
  const float slope_deg = Clamped(slope_limit_deg, 0.0f, 90.0f);
  if (std::bit_cast<std::uint32_t>(slope_deg) != memo.slope_bits) {
    memo.cos_slope_kept = std::cos(slope_deg * kDegToRad);
    memo.slope_bits = std::bit_cast<std::uint32_t>(slope_deg);
  }
  const float cos_slope = memo.cos_slope_kept;
  Mover m(w, b, skin_m, cos_slope);

  const btVector3 start = b.object.getWorldTransform().getOrigin();
  // Something moved into it (found by the last detection), or it was placed
  // anew: push out first.
  const bool recover = b.penetrated || (start - placed).length2() > 1e-8f;
  const btVector3 from = recover ? m.Recover(start) : start;
  const bool recovered_on_ground = m.grounded;
  b.penetrated = false;
  m.FindCandidates(from, displacement, step_m);
  const std::uint32_t mask = w.MaskOf(b.layer);
  Mover::Result result;
  if (SameInputs(memo, b, from, displacement, grounded_, skin_m, step_m, cos_slope, mask) &&
      SameBlockers(memo, w.candidates)) {
    result.pos = memo.pos;
    result.grounded = memo.grounded;
  } else {
    const bool sideways =
        displacement.x * displacement.x + displacement.z * displacement.z > kMinMove_m * kMinMove_m;
    const float snap_m = grounded_ ? step_m : 0.0f;
    result = m.Attempt(from, displacement, 0.0f, snap_m);
    if (result.blocked && grounded_ && sideways && step_m > 0) {
      // Blocked walking: try again stepping up first. It counts if it went further
      // and did not land on the rounded edge of something taller than the step.
      Mover::Result stepped = m.Attempt(from, displacement, step_m, snap_m);
      const btVector3 want(displacement.x, 0, displacement.z);
      const bool valid = stepped.ground_m <= from.y() - b.dims.half_height - r + step_m + skin_m;
      if (valid && (stepped.pos - from).dot(want) > (result.pos - from).dot(want) + kMinMove_m * want.length()) {
        result = stepped;
      }
    }
    SetInputs(memo, b, from, displacement, grounded_, skin_m, step_m, cos_slope, mask);
    SetBlockers(memo, w.candidates);
    memo.pos = result.pos;
    memo.grounded = result.grounded;
    // Only a Move that looked at nothing but the candidates is known by them.
    memo.valid = !m.looked_beyond;
  }

  m.Place(result.pos);
  // Placed by the move, not at its object's pose: the next sync makes its
  // transform again (with the same basis and offset while the turn stays; the
  // basis is the identity's, which the casts keep, and so is its extent).
  b.placed_elsewhere = true;
  w.SetBroadphaseBox(b);
  w.MarkMoved(b);
  grounded_ = recovered_on_ground || result.grounded;
  Vec3 delta = detail::ToEng(result.pos - start);
  if (delta.LengthSquared() > 0) Owner()->SetPosition(Owner()->Position() + delta);
  return delta;
}

}  // namespace eng
