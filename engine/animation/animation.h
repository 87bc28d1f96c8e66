#pragma once
// Animation: keyframed clips of named bones driven by a parameter-keyed state
// graph (Animator), and simple particle sprays (ParticleEffect). Both advance
// on scaled frame time in the engine's systems phase, through the one
// AnimationSystem of the engine (added the first time one of them is enabled).
//
//   eng::RegisterAnimationTypes();                  // at start-up, before loading files
//   auto* anim = puppet->AddComponent<eng::Animator>("Anim/Puppet");
//   anim->SetInteger("State", 2);                   // walk; takes effect this frame
//   anim->SetFloat("XInput", 0.3f);
//
// ---------------------------------------------------------------------------
// Controller file: assets/resources/<path>.json, e.g. "Anim/Puppet". JSON, with
// // and /* */ comments. Unknown keys are errors (with a "did you mean").
//
//   {"parameters": [                                 // ints and floats, with defaults (0)
//      {"name": "State", "type": "int", "default": 1},
//      {"name": "AttackInt", "type": "int"},
//      {"name": "XInput", "type": "float"}, {"name": "YInput", "type": "float"}],
//    "state_parameter": "State",                     // the int parameter whose value picks the state
//    "cross_fade_s": 0.1,                            // default fade into a new state (0: a cut); default 0.1
//    "states": [
//      {"name": "Idle", "value": 1, "clip": "Anim/Puppet/Idle"},
//      {"name": "Walk", "value": 2, "blend": {"x": "XInput", "y": "YInput", "clips": [
//         {"clip": "Anim/Puppet/Idle", "at": [0, 0]}, {"clip": "Anim/Puppet/WalkF", "at": [0, 1]},
//         {"clip": "Anim/Puppet/WalkB", "at": [0, -1]}, {"clip": "Anim/Puppet/WalkR", "at": [1, 0]},
//         {"clip": "Anim/Puppet/WalkL", "at": [-1, 0]}]}},
//      {"name": "Attack", "value": 20, "plays_to_end": true,
//       "choose": {"by": "AttackInt", "clips": ["Anim/Puppet/Punch", "Anim/Puppet/Kick", ...]}},
//      {"name": "Hit", "value": 18, "clip": "Anim/Puppet/Hit", "plays_to_end": true, "interrupts": true,
//       "cross_fade_s": 0.05},
//      {"name": "Death", "value": 19, "clip": "Anim/Puppet/Death", "interrupts": true}]}
//
//  - A state plays one "clip", a "blend" of clips placed at points of the plane
//    of two float parameters (weights: barycentric in the triangle of points
//    around the input; outside them, the nearest point of their outline), or a
//    "choose"n clip: clips[v] for the int parameter's value v (clamped into
//    range, with a warning). The choice is made when the state is entered:
//    changing the choosing parameter later does not restart the running clip.
//  - When the state parameter's value changes, the state with that value is
//    entered, fading over the new state's cross_fade_s from the pose of that
//    moment. A value no state has keeps the current state (a warning once).
//    The first state is the one of the parameter's default (else the first listed).
//  - "plays_to_end": once entered, the state's clip runs to its end (for a
//    looping clip: to the end of the pass) whatever the value says, unless the
//    value names an "interrupts" state. At the end it enters the state of the
//    value then: the same state again (or a value no state has) restarts it
//    with a fresh choice (a looping clip whose choice is unchanged just goes
//    on). Not allowed on blends.
//  - A state that is not plays_to_end with a non-looping clip holds the clip's
//    last pose once it ends (death).
//  - A clip is a resource path of a clip file or an inline clip object.
//
// Clip file (e.g. assets/resources/Anim/Puppet/Punch.json):
//
//   {"name": "Punch",                                // optional; default: the resource path (inline: the state's name)
//    "length_s": 0.6,                                // > 0; default: the last key or event time
//    "loop": false,
//    "tracks": [
//      {"bone": "Body/ArmR",                          // path below the animated object; "" is the object itself
//       "rotation": [[0, 0, 0, 0], [0.3, -80, 0, 0], [0.6, 0, 0, 0]],   // [time_s, pitch_deg, yaw_deg, roll_deg]
//       "position": [[0, 0, 1.2, 0], [0.3, 0, 1.2, 0.2]]}],             // [time_s, x, y, z], optional
//    "events": [{"name": "AttackFinish", "time_s": 0.6}]}
//
//  - Euler angles as in eng::Quat::Euler (yaw about y, then pitch about x, then
//    roll about z). Key times strictly increase, within 0..length_s. Between keys
//    rotations are slerped and positions lerped; before the first key and after
//    the last the nearest key holds. A looping clip wraps from length_s to 0
//    (repeat the first key at length_s for a seamless loop).
//  - Each bone a clip names gets its local rotation (and local position, if the
//    clip has position keys) set every frame the clip plays; bones of a state's
//    clips that a clip leaves out are pulled toward their pose when the animator
//    bound them (its rest pose).
//  - Events fire for every event time inside the stretch of clip time a frame
//    covers (t0, t1] (from 0 inclusive when a clip starts), across a loop wrap
//    too, at most once per event per frame and so exactly once per pass at
//    normal frame rates. An event at the very end of a non-looping clip fires.
//    Delivery: eng::SendMessage(animated object, name), which calls the
//    operation of that name on the object's components that registered one
//    (message.h), during the systems phase of the frame (after OnFrame and
//    routines). A handler may set parameters (seen at once by the end of a
//    plays_to_end clip) or destroy the object (later events of that frame are
//    then dropped). Only the current state's clip fires events (in a blend, the
//    clip with the largest weight); the pose a cross-fade starts from fires none.
//
// A bad controller or clip file is one error naming the file and the place in
// it ("...Puppet.json: states[2].choose.clips[1]: ..."); animators on it then
// do nothing. Files are read and checked once per engine and path.
// ---------------------------------------------------------------------------
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/math.h"

