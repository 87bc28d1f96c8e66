/*
 * Holds the GLSL bodies of the mesh, shadow and particle programs and hands them out by stage
 * name. The mesh and shadow vertex stages share one input block and its WorldPosition, so a shape
 * casts its shadow from the same place it is drawn. Attribute locations are fixed in the text and
 * have to agree with the vertex arrays that feed them. Within a program, each `in` of the fragment
 * stage needs an `out` of the same name and type in the vertex stage.
 */
#include "engine/render/internal/shaders.h"

#include <string>

namespace eng::detail {
namespace {

// Vertex inputs shared by the mesh and shadow stages (one vertex array per shape):
//   0-2  the unit mesh: position, normal, capsule half (+1 top, -1 bottom, 0)
//   3-6  instance: model matrix columns
//   7    instance: colour RGBA
//   8    instance: x capsule half-extension (mesh units), y unlit share (flash)
constexpr std::string_view kMeshInputsSource = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in float a_cap;
layout(location = 3) in vec4 i_model0;
layout(location = 4) in vec4 i_model1;
layout(location = 5) in vec4 i_model2;
layout(location = 6) in vec4 i_model3;
layout(location = 7) in vec4 i_colour;
layout(location = 8) in vec4 i_params;

vec4 WorldPosition(mat4 model) {
  return model * vec4(a_position + vec3(0.0, a_cap * i_params.x, 0.0), 1.0);
}
)";

// The squared length of each model column is that axis's scale squared, so the normal ends up
// rotated and divided by the scale once. With scale (2, 1, 1), a normal (0.7, 0.7, 0) becomes
// (0.35, 0.7, 0) before normalizing and leans away from the stretched axis. The 1e-12 floor avoids
// a division by zero on a flattened axis. The normal offset moves only the shadow lookup, not
// gl_Position. v_local leaves out the capsule's extension, so it keeps y = 0 all along the
// cylinder band.
constexpr std::string_view kMeshVertSource = R"(
uniform mat4 u_view_projection;
uniform mat4 u_light_view_projection;
uniform float u_shadow_normal_offset_m;

out vec3 v_normal;
out vec4 v_colour;
out vec4 v_shadow_position;
out float v_unlit;
out vec3 v_world;    // world position, metres
out vec3 v_local;    // position on the unit mesh (radius 0.5), before the instance's scale
out float v_surface; // MeshSurface

void main() {
  mat4 model = mat4(i_model0, i_model1, i_model2, i_model3);
  vec4 world = WorldPosition(model);
  // Normal matrix of a rotation times a scale: M * (n / scale^2).
  mat3 m = mat3(model);
  vec3 inverse_square_scale = vec3(1.0 / max(dot(m[0], m[0]), 1e-12),
                                   1.0 / max(dot(m[1], m[1]), 1e-12),
                                   1.0 / max(dot(m[2], m[2]), 1e-12));
  vec3 normal = normalize(m * (a_normal * inverse_square_scale));
  v_normal = normal;
  v_colour = i_colour;
  v_unlit = i_params.y;
  v_world = world.xyz;
  v_local = a_position;
  v_surface = i_params.z;
  // Looked up a little off the surface, against self-shadowing speckles.
  v_shadow_position = u_light_view_projection * vec4(world.xyz + normal * u_shadow_normal_offset_m, 1.0);
  gl_Position = u_view_projection * world;
}
)";

// Paint goes on the base colour first, light follows, and the flash covers both: at v_unlit = 1
// the raw instance colour comes out. Wrapped light is 0.35 / 1.35 = 0.26 at facing 0 and reaches 0
// at facing -0.35, where the shadow map is not sampled. Shadow scales direct light and sheen but
// not ambient or rim; strength 0.7 leaves 0.3 in full shadow. Points outside the map count as lit.
// A surface whose layer is not loaded keeps its plain colour. The fourth power sharpens the
// texture blend: normal (0.8, 0.6, 0) weighs x 0.76 and y 0.24.
constexpr std::string_view kMeshFragSource = R"(
in vec3 v_normal;
in vec4 v_colour;
in vec4 v_shadow_position;
in float v_unlit;
in vec3 v_world;
in vec3 v_local;
in float v_surface;

uniform vec3 u_light_direction;  // the way the light travels, unit
uniform vec3 u_light_colour;
uniform vec3 u_ambient;
uniform float u_shadow_strength;
uniform int u_shadows;           // 0: no shadow map this frame
uniform vec2 u_shadow_texel;     // one shadow-map texel, in texture coordinates
uniform highp sampler2DShadow u_shadow_map;
uniform vec3 u_eye;              // world position of the eye
uniform mediump sampler2DArray u_surfaces;  // layer k: MeshSurface 2 + k
uniform float u_surface_layers;  // how many layers u_surfaces holds

