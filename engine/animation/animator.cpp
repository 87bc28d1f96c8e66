// Animator: parameters, the state machine, pose evaluation and clip events.
//
// Per frame (AnimationSystem::Frame, scaled time dt > 0):
//   1. the state parameter's value may switch the state (unless the state is
//      locked playing to its end and the new one does not interrupt);
//   2. the state's clock advances; the events of the stretch are collected;
//   3. the pose (clip samples, blend weights, cross-fade from the snapshot of
//      the pose at the switch, rest pose for the remainder) is written to the bones;
//   4. the events are sent (handlers may set parameters or destroy the object);
//   5. a plays-to-end state whose clip pass ended enters the state of the value now.
// Nothing in a frame allocates: buffers are sized when the controller is bound.
#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/animation/animation.h"
#include "engine/animation/internal/controller.h"
#include "engine/core/log.h"
#include "engine/core/message.h"

namespace eng {
namespace detail {

struct ParamValue {
  std::int32_t i = 0;
  float f = 0;
};

struct DueEvent {
  const ClipEvent* event;
};

// A bone's rest pose (when bound), the pose a cross-fade starts from, and the
// sum of this frame's weighted clip samples.
struct BonePose {
  Lanes acc_rot{0, 0, 0, 0};  // the sums (x, y, z, w): zero outside WritePose
  Vec3 acc_pos;
  float acc_rot_w = 0, acc_pos_w = 0;
  Quat rest_rot, from_rot;
  Vec3 rest_pos, from_pos;
};

// The spot last found on one timeline, for the clip time whose bits are `t_bits`.
struct TimelineSpot {
  std::uint32_t cursor = 0;
  bool known = false;
  std::uint32_t t_bits = 0;
  KeySpot spot;
};

struct AnimatorRuntime {
  std::string loaded_path;  // the `controller` value the data below belongs to
  bool load_tried = false;
  std::shared_ptr<const ControllerData> ctrl;
  std::uint32_t generation = 0;  // changes when the controller is (re)loaded
  std::vector<ParamValue> values;

  bool bones_bound = false;
  std::vector<Ref<Object>> bones;
  std::vector<BonePose> poses;  // per bone
  std::vector<float> weights;  // of the current state's clips
  int weights_state = -1;      // the blend state and input `weights` were made for
  std::uint32_t weights_x = 0, weights_y = 0;  // the input's bits
  std::vector<TimelineSpot> spots;  // per timeline (KeysUse::timeline)
  std::vector<DueEvent> due;

