/*
 * Implements the render components' behaviour: registration and field tables for scene files, the
 * struck flash, the camera's follow, shake and projection, and the light's direction. Enabling a
 * component adds it to the engine's RenderScene and disabling removes it. Flashes run on scaled
 * game time, while following and shaking use unscaled and real time, so they continue when the
 * game slows. The camera follows by moving its own object after the frame's game work, whereas the
 * shake is only returned as an offset.
 */
#include "engine/render/components.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/render/render_scene.h"

namespace eng {

void RegisterRenderTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterEnumNames<MeshShape>({{"Box", 0}, {"Sphere", 1}, {"Capsule", 2}});
  RegisterEnumNames<MeshSurface>({{"Plain", 0}, {"Face", 1}, {"Grass", 2}, {"Stone", 3}, {"Wood", 4}});
  RegisterComponent<MeshRenderer>("MeshRenderer");
  RegisterComponent<Camera>("Camera");
  RegisterComponent<DirectionalLight>("DirectionalLight");
}

// --- MeshRenderer ------------------------------------------------------------------

void MeshRenderer::DescribeFields(Fields<MeshRenderer>& f) {
  f.Add("shape", &MeshRenderer::shape)
      .Add("size", &MeshRenderer::size)
      .Add("colour", &MeshRenderer::colour)
      .Add("alpha", &MeshRenderer::alpha)
      .Add("cast_shadow", &MeshRenderer::cast_shadow)
      .Add("surface", &MeshRenderer::surface);
}

// The amount is not stored: FlashAmount01 derives it from the start time and duration. A 0.15 s
// flash is at about 0.67 after 0.05 s. Negative durations become 0, which reads as no flash.
void MeshRenderer::Flash(float duration_s, Vec3 flash_colour) {
  ++flash_count_;
  ++flashes_started_;
  flash_colour_ = flash_colour;
  flash_duration_s_ = duration_s > 0 ? duration_s : 0;
  flash_start_s_ = Owner() ? GetEngine().GetClock().Time_s() : 0;
}

float MeshRenderer::FlashAmount01() const {
  if (flash_duration_s_ <= 0 || !Owner()) return 0;
  return FlashAmount01At(GetEngine().GetClock().Time_s());
}

void MeshRenderer::OnEnable() { RenderScene::Of(GetEngine()).Add(this); }
void MeshRenderer::OnDisable() {
  // Find may return null, and then there is no list to leave.
  if (RenderScene* scene = RenderScene::Find(GetEngine())) scene->Remove(this);
}

// --- Camera ------------------------------------------------------------------------

void Camera::DescribeFields(Fields<Camera>& f) {
  f.Add("target", &Camera::target)
      .Add("distance_m", &Camera::distance_m)
      .Add("height_m", &Camera::height_m)
      .Add("look_height_m", &Camera::look_height_m)
      .Add("follow_time_s", &Camera::follow_time_s)
      .Add("fov_deg", &Camera::fov_deg)
      .Add("near_m", &Camera::near_m)
      .Add("far_m", &Camera::far_m)
      .Add("background", &Camera::background);
}

bool Camera::FollowPose(Vec3& position, Vec3& look_at) const {
  Object* t = target.Get();
  if (!t) return false;
  FollowPoseFrom(t->Forward(), t->Position(), position, look_at);
  return true;
}

// Const, so it uses heading_ without updating it; OnAfterFrame is what keeps that heading current.
void Camera::FollowPoseFrom(Vec3 forward, Vec3 p, Vec3& position, Vec3& look_at) const {
  Vec3 flat{forward.x, 0, forward.z};
  // A target facing straight up or down (lying, falling) keeps the last heading.
  Vec3 heading = flat.LengthSquared() > 1e-4f ? flat.Normalized() : heading_;
  PoseAt(heading, p, position, look_at);
}

// With the default distances, a target at the origin heading along +z puts the eye at (0, 3, -6),
// looking at (0, 1, 0).
void Camera::PoseAt(Vec3 heading, Vec3 p, Vec3& position, Vec3& look_at) const {
  position = p - heading * distance_m + Vec3::Up() * height_m;
  look_at = p + Vec3::Up() * look_height_m;
}

void Camera::SnapToTarget() { snap_next_ = true; }

void Camera::OnAfterFrame() {
  Object* t = target.Get();
  if (!t) {
    // Forgetting the target makes the camera snap when one returns, even if it is the same object.
    last_target_ = nullptr;
    return;
  }
  if (t != last_target_) snap_next_ = true;
  last_target_ = t;
  // The heading FollowPoseFrom would choose, kept for the next frame, then the pose by it.
  const Vec3 forward = t->Forward();
  const Vec3 flat{forward.x, 0, forward.z};
  // The threshold is on the squared length, so a horizontal part shorter than 0.01 leaves the old
  // heading in place.
  if (flat.LengthSquared() > 1e-4f) heading_ = flat.Normalized();
  Vec3 goal, look_at;
  PoseAt(heading_, t->Position(), goal, look_at);

  Object* self = Owner();
  Vec3 from = self->Position();
  float k = 1.0f;  // share of the remaining way covered this frame
  if (!snap_next_ && follow_time_s > 0) {
    float dt_s = GetEngine().GetClock().UnscaledFrameTime_s();
    // Frames of one length give one share: it is kept while both times stay.
    if (!(dt_s == follow_dt_s_ && follow_time_s == follow_time_kept_s_)) {
      follow_dt_s_ = dt_s;
      follow_time_kept_s_ = follow_time_s;
      // The exponential makes the smoothing independent of frame rate: two short frames cover as
      // much as one of their combined length. At 1/60 s and a follow time of 0.25 s the share is
      // about 0.064. The kept times start as NaN, which equals nothing, so the first smoothed
      // frame computes it.
      follow_share_ = 1.0f - std::exp(-dt_s / follow_time_s);
    }
    k = follow_share_;
  }
  // Cleared only after k is chosen, so a requested snap lasts exactly one follow and waits while
  // there is no target.
  snap_next_ = false;
  Vec3 at = from + (goal - from) * k;
  self->SetPosition(at);
  // Look at the target itself (not smoothed), so it stays centred while the eye lags.
  if ((look_at - at).LengthSquared() > 1e-8f) self->SetRotation(Quat::LookRotation(look_at - at));
}

