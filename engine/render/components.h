#pragma once
// What a scene looks like: the components the renderer draws from.
//
//   auto* part = puppet->FindChild("Body")->AddComponent<eng::MeshRenderer>();
//   part->shape = eng::MeshShape::Capsule;
//   part->size = {0.4f, 1.0f, 0.4f};          // diameter 0.4 m, 1 m end to end
//   part->colour = {0.85f, 0.2f, 0.2f};       // team red
//   part->Flash(0.15f);                        // struck: white for 0.15 s of game time, fading
//
//   auto* cam = camera_object->AddComponent<eng::Camera>();
//   cam->target = player;                      // followed from behind and above
//
// In scene files (after RegisterRenderTypes()):
//
//   {"type": "MeshRenderer", "fields": {"shape": "Sphere", "size": [0.3, 0.3, 0.3],
//                                       "colour": [0.9, 0.8, 0.1], "alpha": 1, "cast_shadow": true,
//                                       "surface": "Plain"}}
//   {"type": "Camera", "fields": {"target": {"ref": "player"}, "distance_m": 6, "height_m": 3}}
//   {"type": "DirectionalLight", "fields": {"intensity": 1, "ambient": [0.35, 0.38, 0.45]}}
//
// These are plain data plus a registry (RenderScene, render_scene.h): nothing
// here needs a window or GL, so headless runs load and run the same scenes.
// The window build's Renderer (renderer.h) draws every enabled MeshRenderer on
// an active object, at its object's world transform, lit by the first enabled
// DirectionalLight, seen from the first enabled Camera. Main thread only.
#include <cmath>
#include <cstdint>

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace eng {

// Registers MeshRenderer, Camera and DirectionalLight (and the MeshShape
// names) with the field registry. Call before loading files that name them;
// later calls do nothing.
void RegisterRenderTypes();

enum class MeshShape : std::int32_t { Box = 0, Sphere = 1, Capsule = 2 };
inline constexpr int kMeshShapeCount = 3;

// What is painted on a mesh, multiplied by its colour:
//   Plain  the colour alone
//   Face   a cartoon face (eyes, brows, mouth, cheeks) on the side facing the
//          object's forward (+z): meant for a head (a Sphere)
//   Grass, Stone, Wood  a texture the build generates (tools/gen_textures.py),
//          laid over the world's axes (about 2 m a repeat), so neighbouring
//          objects continue each other's pattern whatever their size
enum class MeshSurface : std::int32_t { Plain = 0, Face = 1, Grass = 2, Stone = 3, Wood = 4 };
inline constexpr int kMeshSurfaceCount = 5;

// A solid of one colour, drawn at its object's world transform (position,
// rotation and lossy scale).
class MeshRenderer : public Component {
 public:
  // Field "shape": "Box", "Sphere" or "Capsule".
  MeshShape shape = MeshShape::Box;
  // Field "size", metres, in the object's local axes (then scaled by the
  // object's world scale):
  //   Box      extents along x, y, z, centred on the object
  //   Sphere   diameters along x, y, z (an ellipsoid when they differ)
  //   Capsule  diameter size.x; length size.y end to end along local y (a
  //            sphere when size.y <= size.x); size.z is not used
  Vec3 size = Vec3::One();
  // Fields "colour" (RGB, 0..1) and "alpha" (0..1; below 1 it is blended
  // over what is behind it and casts no shadow).
  Vec3 colour = {0.8f, 0.8f, 0.8f};
  float alpha = 1.0f;
  // Field "cast_shadow": whether it shadows other objects (the floor, say).
  bool cast_shadow = true;
  // Field "surface": "Plain", "Face", "Grass", "Stone" or "Wood" (MeshSurface).
  MeshSurface surface = MeshSurface::Plain;

  // Shows the part struck: its colour turns to `flash_colour`, unlit, and fades
  // back over duration_s of scaled game time (so a paused game holds the
  // flash). A new flash replaces the running one. duration_s <= 0 ends it.
  void Flash(float duration_s, Vec3 flash_colour = Vec3::One());
  // How far into the flash colour it is now: 1 at the start, 0 when over.
  float FlashAmount01() const;
  // The same at game time time_s (the draw list reads the clock once a frame).
  float FlashAmount01At(double time_s) const {
    if (flash_duration_s_ <= 0) return 0;
    double elapsed_s = time_s - flash_start_s_;
    if (elapsed_s < 0) elapsed_s = 0;  // flashed in this frame
    return Clamp01(1.0f - static_cast<float>(elapsed_s / flash_duration_s_));
  }
  Vec3 FlashColour() const { return flash_colour_; }
  // How many flashes were started on it (overlays that mark blows compare it frame to frame).
  std::uint64_t FlashCount() const { return flash_count_; }
  // How many flashes were started on any mesh (every engine): while it stays,
  // no mesh's FlashCount moved, so an overlay can pass over its meshes.
  static std::uint64_t FlashesStarted() { return flashes_started_; }

  void OnEnable() override;   // joins the engine's RenderScene
  void OnDisable() override;  // leaves it

  static void DescribeFields(Fields<MeshRenderer>& f);

 private:
  friend class RenderScene;
  int scene_index_ = -1;  // place in RenderScene's list, -1 when not in it
  double flash_start_s_ = 0;
  float flash_duration_s_ = 0;
  Vec3 flash_colour_ = Vec3::One();
  std::uint64_t flash_count_ = 0;
  static inline std::uint64_t flashes_started_ = 0;
};

// The eye the frame is drawn from: its object's world position and rotation
// (looking along the object's forward, +z), a perspective projection.
//
// With a target, the camera moves its own object after every frame's game
// work (OnAfterFrame): toward a point distance_m behind the target (against
// the target's forward, flattened onto the ground) and height_m above it,
// looking at the target's position raised by look_height_m, and gets there
// smoothly: it covers about 63% of the remaining way every follow_time_s of
// real (unscaled) time, so slow motion does not slow the camera. The first
// follow after the target is set, or after SnapToTarget, jumps there.
class Camera : public Component {
 public:
  Ref<Object> target;           // field "target": followed; empty: the camera stays put
  float distance_m = 6.0f;      // field "distance_m"
  float height_m = 3.0f;        // field "height_m"
  float look_height_m = 1.0f;   // field "look_height_m"
  float follow_time_s = 0.25f;  // field "follow_time_s"; 0 follows rigidly
  float fov_deg = 50.0f;        // field "fov_deg": vertical field of view
  float near_m = 0.1f;          // field "near_m"
  float far_m = 200.0f;         // field "far_m"
  Vec3 background = {0.55f, 0.72f, 0.90f};  // field "background": the clear colour (RGB 0..1)

  // Puts the camera at its follow pose now, without smoothing.
  void SnapToTarget();

  // Shakes the drawn view for duration_s of real time, up to amplitude_m off
  // the camera's pose and fading out; a stronger shake replaces a weaker one.
  // Only the picture moves: the camera's object, and everything that reads
  // it, stay where they are.
  void Shake(float amplitude_m, float duration_s);
  // The shake's offset now, world metres, along the camera's right and up
  // axes (a fixed pattern of the time since the shake began, no random
  // numbers); zero when no shake runs.
  Vec3 ShakeOffset() const;

  // Where a world point appears on the screen, for overlays drawn over the
  // 3D view: (0, 0) the lower-left corner, (1, 1) the upper-right, for a
  // viewport whose width / height is `aspect`. False when the point is
  // behind the eye (nearer than near_m). Ignores the shake.
  bool WorldToViewport(Vec3 world, float aspect, Vec2& viewport01) const;
  // The camera's pose and lens taken once, for many points of one frame:
  // Project answers as WorldToViewport would (bit for bit) while the camera's
  // object and fields stay as they were when the projection was taken.
  struct ViewportProjection {
    bool valid = false;  // the camera has an object
    Quat to_local;       // inverse of the camera's world rotation
    Vec3 eye;
    float near_m = 0, tan_half = 0, aspect = 1;
    bool Project(Vec3 world, Vec2& viewport01) const {
      if (!valid) return false;
      const Vec3 local = to_local * (world - eye);
      if (local.z < near_m) return false;
      const float x_ndc = local.x / (local.z * tan_half * aspect);
      const float y_ndc = local.y / (local.z * tan_half);
      viewport01 = {0.5f + 0.5f * x_ndc, 0.5f + 0.5f * y_ndc};
      return true;
    }
  };
  ViewportProjection Projection(float aspect) const;
  // Where following would put the camera now, and what it would look at.
  // False when there is no target.
  bool FollowPose(Vec3& position, Vec3& look_at) const;

  void OnEnable() override;
  void OnDisable() override;
  void OnAfterFrame() override;

  static void DescribeFields(Fields<Camera>& f);

 private:
  friend class RenderScene;
  // FollowPose for a target facing `forward` at `p` (its world pose).
  void FollowPoseFrom(Vec3 forward, Vec3 p, Vec3& position, Vec3& look_at) const;
  // The same for a flat unit `heading` already chosen.
  void PoseAt(Vec3 heading, Vec3 p, Vec3& position, Vec3& look_at) const;
  int scene_index_ = -1;
  bool snap_next_ = true;
  Object* last_target_ = nullptr;
  Vec3 heading_ = Vec3::Forward();  // last usable flat forward of the target
  double shake_start_s_ = 0;        // real time
  float shake_duration_s_ = 0;
  float shake_amplitude_m_ = 0;
  float follow_dt_s_ = std::nanf("");  // OnAfterFrame: the frame and follow times whose share follow_share_ is
  float follow_time_kept_s_ = std::nanf("");
  float follow_share_ = 1;
  mutable float tan_of_half_rad_ = std::nanf("");  // WorldToViewport: the half angle whose tangent tan_half_ is
  mutable float tan_half_ = 0;
};

// Sunlight: parallel rays travelling along its object's forward (+z), with a
// flat ambient term for the sides facing away, and a shadow map of the
// MeshRenderers that cast shadows.
class DirectionalLight : public Component {
 public:
  Vec3 colour = Vec3::One();                // field "colour" (RGB 0..1)
  float intensity = 1.0f;                   // field "intensity"
  Vec3 ambient = {0.35f, 0.38f, 0.45f};     // field "ambient" (RGB 0..1, added to every surface)
  bool shadows = true;                      // field "shadows"
  float shadow_strength_01 = 0.7f;          // field "shadow_strength_01": 1 removes all direct light in shadow

  // The direction the light travels (unit), world space.
  Vec3 Direction() const;

  void OnEnable() override;
  void OnDisable() override;

  static void DescribeFields(Fields<DirectionalLight>& f);

 private:
  friend class RenderScene;
  int scene_index_ = -1;
};

}  // namespace eng
