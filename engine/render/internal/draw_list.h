#pragma once
// A frame's drawing, worked out on the CPU from a RenderScene: per mesh shape
// the instance data to upload, the view and the light. The GL renderer
// uploads it as is; tests and the benchmark look at it without GL.
#include <array>
#include <vector>

#include "engine/render/components.h"
#include "engine/render/internal/mat4.h"
#include "engine/render/render_scene.h"

namespace eng::detail {

// Per-instance vertex attributes, exactly as uploaded (24 floats).
struct MeshInstance {
  MeshInstance() {}  // NOLINT: fields left unset; the draw list writes each one in place
  float model[16];  // mesh units to world: the object's world transform × the shape's size
  float colour[4];  // RGB with the flash mixed in, alpha
  float params[4];  // x: capsule half-extension of the cylinder in mesh units (0 for other shapes)
                    // y: unlit share 0..1 (the flash); z: MeshSurface; w: unused
};
static_assert(sizeof(MeshInstance) == 24 * sizeof(float));

// One shape's instances, uploaded back to back in this order:
// [casters | plain | blended]. The shadow pass draws the casters, the opaque
// pass casters and plain, the blended pass the blended ones (far to near).
struct ShapeBatch {
  std::vector<MeshInstance> casters;  // opaque, casting shadows
  std::vector<MeshInstance> plain;    // opaque, casting none
  std::vector<MeshInstance> blended;  // alpha < 1
  std::vector<float> blended_depth;   // scratch: view depth of each blended one, for sorting
  std::vector<std::size_t> blended_order;     // scratch of the sort, kept for its capacity
  std::vector<MeshInstance> blended_sorted;   // likewise
  std::size_t Count() const { return casters.size() + plain.size() + blended.size(); }
};

struct ViewSetup {
  Mat4 view;
  Mat4 projection;
  Mat4 view_projection;
  Vec3 eye;
  Vec3 right = Vec3::Right();  // camera axes in world space (particles face the camera)
  Vec3 up = Vec3::Up();
  Vec3 forward = Vec3::Forward();
  Vec3 background = {0.55f, 0.72f, 0.90f};
  bool from_camera = false;  // false: no Camera enabled, a default view of the origin
};

struct LightSetup {
  Vec3 direction = Vec3{-0.35f, -1.0f, 0.45f}.Normalized();  // travel direction, unit
  Vec3 colour = Vec3::One();                                  // colour × intensity
  Vec3 ambient = {0.35f, 0.38f, 0.45f};
  float shadow_strength_01 = 0.7f;
  bool shadows = true;        // the light wants shadows and something casts one
  Mat4 light_view_projection;  // world to the shadow map's clip space
};

struct DrawList {
  std::array<ShapeBatch, kMeshShapeCount> shapes;
  ParticleList particles;
  ViewSetup view;
  LightSetup light;
  int object_count = 0;  // MeshRenderers drawn
};

// Fills `out` (its storage reused from frame to frame) from `scene` for a
// viewport whose width / height is `aspect`.
void BuildDrawList(const RenderScene& scene, float aspect, DrawList& out);

}  // namespace eng::detail