namespace eng {

class Animator;
class ParticleEffect;
namespace detail {
struct AnimatorRuntime;
struct ControllerData;
struct AnimationCache;
struct ParticleBlock;
}  // namespace detail

// Registers "Animator" and "ParticleEffect" with the field registry so scene
// and prefab files can name them. Later calls do nothing.
void RegisterAnimationTypes();

// Plays a controller on its object's bone objects.
class Animator final : public Component {
 public:
  // Resource path of the controller file ("Anim/Puppet"). Read when the
  // animator is first used; changing it later loads the new controller then
  // (parameters back to their defaults, state machine restarted).
  std::string controller;

  Animator();
  explicit Animator(std::string controller_path);
  ~Animator() override;
  static void DescribeFields(Fields<Animator>& f);

  // --- parameters --------------------------------------------------------------
  // By name: an unknown name or one of the other type is a warning once per
  // name and is ignored (getters give 0). Without a valid controller: silent.
  // Values set during a frame are seen by the animation step of that frame.
  void SetInteger(std::string_view name, std::int32_t value);
  void SetFloat(std::string_view name, float value);
  std::int32_t GetInteger(std::string_view name) const;
  float GetFloat(std::string_view name) const;
  // The same by index, for callers that set parameters every frame:
  // ParameterIndex is -1 for an unknown name (no warning); a bad index is ignored.
  int ParameterIndex(std::string_view name) const;
  // The index of a float (integer) parameter; -1 (no warning) when there is no
  // parameter of that name and type.
  int FloatParameterIndex(std::string_view name) const;
  int IntegerParameterIndex(std::string_view name) const;
  // Changes each time the controller is (re)loaded: indices taken before are stale.
  std::uint32_t ControllerGeneration() const;
  void SetIntegerAt(int index, std::int32_t value);
  void SetFloatAt(int index, float value);
  // Several parameters by index under one controller check, for callers that
  // set a few every physics step: each written as SetFloatAt (`is_float`) or
  // SetIntegerAt would, in order. When the controller's generation is no longer
  // `generation` (it was (re)loaded, this call included) nothing is written and
  // the result is false: take the indices again.
  struct ParameterWrite {  // every member set by the caller
    int index;
    bool is_float;
    float f;           // the value when is_float
    std::int32_t i;    // else this one
  };
  bool SetParametersAt(std::uint32_t generation, std::span<const ParameterWrite> writes);

  // --- what is playing (empty / 0 before the first animated frame) ---------------
  bool HasController() const;               // a valid controller is loaded
  std::string_view CurrentStateName() const;
  std::int32_t CurrentStateValue() const;   // the "value" of the current state
  std::string_view CurrentClipName() const;  // the clip's "name" (default: its resource path)
  float ClipTime_s() const;                 // time inside the current clip's pass, 0..length_s
  bool InCrossFade() const;