layout(location = 0) out vec4 o_colour;

// 1 in full light, 0 in full shadow: a 4x4 grid of filtered taps one texel
// apart, a soft edge about four texels wide.
float Light() {
  vec3 p = v_shadow_position.xyz / v_shadow_position.w * 0.5 + 0.5;
  if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0) return 1.0;
  // Beyond the casters' far side: compare as at the far plane, where only casters are nearer.
  p.z = min(p.z, 1.0);
  float sum = 0.0;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      vec2 offset = vec2(float(x) - 1.5, float(y) - 1.5) * u_shadow_texel;
      sum += texture(u_shadow_map, vec3(p.xy + offset, p.z));
    }
  }
  return sum * (1.0 / 16.0);
}

// A texture laid over the world's three axes, blended by the normal.
vec3 SurfaceTexture(float layer, vec3 n) {
  vec3 w = abs(n);
  w = w * w * w * w;
  w /= max(w.x + w.y + w.z, 1e-5);
  const float kRepeatsPerMetre = 0.5;
  vec3 p = v_world * kRepeatsPerMetre;
  vec3 tx = texture(u_surfaces, vec3(p.zy, layer)).rgb;
  vec3 ty = texture(u_surfaces, vec3(p.xz, layer)).rgb;
  vec3 tz = texture(u_surfaces, vec3(p.xy, layer)).rgb;
  // The textures average about 0.8: brought back to the object's own colour.
  return (tx * w.x + ty * w.y + tz * w.z) * 1.25;
}

// Coverage 0..1 of a shape whose signed distance is d (negative inside), smoothed over a pixel.
float Ink(float d) {
  float aa = max(fwidth(d), 1e-4);
  return 1.0 - smoothstep(-aa, aa, d);
}

// A cartoon face on the front (+z) of a unit sphere; q: the direction from its centre.
vec3 Face(vec3 base, vec3 q) {
  if (q.z <= 0.0) return base;
  vec2 f = q.xy;
  vec3 c = base;
  float front = smoothstep(0.0, 0.25, q.z);
  // Cheeks.
  float cheek = 1.0 - smoothstep(0.05, 0.17, length(vec2(abs(f.x) - 0.45, f.y + 0.2)));
  c = mix(c, vec3(0.98, 0.5, 0.5), 0.5 * cheek * front);
  // Eyes: dark ovals with a light catch.
  vec2 e = vec2(abs(f.x) - 0.28, f.y - 0.08);
  float eye = Ink(length(e / vec2(0.12, 0.17)) - 1.0);
  c = mix(c, vec3(0.07, 0.05, 0.08), eye * front);
  float glint = Ink(length(e - vec2(0.035 * sign(f.x), 0.06)) - 0.04);
  c = mix(c, vec3(1.0), glint * eye * front);
  // Brows: short strokes above the eyes, tilted down toward the nose.
  vec2 b = vec2(abs(f.x) - 0.29, f.y - 0.34 + 0.2 * (abs(f.x) - 0.29));
  float brow = Ink(max(abs(b.x) - 0.11, abs(b.y) - 0.03));
  c = mix(c, vec3(0.22, 0.13, 0.1), brow * front);
  // Mouth: a smile, an arc below the eyes.
  float arc = abs(length(f - vec2(0.0, 0.1)) - 0.4) - 0.04;
  float mouth = Ink(arc) * step(f.y, -0.12) * Ink(abs(f.x) - 0.24);
  c = mix(c, vec3(0.45, 0.1, 0.12), mouth * front);
  return c;
}

