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

constexpr std::string_view kMeshVertSource = R"(
uniform mat4 u_view_projection;
uniform mat4 u_light_view_projection;
uniform float u_shadow_normal_offset_m;

out vec3 v_normal;
out vec4 v_colour;
out vec4 v_shadow_position;
out float v_unlit;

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
  // Looked up a little off the surface, against self-shadowing speckles.
  v_shadow_position = u_light_view_projection * vec4(world.xyz + normal * u_shadow_normal_offset_m, 1.0);
  gl_Position = u_view_projection * world;
}
)";

constexpr std::string_view kMeshFragSource = R"(
in vec3 v_normal;
in vec4 v_colour;
in vec4 v_shadow_position;
in float v_unlit;

uniform vec3 u_light_direction;  // the way the light travels, unit
uniform vec3 u_light_colour;
uniform vec3 u_ambient;
uniform float u_shadow_strength;
uniform int u_shadows;           // 0: no shadow map this frame
uniform vec2 u_shadow_texel;     // one shadow-map texel, in texture coordinates
uniform highp sampler2DShadow u_shadow_map;

layout(location = 0) out vec4 o_colour;

// 1 in full light, 0 in full shadow; 2x2 filtered taps.
float Light() {
  vec3 p = v_shadow_position.xyz / v_shadow_position.w * 0.5 + 0.5;
  if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0) return 1.0;
  // Beyond the casters' far side: compare as at the far plane, where only casters are nearer.
  p.z = min(p.z, 1.0);
  float sum = 0.0;
  sum += texture(u_shadow_map, vec3(p.xy + vec2(-0.5, -0.5) * u_shadow_texel, p.z));
  sum += texture(u_shadow_map, vec3(p.xy + vec2(0.5, -0.5) * u_shadow_texel, p.z));
  sum += texture(u_shadow_map, vec3(p.xy + vec2(-0.5, 0.5) * u_shadow_texel, p.z));
  sum += texture(u_shadow_map, vec3(p.xy + vec2(0.5, 0.5) * u_shadow_texel, p.z));
  return sum * 0.25;
}

void main() {
  vec3 n = normalize(v_normal);
  float facing = max(dot(n, -u_light_direction), 0.0);
  float light = 1.0;
  if (u_shadows != 0 && facing > 0.0) light = Light();
  float direct = facing * mix(1.0, light, u_shadow_strength);
  // Ambient a little brighter from above, so faces turned from the light keep their shape.
  vec3 ambient = u_ambient * (0.8 + 0.2 * n.y);
  vec3 lit = v_colour.rgb * (ambient + u_light_colour * direct);
  o_colour = vec4(clamp(mix(lit, v_colour.rgb, v_unlit), 0.0, 1.0), v_colour.a);
}
)";

constexpr std::string_view kShadowVertSource = R"(
uniform mat4 u_light_view_projection;

void main() {
  gl_Position = u_light_view_projection * WorldPosition(mat4(i_model0, i_model1, i_model2, i_model3));
}
)";

constexpr std::string_view kShadowFragSource = R"(
void main() {}
)";

constexpr std::string_view kParticleVertSource = R"(
layout(location = 0) in vec2 a_corner;           // -1..1
layout(location = 1) in vec4 i_position_size;    // centre xyz, diameter
layout(location = 2) in vec4 i_colour;

uniform mat4 u_view_projection;
uniform vec3 u_camera_right;
uniform vec3 u_camera_up;

out vec2 v_corner;
out vec4 v_colour;

void main() {
  vec3 offset = (u_camera_right * a_corner.x + u_camera_up * a_corner.y) * (0.5 * i_position_size.w);
  gl_Position = u_view_projection * vec4(i_position_size.xyz + offset, 1.0);
  v_corner = a_corner;
  v_colour = i_colour;
}
)";

constexpr std::string_view kParticleFragSource = R"(
in vec2 v_corner;
in vec4 v_colour;

layout(location = 0) out vec4 o_colour;

void main() {
  float r = length(v_corner);
  if (r > 1.0) discard;
  o_colour = vec4(v_colour.rgb, v_colour.a * (1.0 - smoothstep(0.6, 1.0, r)));
}
)";

}  // namespace

std::string BuiltInShader(std::string_view stage_name) {
  if (stage_name == kMeshVert) return std::string(kMeshInputsSource) + std::string(kMeshVertSource);
  if (stage_name == kMeshFrag) return std::string(kMeshFragSource);
  if (stage_name == kShadowVert) return std::string(kMeshInputsSource) + std::string(kShadowVertSource);
  if (stage_name == kShadowFrag) return std::string(kShadowFragSource);
  if (stage_name == kParticleVert) return std::string(kParticleVertSource);
  if (stage_name == kParticleFrag) return std::string(kParticleFragSource);
  return {};
}

}  // namespace eng::detail
