#pragma once
// Checked controller and clip data (formats in engine/animation/animation.h),
// shared by every Animator on the same controller. Immutable once loaded,
// except for the sets of warnings already given. Engine-internal.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/internal/blend2d.h"
#include "engine/core/lanes.h"
#include "engine/core/math.h"

namespace eng {
class Resources;
}

namespace eng::detail {

struct RotationKey {
  float time_s;
  Quat rotation;  // on the same side of the 4D sphere as the key before, so slerps take the short way
  // The arc from the key before to this one (set when the clip is read, 0 for the
  // first key): angle, its cosine and 1/sine; angle 0 marks a segment short enough to lerp.
  float arc = 0, cos_arc = 1, inv_sin_arc = 0;
};
struct PositionKey {
  float time_s;
  Vec3 position;
};

struct ClipTrack {
  std::string bone_path;              // below the animated object; "" is the object itself
  std::vector<RotationKey> rotation;  // time strictly increasing; empty: rotation not animated
  std::vector<PositionKey> position;
};

struct ClipEvent {
  float time_s;
  std::string name;
};

struct ClipData {
  std::string name;  // resource path, or "<state name>" for an inline clip
  float length_s = 0;
  bool loop = false;
  std::vector<ClipTrack> tracks;
  std::vector<ClipEvent> events;  // by time
};

// Fills in the arcs of `keys` (after their rotations are set).
void PrepareArcs(std::vector<RotationKey>& keys);
// Where clip time t_s falls among a track's keys: `next` 0 holds the first key,
// `next` == the key count the last one (times at or outside the keys' span),
// else keys next - 1 and next at fraction u. It depends on the key times only,
// so tracks with the same times share it.
struct KeySpot {
  std::uint32_t next = 0;
  float u = 0;
};

// `cursor` is the caller's memory of the key pair used last (any value at
// first): time moving forward finds its pair there or in the next one, with
// no search; the result is the same whatever it holds.
template <class Key>
KeySpot Locate(std::span<const Key> keys, float t_s, std::uint32_t& cursor);
// The pose of a track at a spot of its own keys.
Quat RotationAt(std::span<const RotationKey> keys, KeySpot spot);
Vec3 PositionAt(std::span<const PositionKey> keys, KeySpot spot);

// Pose of a track at clip time t_s (the nearest key outside the keys' span).
Quat SampleRotation(const std::vector<RotationKey>& keys, float t_s, std::uint32_t& cursor);
Vec3 SamplePosition(const std::vector<PositionKey>& keys, float t_s, std::uint32_t& cursor);

enum class ParamType : std::uint8_t { Int, Float };
struct ParamDef {
  std::string name;
  ParamType type = ParamType::Int;
  std::int32_t default_int = 0;
  float default_float = 0;
};

// The rotation or position keys of one track of a clip as a controller uses
// them: the track's bone in the controller's bone table, and the timeline of
// the keys (the distinct lists of key times, numbered controller-wide).
template <class Key>
struct KeysUse {
  std::span<const Key> keys;  // in the clip, which the ClipUse holds
  std::uint32_t timeline = 0;
  int bone = -1;
};

// Key k of up to four rotation tracks with the same key times, a lane a track.
struct RotationLanes {
  Lanes x, y, z, w;                 // the keys' rotations (unused lanes: the identity)
  Lanes cos_arc, inv_sin_arc;       // of each lane's arc from key k - 1 (RotationKey's)
  LaneMask lerped;                  // -1 in the lanes whose arc is 0
  // The distinct arcs of the slerped lanes (the first `arcs`), and for each
  // lane the one whose sine and cosine it takes: mirrored limbs share one.
  std::array<float, 4> arc{};
  std::array<std::uint8_t, 4> arc_of{};
  std::uint8_t arcs = 0;
};

// Up to four rotation tracks of one clip on one timeline, sampled together:
// one key search and fraction, one pass of lane operations (each lane doing
// RotationAt's scalar operations on its own track, in their order).
struct RotationGroup {
  std::span<const RotationKey> times;  // the first track's keys: their times, and a lone track's rotations (count 1)
  std::uint32_t timeline = 0;
  std::uint32_t count = 0;          // tracks, 1..4
  std::array<int, 4> bones{-1, -1, -1, -1};
  std::vector<RotationLanes> keys;  // one per key time
};

// A clip's rotation tracks (in track order) in groups of one timeline, four at
// most to a group, each keeping the tracks' order.
std::vector<RotationGroup> GroupRotations(std::span<const KeysUse<RotationKey>> tracks);

// Four rotations, a lane each.
struct QuatLanes {
  Lanes x, y, z, w;
};
// The group's rotations at `spot` of its key times: lane j is RotationAt of
// track j at that spot, bit for bit.
QuatLanes RotationsAt(const RotationGroup& group, KeySpot spot);

// A clip as one controller uses it: its tracks' rotation and position keys,
// in track order, and the rotation tracks grouped for sampling.
struct ClipUse {
  std::shared_ptr<const ClipData> clip;
  std::vector<KeysUse<RotationKey>> rotations;
  std::vector<KeysUse<PositionKey>> positions;
  std::vector<RotationGroup> rotation_groups;
};

enum class StateKind : std::uint8_t { Clip, Blend, Choice };
struct StateDef {
  std::string name;
  std::int32_t value = 0;
  StateKind kind = StateKind::Clip;
  std::vector<int> clips;  // ClipUse indexes: one (Clip), one per blend point, one per choice value
  Blend2D blend;           // Blend: its points, in clip order
  int x_param = -1, y_param = -1;  // Blend: float parameters
  int choose_param = -1;           // Choice: int parameter
  bool plays_to_end = false;
  bool interrupts = false;
  float cross_fade_s = 0;  // fade into this state
  std::vector<int> bones;  // the bones its clips animate, in the controller's write order
};

// A bone path used by some clip, and which channels any clip animates.
struct BoneDef {
  std::string path;
  bool rotation = false;
  bool position = false;
};

struct ControllerData {
  std::string resource_path;
  std::string file;
  std::vector<ParamDef> params;
  int state_param = -1;
  std::vector<ClipUse> clips;
  std::vector<BoneDef> bones;
  std::vector<int> write_order;  // bone indexes, fewer path steps first (parents before children)
  std::vector<StateDef> states;
  int entry_state = 0;
  std::size_t max_state_clips = 1;  // most clips of one state
  std::size_t max_clip_events = 0;  // most events of one clip
  std::size_t timelines = 0;        // distinct lists of key times over all tracks (KeysUse)

