#pragma once
// The renderer's shader stages, written in GLSL ES 3.00 without the version
// line: gl_program.cpp puts "#version 300 es" and default precisions in front
// (or "#version 330 core" on a desktop GL that has no ES 3 shading language).
#include <string>
#include <string_view>

namespace eng::detail {

// Stage names, as RendererOptions::shader_overrides uses them.
inline constexpr std::string_view kMeshVert = "mesh.vert";
inline constexpr std::string_view kMeshFrag = "mesh.frag";
inline constexpr std::string_view kShadowVert = "shadow.vert";
inline constexpr std::string_view kShadowFrag = "shadow.frag";
inline constexpr std::string_view kParticleVert = "particle.vert";
inline constexpr std::string_view kParticleFrag = "particle.frag";

// The built-in source of a stage; empty for an unknown name.
std::string BuiltInShader(std::string_view stage_name);

}  // namespace eng::detail