  int state = -1;
  int clip = -1;  // ClipUse of the current clip (the heaviest one in a blend)
  double time_s = 0;  // since the state was entered
  bool fresh = true;  // the next stretch includes time 0
  bool finished = false;  // a plays-to-end clip reached its end
  float fade_s = 0, fade_length_s = 0;
  bool state_for_known = false;  // state_for is the state of state_for_value (or -1)
  std::int32_t state_for_value = 0;
  int state_for = -1;
  std::int32_t missing_value = 0;  // last state value warned about as having no state
  bool missing_warned = false;
};

}  // namespace detail

namespace {

using detail::AnimatorRuntime;
using detail::ClipData;
using detail::ControllerData;
using detail::StateDef;
using detail::StateKind;

double LocalTime(const ClipData& clip, double t_s) {
  const double length = clip.length_s;
  if (clip.loop) return detail::WrapTime(t_s, length);
  return std::min(t_s, length);
}

// Collects events of `clip` in the state-clock stretch (t0, t1] ([t0, t1] when `fresh`).
void CollectEvents(const ClipData& clip, double t0, double t1, bool fresh, std::vector<detail::DueEvent>& out) {
  const double length = clip.length_s;
  const double lo = fresh ? t0 - 1e-9 : t0;
  for (const detail::ClipEvent& e : clip.events) {
    const double at = e.time_s;
    bool fires;
    if (clip.loop) {
      // The first occurrence at + k*length (k >= 0) after lo.
      double k = std::max(0.0, std::floor((lo - at) / length) + 1);
      double when = at + k * length;
      if (when <= lo) when += length;  // rounding
      fires = when <= t1;
    } else {
      fires = at > lo && at <= std::min(t1, length);
    }
    if (fires) out.push_back({&e});
  }
}

bool PassEnded(const ClipData& clip, double t0, double t1) {
  if (clip.loop) return std::floor(t1 / clip.length_s) > std::floor(t0 / clip.length_s);
  return t0 < clip.length_s && t1 >= clip.length_s;
}

}  // namespace

// ---------------------------------------------------------------------------------

Animator::Animator() : rt_(std::make_unique<detail::AnimatorRuntime>()) {}
Animator::Animator(std::string controller_path)
    : controller(std::move(controller_path)), rt_(std::make_unique<detail::AnimatorRuntime>()) {}
Animator::~Animator() = default;

void Animator::DescribeFields(Fields<Animator>& f) { f.Add("controller", &Animator::controller); }

void Animator::OnEnable() { AnimationSystem::Of(GetEngine()).Add(this); }

void Animator::OnDisable() {
  if (auto* system = GetEngine().GetSystem<AnimationSystem>()) system->Remove(this);
}

namespace {
// Whether a and b, both n bytes long (8 to 16), hold the same bytes: their
// first and last eight bytes compared as words.
[[gnu::always_inline]] inline bool SameWords(const char* a, const char* b, std::size_t n) {
  std::uint64_t a0, a1, b0, b1;
  std::memcpy(&a0, a, 8);
  std::memcpy(&b0, b, 8);
  std::memcpy(&a1, a + n - 8, 8);
  std::memcpy(&b1, b + n - 8, 8);
  return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}
// Whether a and b hold the same bytes: resource paths of 8 to 16 bytes (the
// usual ones) in two word compares, without a library call.
[[gnu::always_inline]] inline bool SameBytes(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  if (n < 8 || n > 16) return a == b;
  return SameWords(a.data(), b.data(), n);
}
}  // namespace

// Called by every parameter setter and query: the check stays small enough to inline.
inline detail::AnimatorRuntime& Animator::Runtime() const {
  AnimatorRuntime& rt = *rt_;
  if (rt.load_tried && SameBytes(rt.loaded_path, controller)) [[likely]] return rt;
  return Load();
}

detail::AnimatorRuntime& Animator::Load() const {
  AnimatorRuntime& rt = *rt_;
  // (Re)load: everything but the generation starts over.
  const std::uint32_t generation = rt.generation + 1;
  rt = AnimatorRuntime{};
  rt.generation = generation;
  rt.load_tried = true;
  rt.loaded_path = controller;
  if (controller.empty()) {
    Log::Error("Animator on {}: no controller resource path is set", Owner()->Path());
    return rt;
  }
  rt.ctrl = AnimationSystem::Of(GetEngine()).Controller(controller);
  if (!rt.ctrl) return rt;
  const ControllerData& c = *rt.ctrl;
  rt.values.resize(c.params.size());
  for (std::size_t i = 0; i < c.params.size(); ++i) {
    rt.values[i].i = c.params[i].default_int;
    rt.values[i].f = c.params[i].default_float;
  }
  const std::size_t n = c.bones.size();
  rt.bones.resize(n);
  rt.poses.resize(n);
  rt.weights.resize(c.max_state_clips);
  rt.spots.resize(c.timelines);
  rt.due.reserve(c.max_clip_events);
  return rt;
}

void Animator::Rebind() {
  AnimatorRuntime& rt = Runtime();
  if (!rt.ctrl) return;
  const ControllerData& c = *rt.ctrl;
  Object* root = Owner();
  for (std::size_t i = 0; i < c.bones.size(); ++i) {
    const std::string& path = c.bones[i].path;
    Object* bone = path.empty() ? root : root->FindChild(path);
    rt.bones[i] = bone;
    if (bone) {
      rt.poses[i].rest_rot = bone->LocalRotation();
      rt.poses[i].rest_pos = bone->LocalPosition();
    } else if (c.FirstTime("bone:" + path)) {
      Log::Warning("Animator on {}: the controller \"{}\" animates \"{}\", which is not below the object", root->Path(),
                   c.resource_path, path);
    }
  }
  rt.bones_bound = true;
}

// --- parameters --------------------------------------------------------------------

namespace {
// The index of parameter `name` of `type`, or -1 after a warning (once per name).
int CheckedParam(const Animator& a, const AnimatorRuntime& rt, std::string_view name, detail::ParamType type) {
  if (!rt.ctrl) return -1;
  const int index = rt.ctrl->FindParam(name);
  if (index >= 0 && rt.ctrl->params[index].type == type) return index;
  if (rt.ctrl->FirstTime(fmt::format("param:{}", name))) {
    if (index < 0) {
      Log::Warning("Animator on {}: the controller \"{}\" has no parameter \"{}\"", a.Owner()->Path(),
                   rt.ctrl->resource_path, name);
    } else {
      Log::Warning("Animator on {}: the parameter \"{}\" of \"{}\" is not {}", a.Owner()->Path(), name,
                   rt.ctrl->resource_path, type == detail::ParamType::Int ? "an int" : "a float");
    }
  }
  return -1;
}
}  // namespace

void Animator::SetInteger(std::string_view name, std::int32_t value) {
  AnimatorRuntime& rt = Runtime();
  if (int i = CheckedParam(*this, rt, name, detail::ParamType::Int); i >= 0) rt.values[i].i = value;
}

void Animator::SetFloat(std::string_view name, float value) {
  AnimatorRuntime& rt = Runtime();
  if (int i = CheckedParam(*this, rt, name, detail::ParamType::Float); i >= 0) rt.values[i].f = value;
}

std::int32_t Animator::GetInteger(std::string_view name) const {
  AnimatorRuntime& rt = Runtime();
  int i = CheckedParam(*this, rt, name, detail::ParamType::Int);
  return i >= 0 ? rt.values[i].i : 0;
}

float Animator::GetFloat(std::string_view name) const {
  AnimatorRuntime& rt = Runtime();
  int i = CheckedParam(*this, rt, name, detail::ParamType::Float);
  return i >= 0 ? rt.values[i].f : 0.0f;
}

int Animator::ParameterIndex(std::string_view name) const {
  AnimatorRuntime& rt = Runtime();
  return rt.ctrl ? rt.ctrl->FindParam(name) : -1;
}

int Animator::FloatParameterIndex(std::string_view name) const {
  AnimatorRuntime& rt = Runtime();
  const int i = rt.ctrl ? rt.ctrl->FindParam(name) : -1;
  return i >= 0 && rt.ctrl->params[i].type == detail::ParamType::Float ? i : -1;
}

int Animator::IntegerParameterIndex(std::string_view name) const {
  AnimatorRuntime& rt = Runtime();
  const int i = rt.ctrl ? rt.ctrl->FindParam(name) : -1;
  return i >= 0 && rt.ctrl->params[i].type == detail::ParamType::Int ? i : -1;
}

std::uint32_t Animator::ControllerGeneration() const { return Runtime().generation; }

void Animator::SetIntegerAt(int index, std::int32_t value) {
  AnimatorRuntime& rt = Runtime();
  if (!rt.ctrl || index < 0 || index >= static_cast<int>(rt.values.size())) return;
  if (rt.ctrl->params[index].type == detail::ParamType::Int) rt.values[index].i = value;
}

void Animator::SetFloatAt(int index, float value) {
  AnimatorRuntime& rt = Runtime();
  if (!rt.ctrl || index < 0 || index >= static_cast<int>(rt.values.size())) return;
  if (rt.ctrl->params[index].type == detail::ParamType::Float) rt.values[index].f = value;
}

namespace {
// True only when a and b are resource paths of 8 to 16 bytes holding the same
// bytes (no library call); false says nothing.
[[gnu::always_inline]] inline bool SameWordBytes(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  return n == b.size() && n >= 8 && n <= 16 && SameWords(a.data(), b.data(), n);
}

[[gnu::always_inline]] inline bool WriteParameters(AnimatorRuntime& rt, std::uint32_t generation,
                                                   std::span<const Animator::ParameterWrite> writes) {
  if (rt.generation != generation) return false;
  if (!rt.ctrl) return true;
  const int n = static_cast<int>(rt.values.size());
  for (const Animator::ParameterWrite& w : writes) {
    if (w.index < 0 || w.index >= n) continue;
    const bool is_float = rt.ctrl->params[w.index].type == detail::ParamType::Float;
    if (is_float != w.is_float) continue;
    if (is_float) {
      rt.values[w.index].f = w.f;
    } else {
      rt.values[w.index].i = w.i;
    }
  }
  return true;
}
}  // namespace

bool Animator::SetParametersAt(std::uint32_t generation, std::span<const ParameterWrite> writes) {
  // Every physics step: a loaded controller whose path is two words long
  // needs no call here (no registers to save); anything else goes through
  // Runtime(), which compares any path and (re)loads when due.
  AnimatorRuntime& rt = *rt_;
  if (rt.load_tried && SameWordBytes(rt.loaded_path, controller)) [[likely]] {
    return WriteParameters(rt, generation, writes);
  }
  constexpr auto checked = [](const Animator* self, std::uint32_t g, std::span<const ParameterWrite> w)
                               __attribute__((noinline, cold)) { return WriteParameters(self->Runtime(), g, w); };
  return checked(this, generation, writes);
}

// --- queries ------------------------------------------------------------------------

bool Animator::HasController() const { return Runtime().ctrl != nullptr; }

std::string_view Animator::CurrentStateName() const {
  const AnimatorRuntime& rt = Runtime();
  return rt.ctrl && rt.state >= 0 ? std::string_view(rt.ctrl->states[rt.state].name) : std::string_view{};
}

std::int32_t Animator::CurrentStateValue() const {
  const AnimatorRuntime& rt = Runtime();
  return rt.ctrl && rt.state >= 0 ? rt.ctrl->states[rt.state].value : 0;
}

std::string_view Animator::CurrentClipName() const {
  const AnimatorRuntime& rt = Runtime();
  return rt.ctrl && rt.clip >= 0 ? std::string_view(rt.ctrl->clips[rt.clip].clip->name) : std::string_view{};
}

float Animator::ClipTime_s() const {
  const AnimatorRuntime& rt = Runtime();
  if (!rt.ctrl || rt.clip < 0) return 0;
  return static_cast<float>(LocalTime(*rt.ctrl->clips[rt.clip].clip, rt.time_s));
}

bool Animator::InCrossFade() const {
  const AnimatorRuntime& rt = Runtime();
  return rt.fade_length_s > 0 && rt.fade_s < rt.fade_length_s;
}

// --- the frame ----------------------------------------------------------------------

namespace {

int LookUpWantedState(const Animator& a, AnimatorRuntime& rt);

// The state the state parameter names, or -1 (a warning once per value).
[[gnu::always_inline]] inline int WantedState(const Animator& a, AnimatorRuntime& rt) {
  // The state of a value never changes: the one of the last value is kept.
  const std::int32_t value = rt.values[rt.ctrl->state_param].i;
  if (rt.state_for_known && rt.state_for_value == value && rt.state_for >= 0) [[likely]] return rt.state_for;
  return LookUpWantedState(a, rt);
}

int LookUpWantedState(const Animator& a, AnimatorRuntime& rt) {
  const ControllerData& c = *rt.ctrl;
  const std::int32_t value = rt.values[c.state_param].i;
  if (!rt.state_for_known || rt.state_for_value != value) {
    rt.state_for = c.StateFor(value);
    rt.state_for_value = value;
    rt.state_for_known = true;
  }
  const int s = rt.state_for;
  if (s < 0 && !(rt.missing_warned && rt.missing_value == value)) {
    rt.missing_warned = true;
    rt.missing_value = value;
    if (c.FirstTime("no-state:" + c.params[c.state_param].name)) {
      Log::Warning("Animator on {}: the controller \"{}\" has no state for {} = {}; the state stays", a.Owner()->Path(),
                   c.resource_path, c.params[c.state_param].name, value);
    }
  }
  return s;
}

int ChooseClip(const Animator& a, AnimatorRuntime& rt, const StateDef& s) {
  const ControllerData& c = *rt.ctrl;
  std::int32_t v = rt.values[s.choose_param].i;
  const std::int32_t last = static_cast<std::int32_t>(s.clips.size()) - 1;
  if (v < 0 || v > last) {
    if (c.FirstTime(fmt::format("no-choice:{}:{}", c.params[s.choose_param].name, s.name))) {
      Log::Warning("Animator on {}: {} = {} chooses no clip of state \"{}\" (0..{}); clip {} plays", a.Owner()->Path(),
                   c.params[s.choose_param].name, v, s.name, last, v < 0 ? 0 : last);
    }
    v = std::clamp(v, 0, last);
  }
  return s.clips[v];
}

// Enters state `s` at time 0; with a fade, from the bones' pose now.
void Enter(const Animator& a, AnimatorRuntime& rt, int s, bool fade) {
  const ControllerData& c = *rt.ctrl;
  const StateDef& def = c.states[s];
  rt.fade_s = 0;
  rt.fade_length_s = fade ? def.cross_fade_s : 0;
  if (rt.fade_length_s > 0) {
    for (std::size_t i = 0; i < rt.bones.size(); ++i) {
      detail::BonePose& pose = rt.poses[i];
      if (Object* bone = rt.bones[i].Get()) {
        pose.from_rot = bone->LocalRotation();
        pose.from_pos = bone->LocalPosition();
      } else {
        pose.from_rot = pose.rest_rot;
        pose.from_pos = pose.rest_pos;
      }
    }
  }
  rt.state = s;
  rt.time_s = 0;
  rt.fresh = true;
  rt.finished = false;
  switch (def.kind) {
    case StateKind::Clip: rt.clip = def.clips[0]; break;
    case StateKind::Choice: rt.clip = ChooseClip(a, rt, def); break;
    case StateKind::Blend: rt.clip = def.clips[0]; break;  // the heaviest one, from the first frame on
  }
}

// acc += q w, q on the same hemisphere as the sum so far (x, y, z, w lanes;
// the dot product's terms added in Dot's order).
[[gnu::always_inline]] inline void AddRotation(Lanes& acc, Lanes q, float w) {
  const Lanes terms = acc * q;
  if (((terms[0] + terms[1]) + terms[2]) + terms[3] < 0) q = -q;
  acc += q * Splat(w);
}

// The spot of clip time t_s on `timeline` (of `keys`' times): found once for
// all tracks with those key times at that time.
template <class Key>
detail::KeySpot SpotOn(AnimatorRuntime& rt, std::uint32_t timeline, std::span<const Key> keys, float t_s) {
  detail::TimelineSpot& s = rt.spots[timeline];
  const auto bits = std::bit_cast<std::uint32_t>(t_s);
  if (!s.known || s.t_bits != bits) {
    s.spot = detail::Locate(keys, t_s, s.cursor);
    s.t_bits = bits;
    s.known = true;
  }
  return s.spot;
}

// Adds the samples of clip `use` at clip time t_s, weighted by w. (Each bone
// has one track in a clip: its rotation and position sums are apart.)
void Accumulate(AnimatorRuntime& rt, const detail::ClipUse& use, float t_s, float w) {
  detail::BonePose* const poses = rt.poses.data();
  for (const detail::RotationGroup& g : use.rotation_groups) {
    const detail::KeySpot spot = SpotOn(rt, g.timeline, g.times, t_s);
    if (g.count == 1) {  // a group of one track (alone on its key times, or left over past four): cheaper outside lanes
      detail::BonePose& pose = poses[g.bones[0]];
      AddRotation(pose.acc_rot, LanesOf(detail::RotationAt(g.times, spot)), w);
      pose.acc_rot_w += w;
      continue;
    }
    const std::array<Lanes, 4> q = detail::Transposed(detail::RotationsAt(g, spot));
    const auto add = [&](std::size_t j) {
      detail::BonePose& pose = poses[g.bones[j]];
      AddRotation(pose.acc_rot, q[j], w);
      pose.acc_rot_w += w;
    };
    add(0);
    add(1);  // two tracks at least here
    if (g.count > 2) add(2);
    if (g.count > 3) add(3);
  }
  for (const detail::KeysUse<detail::PositionKey>& p : use.positions) {
    detail::BonePose& pose = poses[p.bone];
    pose.acc_pos += detail::PositionAt(p.keys, SpotOn(rt, p.timeline, p.keys, t_s)) * w;
    pose.acc_pos_w += w;
  }
}

// Clip time within a clip at state time t_s, kept for the next clip of the same
// length and looping (a blend's clips usually share both).
class ClipClock {
 public:
  explicit ClipClock(double state_time_s) : state_time_s_(state_time_s) {}
  float At(const ClipData& clip) {
    if (!known_ || clip.length_s != length_s_ || clip.loop != loop_) {
      t_s_ = static_cast<float>(LocalTime(clip, state_time_s_));
      length_s_ = clip.length_s;
      loop_ = clip.loop;
      known_ = true;
    }
    return t_s_;
  }