  // Looks the bone objects up again (after the hierarchy below the object
  // changed) and takes their current local poses as the rest pose.
  void Rebind();

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class AnimationSystem;
  void Advance(float frame_time_s);
  detail::AnimatorRuntime& Runtime() const;  // loads the controller when due
  [[gnu::cold]] detail::AnimatorRuntime& Load() const;  // (re)loads it
  std::unique_ptr<detail::AnimatorRuntime> rt_;
};

// A colour with components 0..1.
struct Rgba {
  float r = 1, g = 1, b = 1, a = 1;
};

// A spray of point particles, emitted from the object's origin along its
// local +z and simulated in its local space (so the spray follows the object).
// Particles fly straight at `speed`, fall with `gravity` (world down), and fade
// out over their lifetime. Emission is spread evenly over the first
// (duration - lifetime_s) seconds after Play (all at once when that is 0 or
// less); the effect is finished `duration` seconds after Play.
class ParticleEffect final : public Component {
 public:
  std::int32_t count = 40;            // particles per play, 0..10000
  float lifetime_s = 0.4f;            // life of one particle, s
  float speed = 2.0f;                 // initial speed, m/s
  float spread_deg = 25.0f;           // half-angle of the emission cone around local +z, degrees
  float gravity = 9.81f;              // downward acceleration, m/s²
  float size = 0.04f;                 // particle diameter, m (for the renderer)
  std::vector<float> colour{1, 1, 1, 1};  // RGBA, 0..1; alpha fades to 0 over each particle's life
  float duration = 0.6f;              // s from Play to finished
  bool play_on_create = false;        // Play() when the component is created
  bool destroy_when_finished = false;  // destroy the object when finished

  static void DescribeFields(Fields<ParticleEffect>& f);

  // Starts (or restarts) the spray now. Bad field values are a warning and a
  // default; on a component not attached to a live object, an error and nothing.
  void Play();
  // Ends the spray at once (no particles; not finished).
  void Stop();
  bool IsPlaying() const { return playing_; }
  bool IsFinished() const { return finished_; }  // played to its duration since the last Play

  // Live particles, in the object's local space; same order in both. Worked
  // out when first asked for after a frame moved them; valid until the next frame.
  std::size_t ParticleCount() const;
  std::span<const Vec3> Positions() const;
  std::span<const Rgba> Colours() const;

  ParticleEffect();
  ~ParticleEffect() override;
  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class AnimationSystem;
  void Advance(float frame_time_s);
  void Emit(int n, Vec3 local_speed_scale);
  void Clear();
  std::uint32_t NextRandom();

  bool playing_ = false;
  bool finished_ = false;
  float elapsed_s_ = 0;
  int emitted_ = 0;
  int play_count_ = 0;  // sanitised copies of the fields, taken at Play
  float play_lifetime_s_ = 0, play_duration_s_ = 0, play_cos_spread_ = 1;
  Rgba play_colour_;
  std::uint32_t random_state_ = 1;
  // The live particles, four a block: particle i in lane i % 4 of block i / 4.
  std::vector<detail::ParticleBlock> blocks_;
  std::size_t particle_count_ = 0;
  mutable std::vector<Vec3> positions_;  // of the particles, when !positions_stale_
  mutable std::vector<Rgba> colours_;
  mutable bool positions_stale_ = false, colours_stale_ = false;
};

// The engine's animation step: advances every enabled Animator, then every
// ParticleEffect, on the frame's scaled time; caches checked controller files.
class AnimationSystem : public System {
 public:
  // The engine's animation system, added when missing.
  static AnimationSystem& Of(Engine& engine);
  explicit AnimationSystem(Engine& engine);
  ~AnimationSystem() override;

  void Frame(float frame_time_s) override;

  // The checked controller at resource path `path` (with its clips), read once;
  // nullptr after one error log when the path or a file is bad (remembered too).
  std::shared_ptr<const detail::ControllerData> Controller(std::string_view path);
  // Forgets the files read so far (editing tools, tests); animators keep theirs.
  void ClearCache();
  // The enabled particle effects, in the order they were enabled (outside the
  // animation pass; during it an entry removed meanwhile reads nullptr).
  const std::vector<ParticleEffect*>& Effects() const { return effects_; }

 private:
  friend class Animator;
  friend class ParticleEffect;
  void Add(Animator* a);
  void Remove(Animator* a);
  void Add(ParticleEffect* e);
  void Remove(ParticleEffect* e);
  void Compact();

  Engine& engine_;
  std::vector<Animator*> animators_;  // nullptr: removed during a pass
  std::vector<ParticleEffect*> effects_;
  bool in_pass_ = false;
  bool dirty_ = false;
  std::unique_ptr<detail::AnimationCache> cache_;
};

}  // namespace eng