  int FindParam(std::string_view name) const;
  int StateFor(std::int32_t value) const;  // -1 when no state has it
  // True the first time for `key` (warnings given once per controller). Keys
  // name a kind and a parameter, state or bone, never a value; past
  // kMaxWarningKeys distinct keys (names a caller made up) it stays quiet.
  bool FirstTime(std::string_view key) const;
  static constexpr std::size_t kMaxWarningKeys = 256;

 private:
  mutable std::set<std::string, std::less<>> warned_;
};

// Files read so far, by file name; failures are remembered (null data, and for clips the error).
struct CachedClip {
  std::shared_ptr<const ClipData> clip;
  std::string error;
};
struct AnimationCache {
  std::map<std::string, std::shared_ptr<const ControllerData>, std::less<>> controllers;
  std::map<std::string, CachedClip, std::less<>> clips;
};

// Reads and checks the controller at resource path `path` and the clips it
// names (clip files through `cache`). nullptr with `error` ("<file>: <place>: <what>").
std::shared_ptr<const ControllerData> LoadController(Resources& resources, std::string_view path,
                                                     AnimationCache& cache, std::string& error);
// The same from a parsed document; `file` names it in errors.
std::shared_ptr<const ControllerData> ControllerFromJson(const nlohmann::json& doc, const std::string& file,
                                                         std::string_view path, Resources& resources,
                                                         AnimationCache& cache, std::string& error);

// std::fmod(t_s, length_s), bit for bit, for length_s > 0 of float precision
// (a clip's length): the time into the current pass of a looping clip. Whole
// passes are taken off in one exact step when there are fewer than 2^28 of them.
double WrapTime(double t_s, double length_s);

// --- sampling (inline: called for every track of every animator each frame) -----------

template <class Key>
[[gnu::always_inline]] inline KeySpot Locate(std::span<const Key> keys, float t_s, std::uint32_t& cursor) {
  const std::size_t n = keys.size();
  if (t_s <= keys.front().time_s) return {0, 0};
  if (t_s >= keys.back().time_s) return {static_cast<std::uint32_t>(n), 0};
  // The first key after t_s (keys[i - 1].time_s <= t_s < keys[i].time_s): from the
  // cursor when it or the pair after it holds t_s, else by binary search.
  std::size_t i = cursor;
  if (i > 0 && i < n && keys[i - 1].time_s <= t_s && t_s < keys[i].time_s) {
    // the pair of last time
  } else if (i > 0 && i + 1 < n && keys[i - 1].time_s <= t_s && t_s < keys[i + 1].time_s) {
    ++i;  // the next pair
  } else {
    i = static_cast<std::size_t>(
        std::upper_bound(keys.begin(), keys.end(), t_s, [](float t, const Key& k) { return t < k.time_s; }) -
        keys.begin());
  }
  cursor = static_cast<std::uint32_t>(i);
  const Key& a = keys[i - 1];
  const Key& b = keys[i];
  return {static_cast<std::uint32_t>(i), (t_s - a.time_s) / (b.time_s - a.time_s)};
}

inline Quat RotationAt(std::span<const RotationKey> keys, KeySpot spot) {
  if (spot.next == 0) return keys.front().rotation;
  if (spot.next == keys.size()) return keys.back().rotation;
  const RotationKey& a = keys[spot.next - 1];
  const RotationKey& b = keys[spot.next];
  const float u = spot.u;
  const Quat p = a.rotation, q = b.rotation;
  float wa, wb;
  if (b.arc == 0) {
    wa = 1 - u;
    wb = u;
  } else {
    // Slerp weights sin((1-u)arc)/sin(arc) and sin(u arc)/sin(arc), from one sine and cosine.
    const float sin = std::sin(u * b.arc), cos = std::cos(u * b.arc);
    wb = sin * b.inv_sin_arc;
    wa = cos - b.cos_arc * wb;
  }
  return Quat{p.x * wa + q.x * wb, p.y * wa + q.y * wb, p.z * wa + q.z * wb, p.w * wa + q.w * wb}.Normalized();
}

// sqrt in each lane (correctly rounded, as std::sqrt).
inline Lanes SqrtLanes(Lanes v) {
#if defined(__SSE__)
  return __builtin_ia32_sqrtps(v);
#else
  return Lanes{std::sqrt(v[0]), std::sqrt(v[1]), std::sqrt(v[2]), std::sqrt(v[3])};
#endif
}

// Lanes of `a` where `mask` is -1, of `b` where it is 0.
inline Lanes SelectLanes(LaneMask mask, Lanes a, Lanes b) {
  return reinterpret_cast<Lanes>((reinterpret_cast<LaneMask>(a) & mask) | (reinterpret_cast<LaneMask>(b) & ~mask));
}

[[gnu::always_inline]] inline QuatLanes RotationsAt(const RotationGroup& group, KeySpot spot) {
  const RotationLanes* const keys = group.keys.data();
  if (spot.next == 0) return {keys[0].x, keys[0].y, keys[0].z, keys[0].w};
  if (spot.next == group.times.size()) {
    const RotationLanes& k = keys[spot.next - 1];
    return {k.x, k.y, k.z, k.w};
  }
  const RotationLanes& a = keys[spot.next - 1];
  const RotationLanes& b = keys[spot.next];
  const float u = spot.u;
  Lanes wa = Splat(1 - u), wb = Splat(u);
  if (b.arcs != 0) {
    // Slerp weights sin((1-u)arc)/sin(arc) and sin(u arc)/sin(arc), from one sine and cosine.
    float s[4], c[4];
    for (std::size_t i = 0; i < b.arcs; ++i) {
      s[i] = std::sin(u * b.arc[i]);
      c[i] = std::cos(u * b.arc[i]);
    }
    const Lanes sin{s[b.arc_of[0]], s[b.arc_of[1]], s[b.arc_of[2]], s[b.arc_of[3]]};
    const Lanes cos{c[b.arc_of[0]], c[b.arc_of[1]], c[b.arc_of[2]], c[b.arc_of[3]]};
    const Lanes slerp_b = sin * b.inv_sin_arc;
    const Lanes slerp_a = cos - b.cos_arc * slerp_b;
    wa = SelectLanes(b.lerped, wa, slerp_a);
    wb = SelectLanes(b.lerped, wb, slerp_b);
  }
  const QuatLanes q{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
  // Quat::Normalized in each lane.
  const Lanes l = SqrtLanes(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  const LaneMask unit = l > Splat(1e-12f);
  return {SelectLanes(unit, q.x / l, Splat(0)), SelectLanes(unit, q.y / l, Splat(0)),
          SelectLanes(unit, q.z / l, Splat(0)), SelectLanes(unit, q.w / l, Splat(1))};
}

// The four rotations of `q` as x, y, z, w lanes each.
[[gnu::always_inline]] inline std::array<Lanes, 4> Transposed(const QuatLanes& q) {
  const Lanes xy_low = __builtin_shufflevector(q.x, q.y, 0, 4, 1, 5), zw_low = __builtin_shufflevector(q.z, q.w, 0, 4, 1, 5);
  const Lanes xy_high = __builtin_shufflevector(q.x, q.y, 2, 6, 3, 7), zw_high = __builtin_shufflevector(q.z, q.w, 2, 6, 3, 7);
  return {__builtin_shufflevector(xy_low, zw_low, 0, 1, 4, 5), __builtin_shufflevector(xy_low, zw_low, 2, 3, 6, 7),
          __builtin_shufflevector(xy_high, zw_high, 0, 1, 4, 5), __builtin_shufflevector(xy_high, zw_high, 2, 3, 6, 7)};
}

inline Vec3 PositionAt(std::span<const PositionKey> keys, KeySpot spot) {
  if (spot.next == 0) return keys.front().position;
  if (spot.next == keys.size()) return keys.back().position;
  const PositionKey& prev = keys[spot.next - 1];
  const PositionKey& after = keys[spot.next];
  return prev.position + (after.position - prev.position) * spot.u;
}

}  // namespace eng::detail