void Camera::Shake(float amplitude_m, float duration_s) {
  // The negated comparisons also reject NaN, which a plain <= 0 test would let through.
  if (!(amplitude_m > 0) || !(duration_s > 0) || !std::isfinite(amplitude_m) || !std::isfinite(duration_s)) return;
  const double now_s = GetEngine().GetClock().RealTime_s();
  // A weaker shake does not cut a stronger one short.
  if (ShakeOffset().Length() > amplitude_m) return;
  shake_start_s_ = now_s;
  // Long or large requests are capped at 5 s and 1 m.
  shake_duration_s_ = std::min(duration_s, 5.0f);
  shake_amplitude_m_ = std::min(amplitude_m, 1.0f);
}

Vec3 Camera::ShakeOffset() const {
  if (shake_duration_s_ <= 0 || !Owner()) return {};
  // The subtraction is done in double before narrowing, so the small elapsed time stays precise
  // when the clock's value is large.
  const float t_s = static_cast<float>(GetEngine().GetClock().RealTime_s() - shake_start_s_);
  if (t_s < 0 || t_s >= shake_duration_s_) return {};
  const float fade = 1 - t_s / shake_duration_s_;
  // Squaring the fade makes the shake die away quickly: halfway through, a 0.2 m amplitude is down
  // to 0.05 m.
  const float a = shake_amplitude_m_ * fade * fade;
  // Two incommensurate wobbles, about 25 and 31 Hz: reads as a jolt, not a sway.
  const float x = std::sin(t_s * 157.0f) * a;
  // The 1.3 phase starts the vertical part at about 0.77 of the amplitude, so the view jumps at
  // once instead of easing in from zero.
  const float y = std::sin(t_s * 197.0f + 1.3f) * a * 0.8f;
  const Quat rot = Owner()->Rotation();
  return rot * Vec3::Right() * x + rot * Vec3::Up() * y;
}

bool Camera::WorldToViewport(Vec3 world, float aspect, Vec2& viewport01) const {
  return Projection(aspect).Project(world, viewport01);
}

Camera::ViewportProjection Camera::Projection(float aspect) const {
  ViewportProjection p;
  // Without an object, valid stays false and Project refuses every point.
  if (!Owner()) return p;
  p.valid = true;
  p.to_local = Owner()->Rotation().Inverse();
  p.eye = Owner()->Position();
  // Keeps the near distance above zero, so a point that passes Project's depth test never causes a
  // division by zero.
  p.near_m = std::max(near_m, 1e-3f);
  // Overlays ask many points a frame of one field of view: its tangent is kept.
  const float half_rad = 0.5f * std::clamp(fov_deg, 1.0f, 170.0f) * kDegToRad;
  if (!(half_rad == tan_of_half_rad_)) {
    tan_of_half_rad_ = half_rad;
    tan_half_ = std::tan(half_rad);
  }
  // At a 50 degree field of view this is about 0.466, so a point 10 m ahead and 2.33 m above the
  // axis lands at viewport height 0.75.
  p.tan_half = tan_half_;
  p.aspect = aspect > 0 ? aspect : 1.0f;
  return p;
}

void Camera::OnEnable() {
  // A camera enabled again jumps to its target rather than gliding from wherever it was left.
  snap_next_ = true;
  RenderScene::Of(GetEngine()).Add(this);
}
void Camera::OnDisable() {
  if (RenderScene* scene = RenderScene::Find(GetEngine())) scene->Remove(this);
}

// --- DirectionalLight --------------------------------------------------------------

void DirectionalLight::DescribeFields(Fields<DirectionalLight>& f) {
  f.Add("colour", &DirectionalLight::colour)
      .Add("intensity", &DirectionalLight::intensity)
      .Add("ambient", &DirectionalLight::ambient)
      .Add("shadows", &DirectionalLight::shadows)
      .Add("shadow_strength_01", &DirectionalLight::shadow_strength_01);
}

// Needs an owner, which it reads unchecked. If the normalised forward has no length, the light
// falls straight down, so callers still get a unit vector.
Vec3 DirectionalLight::Direction() const {
  Vec3 d = Owner()->Forward().Normalized();
  return d.LengthSquared() > 0 ? d : Vec3{0, -1, 0};
}

void DirectionalLight::OnEnable() { RenderScene::Of(GetEngine()).Add(this); }
void DirectionalLight::OnDisable() {
  if (RenderScene* scene = RenderScene::Find(GetEngine())) scene->Remove(this);
}

}  // namespace eng