void main() {
  vec3 n = normalize(v_normal);
  vec3 to_eye = normalize(u_eye - v_world);
  int surface = int(v_surface + 0.5);
  vec3 base = v_colour.rgb;
  float paint = 1.0 - v_unlit;  // a flash covers the paint too
  if (surface == 1) {
    base = mix(base, Face(base, normalize(v_local)), paint);
  } else if (surface >= 2 && float(surface - 2) < u_surface_layers) {
    base = mix(base, base * SurfaceTexture(float(surface - 2), n), paint);
  }

  float facing = dot(n, -u_light_direction);
  // Wrapped: the light fades past the edge a little, a soft terminator.
  float wrapped = clamp((facing + 0.35) / 1.35, 0.0, 1.0);
  float light = 1.0;
  if (u_shadows != 0 && wrapped > 0.0) light = Light();
  float lit_share = mix(1.0, light, u_shadow_strength);
  float direct = wrapped * lit_share;
  // Sky from above, a warmer bounce from the ground below.
  vec3 ambient = u_ambient * mix(vec3(0.72, 0.68, 0.6), vec3(1.08, 1.1, 1.15), 0.5 + 0.5 * n.y);
  vec3 lit = base * (ambient + u_light_colour * direct);
  // A soft sheen where the light glances toward the eye.
  vec3 halfway = normalize(to_eye - u_light_direction);
  float sheen = pow(max(dot(n, halfway), 0.0), 24.0) * step(0.0, facing) * lit_share;
  lit += u_light_colour * sheen * (surface >= 2 ? 0.05 : 0.16);
  // Rim light: a cool edge on the outline, weaker on the arena.
  float rim = pow(1.0 - max(dot(n, to_eye), 0.0), 3.0);
  lit += vec3(0.55, 0.65, 0.85) * rim * (surface >= 2 ? 0.08 : 0.38);
  o_colour = vec4(clamp(mix(lit, v_colour.rgb, v_unlit), 0.0, 1.0), v_colour.a);
}
)";

// Needs the same light matrix as the mesh stage gets, or lookups there land on the wrong texels.
// WorldPosition also parts the capsule halves, so the cylinder casts a shadow too.
constexpr std::string_view kShadowVertSource = R"(
uniform mat4 u_light_view_projection;

void main() {
  gl_Position = u_light_view_projection * WorldPosition(mat4(i_model0, i_model1, i_model2, i_model3));
}
)";

// Writes no colour: the depth of each fragment is stored by the depth test itself, which is all a
// shadow map needs.
constexpr std::string_view kShadowFragSource = R"(
void main() {}
)";

// Builds a quad facing the camera from corners at -1..1. The diameter is halved because a corner
// already reaches 1 to each side: size 0.4 puts corner (1, 1) 0.2 right and 0.2 up of the centre.
// The camera axes must be unit vectors in world space, or the particle changes size.
constexpr std::string_view kParticleVertSource = R"(
layout(location = 0) in vec2 a_corner;           // -1..1
layout(location = 1) in vec4 i_position_size;    // centre xyz, diameter
layout(location = 2) in vec4 i_colour;
layout(location = 3) in float i_glow;            // 0 covers, 1 adds light

uniform mat4 u_view_projection;
uniform vec3 u_camera_right;
uniform vec3 u_camera_up;

out vec2 v_corner;
out vec4 v_colour;
out float v_glow;

void main() {
  vec3 offset = (u_camera_right * a_corner.x + u_camera_up * a_corner.y) * (0.5 * i_position_size.w);
  gl_Position = u_view_projection * vec4(i_position_size.xyz + offset, 1.0);
  v_corner = a_corner;
  v_colour = i_colour;
  v_glow = i_glow;
}
)";

// Cuts the quad to a disc, opaque up to 0.6 of its radius and fading out at the rim. Glow lowers
// only the output alpha, which decides how much of the background survives. With a = 0.5, glow 0
// keeps half of the background under the added colour, while glow 1 outputs alpha 0 and keeps all
// of it, so the particle purely brightens.
constexpr std::string_view kParticleFragSource = R"(
in vec2 v_corner;
in vec4 v_colour;
in float v_glow;

layout(location = 0) out vec4 o_colour;

// Premultiplied alpha (blended with ONE, ONE_MINUS_SRC_ALPHA).
void main() {
  float r = length(v_corner);
  if (r > 1.0) discard;
  float a = v_colour.a * (1.0 - smoothstep(0.6, 1.0, r));
  o_colour = vec4(v_colour.rgb * a, a * (1.0 - v_glow));
}
)";

}  // namespace

// Matches names exactly and returns a fresh copy that the caller owns.
std::string BuiltInShader(std::string_view stage_name) {
  // The shared block has to come first, since main calls its WorldPosition. Line numbers in a
  // compile log therefore count from the start of that block, not of the stage's own text.
  if (stage_name == kMeshVert) return std::string(kMeshInputsSource) + std::string(kMeshVertSource);
  if (stage_name == kMeshFrag) return std::string(kMeshFragSource);
  if (stage_name == kShadowVert) return std::string(kMeshInputsSource) + std::string(kShadowVertSource);
  if (stage_name == kShadowFrag) return std::string(kShadowFragSource);
  if (stage_name == kParticleVert) return std::string(kParticleVertSource);
  if (stage_name == kParticleFrag) return std::string(kParticleFragSource);
  return {};
}

}  // namespace eng::detail