 private:
  double state_time_s_;
  bool known_ = false;
  float length_s_ = 0;
  bool loop_ = false;
  float t_s_ = 0;
};

void ClearSums(detail::BonePose& pose) {
  pose.acc_rot = Lanes{0, 0, 0, 0};
  pose.acc_pos = {};
  pose.acc_rot_w = 0;
  pose.acc_pos_w = 0;
}

void WritePose(AnimatorRuntime& rt) {
  const ControllerData& c = *rt.ctrl;
  const StateDef& def = c.states[rt.state];
  const bool fading = rt.fade_length_s > 0 && rt.fade_s < rt.fade_length_s;
  const float f = fading ? rt.fade_s / rt.fade_length_s : 1.0f;
  ClipClock clock(rt.time_s);
  if (def.kind == StateKind::Blend) {
    for (std::size_t i = 0; i < def.clips.size(); ++i) {
      if (rt.weights[i] > 0) {
        const detail::ClipUse& use = c.clips[def.clips[i]];
        Accumulate(rt, use, clock.At(*use.clip), rt.weights[i] * f);
      }
    }
  } else {
    const detail::ClipUse& use = c.clips[rt.clip];
    Accumulate(rt, use, clock.At(*use.clip), f);
  }
  // Sums are zero outside WritePose: only bones of the state's clips have any.
  for (const int i : fading ? c.write_order : def.bones) {
    detail::BonePose& pose = rt.poses[i];
    Object* bone = rt.bones[i].Get();
    if (!bone) {
      ClearSums(pose);
      continue;
    }
    const detail::BoneDef& bd = c.bones[i];
    if (bd.rotation && (fading || pose.acc_rot_w > 0)) {
      Lanes& acc = pose.acc_rot;
      if (fading) AddRotation(acc, LanesOf(pose.from_rot), 1 - f);
      const float covered = fading ? pose.acc_rot_w + (1 - f) : pose.acc_rot_w;
      if (covered < 0.9999f) AddRotation(acc, LanesOf(pose.rest_rot), 1 - covered);
      bone->SetLocalRotation(Quat{acc[0], acc[1], acc[2], acc[3]});
    }
    if (bd.position && (fading || pose.acc_pos_w > 0)) {
      Vec3 p = pose.acc_pos;
      float covered = pose.acc_pos_w;
      if (fading) {
        p += pose.from_pos * (1 - f);
        covered += 1 - f;
      }
      if (covered < 0.9999f) p += pose.rest_pos * (1 - covered);
      bone->SetLocalPosition(p);
    }
    ClearSums(pose);
  }
}

}  // namespace

void Animator::Advance(float frame_time_s) {
  if (!(frame_time_s > 0)) return;  // paused time: nothing moves, nothing fires
  AnimatorRuntime& rt = Runtime();
  if (!rt.ctrl) return;
  if (!rt.bones_bound) Rebind();
  const ControllerData& c = *rt.ctrl;

  // 1. the parameter's state
  if (rt.state < 0) {
    const int want = WantedState(*this, rt);
    Enter(*this, rt, want >= 0 ? want : c.entry_state, /*fade=*/false);
  } else if (const int want = WantedState(*this, rt); want >= 0 && want != rt.state) {
    const StateDef& cur = c.states[rt.state];
    const bool locked = cur.plays_to_end && !rt.finished;
    if (!locked || c.states[want].interrupts) Enter(*this, rt, want, /*fade=*/true);
  }

  // 2. time and events
  const StateDef& def = c.states[rt.state];
  if (def.kind == StateKind::Blend) {
    const Vec2 input{rt.values[def.x_param].f, rt.values[def.y_param].f};
    // The same state and input (bit for bit) give the same weights: kept.
    const auto x_bits = std::bit_cast<std::uint32_t>(input.x), y_bits = std::bit_cast<std::uint32_t>(input.y);
    if (rt.weights_state != rt.state || rt.weights_x != x_bits || rt.weights_y != y_bits) {
      def.blend.Weights(input, rt.weights.data());
      rt.weights_state = rt.state;
      rt.weights_x = x_bits;
      rt.weights_y = y_bits;
    }
    std::size_t heaviest = 0;
    for (std::size_t i = 1; i < def.clips.size(); ++i)
      if (rt.weights[i] > rt.weights[heaviest]) heaviest = i;
    rt.clip = def.clips[heaviest];
  }
  const ClipData& clip = *c.clips[rt.clip].clip;
  const double t0 = rt.time_s, t1 = t0 + frame_time_s;
  rt.due.clear();
  CollectEvents(clip, t0, t1, rt.fresh, rt.due);
  const bool pass_ended = def.plays_to_end && PassEnded(clip, t0, t1);
  rt.time_s = t1;
  rt.fresh = false;
  if (rt.fade_length_s > 0) {
    rt.fade_s += frame_time_s;
    if (rt.fade_s >= rt.fade_length_s) rt.fade_length_s = 0;
  }

  // 3. the pose
  WritePose(rt);

  // 4. events: a handler may destroy this object or change the controller
  if (!rt.due.empty()) {
    // Kept while handlers run: one may load another controller (this frame then ends here).
    const std::shared_ptr<const ControllerData> hold = rt.ctrl;
    const std::uint32_t generation = rt.generation;
    Ref<Animator> self(this);
    Object* owner = Owner();
    for (std::size_t i = 0; i < rt.due.size(); ++i) {
      const std::string& name = rt.due[i].event->name;
      SendMessage(*owner, name);
      if (!self || owner->IsDestroyed() || !IsActiveAndEnabled() || rt_->generation != generation) return;
    }
  }

  // 5. the end of a plays-to-end clip
  if (pass_ended) {
    rt.finished = true;
    int want = WantedState(*this, rt);
    if (want < 0) want = rt.state;
    if (want != rt.state) {
      Enter(*this, rt, want, /*fade=*/true);
    } else if (!clip.loop) {
      Enter(*this, rt, want, /*fade=*/true);  // again, with a fresh choice
    } else if (def.kind == StateKind::Choice && ChooseClip(*this, rt, def) != rt.clip) {
      Enter(*this, rt, want, /*fade=*/true);
    } else {
      rt.finished = false;  // a looping clip goes on into its next pass
    }
  }
}

}  // namespace eng
