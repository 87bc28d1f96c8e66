#pragma once
// Checked controller and clip data (formats in engine/animation/animation.h),
// shared by every Animator on the same controller. Immutable once loaded,
// except for the sets of warnings already given. Engine-internal.
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/internal/blend2d.h"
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
// Pose of a track at clip time t_s (the nearest key outside the keys' span).
// `cursor` is the caller's memory of the key pair used last (any value at
// first): time moving forward finds its pair there or in the next one, with
// no search; the result is the same whatever it holds.
Quat SampleRotation(const std::vector<RotationKey>& keys, float t_s, std::uint32_t& cursor);
Vec3 SamplePosition(const std::vector<PositionKey>& keys, float t_s, std::uint32_t& cursor);

enum class ParamType : std::uint8_t { Int, Float };
struct ParamDef {
  std::string name;
  ParamType type = ParamType::Int;
  std::int32_t default_int = 0;
  float default_float = 0;
};

// A clip as one controller uses it: each track's bone in the controller's bone table.
struct ClipUse {
  std::shared_ptr<const ClipData> clip;
  std::vector<int> track_bone;
  std::uint32_t first_cursor = 0;  // of its tracks' key cursors (two a track) in an animator's table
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
  std::vector<StateDef> states;
  int entry_state = 0;
  std::size_t max_state_clips = 1;  // most clips of one state
  std::size_t max_clip_events = 0;  // most events of one clip
  std::size_t key_cursors = 0;      // two a track of every clip use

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

}  // namespace eng::detail
