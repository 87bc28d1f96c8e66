#include "engine/render/renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/internal/draw_list.h"
#include "engine/render/internal/gl.h"
#include "engine/render/internal/gl_program.h"
#include "engine/render/internal/meshes.h"
#include "engine/render/internal/particle_effects.h"
#include "engine/render/internal/shaders.h"
#include "engine/render/internal/surface_textures.h"
#include "engine/render/internal/ui_pass.h"
#include "engine/render/internal/ui_window_input.h"
#include "engine/render/render_scene.h"

namespace eng {

using detail::DrawList;
using detail::MeshInstance;

namespace {

// Vertex attribute locations (shaders.cpp).
constexpr GLuint kAttrPosition = 0, kAttrNormal = 1, kAttrCap = 2, kAttrModel = 3, kAttrColour = 7, kAttrParams = 8;
constexpr GLuint kAttrCorner = 0, kAttrParticlePosition = 1, kAttrParticleColour = 2, kAttrParticleGlow = 3;
constexpr int kFloatsPerParticle = 9;

const void* ByteOffset(std::size_t bytes) { return reinterpret_cast<const void*>(bytes); }

// Points the instance attributes of the bound vertex array at `buffer`, from instance `first` on.
void PointInstances(GLuint buffer, std::size_t first) {
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  const GLsizei stride = sizeof(MeshInstance);
  const std::size_t base = first * sizeof(MeshInstance);
  for (GLuint i = 0; i < 4; ++i) {
    glVertexAttribPointer(kAttrModel + i, 4, GL_FLOAT, GL_FALSE, stride, ByteOffset(base + offsetof(MeshInstance, model) + 16 * i));
  }
  glVertexAttribPointer(kAttrColour, 4, GL_FLOAT, GL_FALSE, stride, ByteOffset(base + offsetof(MeshInstance, colour)));
  glVertexAttribPointer(kAttrParams, 4, GL_FLOAT, GL_FALSE, stride, ByteOffset(base + offsetof(MeshInstance, params)));
}

// Binds `buffer` and makes it hold at least `bytes`; `capacity` tracks its
// size. Storage is re-specified only when it grows (doubling), and frames
// write into it with glBufferSubData: re-specifying it every frame orphans
// the old storage, which some drivers keep until their queue drains (Mesa's
// no-op driver never does: the render benchmark grew by about 40 KB a frame).
void Reserve(GLuint buffer, std::size_t bytes, std::size_t& capacity) {
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  if (bytes <= capacity) return;
  capacity = std::max(bytes, capacity * 2);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
}

}  // namespace

struct Renderer::Gl {
  struct ShapeGl {
    GLuint vao = 0, vertices = 0, indices = 0, instances = 0;
    GLsizei index_count = 0;
    std::size_t instance_capacity = 0;
  };

  std::shared_ptr<const bool> context_alive;
  bool es_shading = true;

  GLuint mesh_program = 0, shadow_program = 0, particle_program = 0;
  struct {
    GLint view_projection, light_view_projection, shadow_normal_offset_m, light_direction, light_colour, ambient,
        shadow_strength, shadows, shadow_texel, shadow_map, eye, surfaces, surface_layers;
  } mesh_u{};
  struct {
    GLint light_view_projection;
  } shadow_u{};
  struct {
    GLint view_projection, camera_right, camera_up;
  } particle_u{};

  std::array<ShapeGl, kMeshShapeCount> shapes;
  GLuint particle_vao = 0, particle_corners = 0, particle_instances = 0;
  std::size_t particle_capacity = 0;
  std::vector<float> particle_data;

  int shadow_size_px = 0;  // 0: shadows off (a 1x1 map is still bound)
  GLuint shadow_texture = 0, shadow_fbo = 0;
  GLuint surface_texture = 0;  // a 2D array, one layer a MeshSurface from Grass on
  int surface_layers = 0;

  // The frame's own framebuffers, sized to the window (EnsureTargets says
  // which exist). With multisampling the 3D passes and the UI are drawn into msaa_fbo
  // (colour and a 16-bit depth, the window's width and one band high) a band
  // at a time, and each band resolved into the window's back buffer, or
  // offscreen into target_fbo (colour only), which screenshots read. With
  // more than one band, a band is resolved into band_fbo (the same size,
  // single-sampled: a resolve keeps its rectangle) and copied from there to
  // its rows. Without multisampling, target_fbo is drawn into (with a depth
  // buffer) unless the window's own framebuffer has depth and is drawn into
  // directly. The UI is drawn into each band after its 3D passes, before the
  // band is resolved (so multisampled too).
  GLuint target_fbo = 0, target_colour = 0, target_depth = 0;
  GLuint msaa_fbo = 0, msaa_colour = 0, msaa_depth = 0;
  GLuint band_fbo = 0, band_colour = 0;
  int msaa_samples = 0;  // wanted (clamped to what GL has); 0 once refused
  int msaa_bands = 1;    // wanted
  int band_height_px = 0;  // rows of msaa_fbo (the whole height with one band)
  int target_width_px = 0, target_height_px = 0;
  bool window_has_depth = true;  // the window's framebuffer has a depth buffer
  // The multisampled colour's format: the window's (a resolving blit needs the same).
  GLenum msaa_colour_format = GL_RGBA8;

  DrawList list;
  detail::UiPass ui;
  std::unique_ptr<detail::UiWindowInput> ui_input;
  bool reported_gl_error = false;
  bool reported_gone = false;

  ~Gl() {
    if (!context_alive || !*context_alive) return;  // the context took its objects with it
    for (GLuint p : {mesh_program, shadow_program, particle_program})
      if (p) glDeleteProgram(p);
    for (ShapeGl& s : shapes) {
      if (s.vao) glDeleteVertexArrays(1, &s.vao);
      GLuint buffers[] = {s.vertices, s.indices, s.instances};
      glDeleteBuffers(3, buffers);
    }
    if (particle_vao) glDeleteVertexArrays(1, &particle_vao);
    GLuint buffers[] = {particle_corners, particle_instances};
    glDeleteBuffers(2, buffers);
    if (shadow_texture) glDeleteTextures(1, &shadow_texture);
    if (surface_texture) glDeleteTextures(1, &surface_texture);
    if (shadow_fbo) glDeleteFramebuffers(1, &shadow_fbo);
    DropTarget();
  }

  void DropTarget() {
    for (GLuint fbo : {target_fbo, msaa_fbo, band_fbo})
      if (fbo) glDeleteFramebuffers(1, &fbo);
    GLuint rbs[] = {target_colour, target_depth, msaa_colour, msaa_depth, band_colour};
    glDeleteRenderbuffers(5, rbs);
    target_fbo = target_colour = target_depth = 0;
    msaa_fbo = msaa_colour = msaa_depth = 0;
    band_fbo = band_colour = 0;
    band_height_px = 0;
    target_width_px = target_height_px = 0;
  }

  bool Init(const RendererOptions& options, std::string& error);
  bool BuildPrograms(const RendererOptions& options, std::string& error);
  void BuildMeshes();
  void BuildParticles();
  void BuildShadowMap(int size_px);
  void BuildSurfaces();
  // Makes the framebuffers the frame needs at this size; false (logged) when
  // GL refuses them. `offscreen`: the window has no framebuffer of its own.
  bool EnsureTargets(int width_px, int height_px, bool offscreen);
  // The framebuffer the 3D passes are drawn into, once EnsureTargets succeeded.
  GLuint DrawFramebuffer() const { return msaa_fbo ? msaa_fbo : target_fbo; }
  // The one the frame ends in (and the UI is drawn into): the window's, or offscreen target_fbo.
  GLuint ShownFramebuffer(bool offscreen) const { return offscreen ? target_fbo : 0; }
  // The 3D passes into the framebuffer bound, its viewport set (instances uploaded).
  void DrawScene(const DrawList& frame, FrameStats& stats);
};

bool Renderer::Gl::BuildPrograms(const RendererOptions& options, std::string& error) {
  const std::string_view known[] = {detail::kMeshVert,   detail::kMeshFrag,     detail::kShadowVert,
                                    detail::kShadowFrag, detail::kParticleVert, detail::kParticleFrag};
  for (const auto& [name, text] : options.shader_overrides) {
    if (std::find(std::begin(known), std::end(known), name) == std::end(known)) {
      Log::Warning("render: shader_overrides names no stage \"{}\" (stages: mesh.vert, mesh.frag, shadow.vert, "
                   "shadow.frag, particle.vert, particle.frag); ignored",
                   name);
    }
  }
  auto source = [&](std::string_view stage) {
    auto it = options.shader_overrides.find(std::string(stage));
    return it != options.shader_overrides.end() ? it->second : detail::BuiltInShader(stage);
  };
  auto build = [&](const char* program, std::string_view vs, std::string_view fs) {
    return detail::BuildProgram(program, std::string(vs), source(vs), std::string(fs), source(fs), es_shading, error);
  };
  mesh_program = build("mesh", detail::kMeshVert, detail::kMeshFrag);
  if (!mesh_program) return false;
  shadow_program = build("shadow", detail::kShadowVert, detail::kShadowFrag);
  if (!shadow_program) return false;
  particle_program = build("particle", detail::kParticleVert, detail::kParticleFrag);
  if (!particle_program) return false;

  GLuint p = mesh_program;
  mesh_u.view_projection = glGetUniformLocation(p, "u_view_projection");
  mesh_u.light_view_projection = glGetUniformLocation(p, "u_light_view_projection");
  mesh_u.shadow_normal_offset_m = glGetUniformLocation(p, "u_shadow_normal_offset_m");
  mesh_u.light_direction = glGetUniformLocation(p, "u_light_direction");
  mesh_u.light_colour = glGetUniformLocation(p, "u_light_colour");
  mesh_u.ambient = glGetUniformLocation(p, "u_ambient");
  mesh_u.shadow_strength = glGetUniformLocation(p, "u_shadow_strength");
  mesh_u.shadows = glGetUniformLocation(p, "u_shadows");
  mesh_u.shadow_texel = glGetUniformLocation(p, "u_shadow_texel");
  mesh_u.shadow_map = glGetUniformLocation(p, "u_shadow_map");
  mesh_u.eye = glGetUniformLocation(p, "u_eye");
  mesh_u.surfaces = glGetUniformLocation(p, "u_surfaces");
  mesh_u.surface_layers = glGetUniformLocation(p, "u_surface_layers");
  glUseProgram(p);
  glUniform1i(mesh_u.shadow_map, 0);
  glUniform1i(mesh_u.surfaces, 1);
  shadow_u.light_view_projection = glGetUniformLocation(shadow_program, "u_light_view_projection");
  particle_u.view_projection = glGetUniformLocation(particle_program, "u_view_projection");
  particle_u.camera_right = glGetUniformLocation(particle_program, "u_camera_right");
  particle_u.camera_up = glGetUniformLocation(particle_program, "u_camera_up");
  glUseProgram(0);
  return true;
}

void Renderer::Gl::BuildMeshes() {
  for (int i = 0; i < kMeshShapeCount; ++i) {
    detail::MeshData mesh = detail::MakeMesh(static_cast<MeshShape>(i));
    ShapeGl& s = shapes[i];
    glGenVertexArrays(1, &s.vao);
    glGenBuffers(1, &s.vertices);
    glGenBuffers(1, &s.indices);
    glGenBuffers(1, &s.instances);
    glBindVertexArray(s.vao);
    glBindBuffer(GL_ARRAY_BUFFER, s.vertices);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(float)), mesh.vertices.data(),
                 GL_STATIC_DRAW);
    const GLsizei stride = detail::MeshData::kFloatsPerVertex * sizeof(float);
    glEnableVertexAttribArray(kAttrPosition);
    glVertexAttribPointer(kAttrPosition, 3, GL_FLOAT, GL_FALSE, stride, ByteOffset(0));
    glEnableVertexAttribArray(kAttrNormal);
    glVertexAttribPointer(kAttrNormal, 3, GL_FLOAT, GL_FALSE, stride, ByteOffset(3 * sizeof(float)));
    glEnableVertexAttribArray(kAttrCap);
    glVertexAttribPointer(kAttrCap, 1, GL_FLOAT, GL_FALSE, stride, ByteOffset(6 * sizeof(float)));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(std::uint16_t)),
                 mesh.indices.data(), GL_STATIC_DRAW);
    s.index_count = static_cast<GLsizei>(mesh.indices.size());
    for (GLuint a = kAttrModel; a <= kAttrParams; ++a) {
      glEnableVertexAttribArray(a);
      glVertexAttribDivisor(a, 1);
    }
    Reserve(s.instances, 64 * sizeof(MeshInstance), s.instance_capacity);
    PointInstances(s.instances, 0);
  }
  glBindVertexArray(0);
}

void Renderer::Gl::BuildParticles() {
  const float corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};  // a triangle strip
  glGenVertexArrays(1, &particle_vao);
  glGenBuffers(1, &particle_corners);
  glGenBuffers(1, &particle_instances);
  glBindVertexArray(particle_vao);
  glBindBuffer(GL_ARRAY_BUFFER, particle_corners);
  glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
  glEnableVertexAttribArray(kAttrCorner);
  glVertexAttribPointer(kAttrCorner, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), ByteOffset(0));
  Reserve(particle_instances, 256 * kFloatsPerParticle * sizeof(float), particle_capacity);
  const GLsizei stride = kFloatsPerParticle * sizeof(float);
  glEnableVertexAttribArray(kAttrParticlePosition);
  glVertexAttribPointer(kAttrParticlePosition, 4, GL_FLOAT, GL_FALSE, stride, ByteOffset(0));
  glVertexAttribDivisor(kAttrParticlePosition, 1);
  glEnableVertexAttribArray(kAttrParticleColour);
  glVertexAttribPointer(kAttrParticleColour, 4, GL_FLOAT, GL_FALSE, stride, ByteOffset(4 * sizeof(float)));
  glVertexAttribDivisor(kAttrParticleColour, 1);
  glEnableVertexAttribArray(kAttrParticleGlow);
  glVertexAttribPointer(kAttrParticleGlow, 1, GL_FLOAT, GL_FALSE, stride, ByteOffset(8 * sizeof(float)));
  glVertexAttribDivisor(kAttrParticleGlow, 1);
  glBindVertexArray(0);
}

void Renderer::Gl::BuildShadowMap(int size_px) {
  GLint max_size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  int size = std::clamp(size_px, 1, std::max(1, static_cast<int>(max_size)));
  glGenTextures(1, &shadow_texture);
  glBindTexture(GL_TEXTURE_2D, shadow_texture);
  // 16-bit depth: the light's box is a few tens of metres deep, so a step is
  // well under a millimetre, and the map takes half the memory of a 24-bit one.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (size_px <= 0) return;  // the 1x1 map only keeps the sampler valid

  glGenFramebuffers(1, &shadow_fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadow_texture, 0);
  GLenum none = GL_NONE;
  glDrawBuffers(1, &none);
  glReadBuffer(GL_NONE);
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    Log::Warning("render: the shadow map framebuffer is incomplete (0x{:x}); drawing without shadows", status);
    glDeleteFramebuffers(1, &shadow_fbo);
    shadow_fbo = 0;
    return;
  }
  shadow_size_px = size;
}

void Renderer::Gl::BuildSurfaces() {
  const detail::SurfaceTextures t = detail::BuiltInSurfaceTextures();
  glGenTextures(1, &surface_texture);
  glBindTexture(GL_TEXTURE_2D_ARRAY, surface_texture);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  if (t.layers > 0 && t.width_px > 0 && t.height_px > 0 && t.rgba) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, t.width_px, t.height_px, t.layers, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 t.rgba);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glGenerateMipmap(GL_TEXTURE_2D_ARRAY);
    surface_layers = t.layers;
  } else {
    // One white layer keeps the sampler valid; surfaces then draw plain.
    const std::uint8_t white[4] = {255, 255, 255, 255};
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  }
  glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
}

namespace {

// A framebuffer of the given renderbuffers (0: none); false when incomplete.
bool MakeFramebuffer(GLuint& fbo, GLuint colour, GLuint depth) {
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  if (depth) glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return complete;
}

GLuint MakeRenderbuffer(int samples, GLenum format, int width_px, int height_px) {
  GLuint rb = 0;
  glGenRenderbuffers(1, &rb);
  glBindRenderbuffer(GL_RENDERBUFFER, rb);
  if (samples > 1) {
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width_px, height_px);
  } else {
    glRenderbufferStorage(GL_RENDERBUFFER, format, width_px, height_px);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  return rb;
}

}  // namespace

bool Renderer::Gl::EnsureTargets(int width_px, int height_px, bool offscreen) {
  if (target_width_px == width_px && target_height_px == height_px) return true;
  DropTarget();
  // Multisampled: colour and depth at `samples` a pixel, one band high. The
  // depth is 16-bit: the camera's 0.1 to 200 m keeps a few millimetres apart
  // at the arena's distances, and it is the larger part of the frame's memory
  // at 24 bits (a multisampled 24-bit depth takes 4 bytes a sample).
  GLint max_samples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
  const int samples = std::min(msaa_samples, static_cast<int>(max_samples));
  if (samples > 1) {
    const int bands = std::clamp(msaa_bands, 1, height_px);
    band_height_px = (height_px + bands - 1) / bands;
    const GLenum colour_format = offscreen ? GL_RGBA8 : msaa_colour_format;
    msaa_colour = MakeRenderbuffer(samples, colour_format, width_px, band_height_px);
    msaa_depth = MakeRenderbuffer(samples, GL_DEPTH_COMPONENT16, width_px, band_height_px);
    bool made = MakeFramebuffer(msaa_fbo, msaa_colour, msaa_depth);
    if (made && band_height_px < height_px) {
      band_colour = MakeRenderbuffer(1, colour_format, width_px, band_height_px);
      made = MakeFramebuffer(band_fbo, band_colour, 0);
    }
    if (!made) {
      Log::Warning("render: no {}x multisampled framebuffer here; drawing without", samples);
      DropTarget();
      msaa_samples = 0;  // not tried again
    }
  }
  // Single-sampled: what screenshots read offscreen, and what is drawn into
  // without multisampling where the window's framebuffer cannot be.
  const bool drawn_into = !msaa_fbo;
  if (offscreen || (drawn_into && !window_has_depth)) {
    target_colour = MakeRenderbuffer(1, GL_RGBA8, width_px, height_px);
    if (drawn_into) target_depth = MakeRenderbuffer(1, GL_DEPTH_COMPONENT24, width_px, height_px);
    if (!MakeFramebuffer(target_fbo, target_colour, target_depth)) {
      Log::Error("render: the {}x{} framebuffer is incomplete", width_px, height_px);
      DropTarget();
      return false;
    }
  }
  target_width_px = width_px;
  target_height_px = height_px;
  return true;
}

void Renderer::Gl::DrawScene(const DrawList& frame, FrameStats& stats) {
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  glDisable(GL_BLEND);

  // Meshes: opaque, then blended. The textures again each band: the UI binds its own.
  glUseProgram(mesh_program);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D_ARRAY, surface_texture);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, shadow_texture);
  for (int i = 0; i < kMeshShapeCount; ++i) {
    const detail::ShapeBatch& b = frame.shapes[i];
    std::size_t opaque = b.casters.size() + b.plain.size();
    if (opaque == 0) continue;
    glBindVertexArray(shapes[i].vao);
    glDrawElementsInstanced(GL_TRIANGLES, shapes[i].index_count, GL_UNSIGNED_SHORT, nullptr, static_cast<GLsizei>(opaque));
    ++stats.draw_calls;
  }

  const auto& sprites = frame.particles.Sprites();
  bool any_blended = false;
  for (const auto& b : frame.shapes) any_blended = any_blended || !b.blended.empty();
  if (any_blended || !sprites.empty()) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
  }
  for (int i = 0; i < kMeshShapeCount; ++i) {
    const detail::ShapeBatch& b = frame.shapes[i];
    if (b.blended.empty()) continue;
    ShapeGl& s = shapes[i];
    glBindVertexArray(s.vao);
    PointInstances(s.instances, b.casters.size() + b.plain.size());
    glDrawElementsInstanced(GL_TRIANGLES, s.index_count, GL_UNSIGNED_SHORT, nullptr, static_cast<GLsizei>(b.blended.size()));
    ++stats.draw_calls;
    PointInstances(s.instances, 0);
  }

  // Particles (uploaded by DrawFrame).
  if (!sprites.empty()) {
    glUseProgram(particle_program);
    glBindVertexArray(particle_vao);
    glDisable(GL_CULL_FACE);
    // Premultiplied: a sprite's alpha says how much it covers, its glow how much it adds instead.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(sprites.size()));
    ++stats.draw_calls;
  }

  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

bool Renderer::Gl::Init(const RendererOptions& options, std::string& error) {
  while (glGetError() != GL_NO_ERROR) {
  }
  if (!BuildPrograms(options, error)) return false;
  BuildMeshes();
  BuildParticles();
  BuildShadowMap(options.shadow_map_size_px);
  BuildSurfaces();
  msaa_samples = std::clamp(options.msaa_samples, 0, 16);
  msaa_bands = std::max(1, options.msaa_bands);
  // Whether the window's framebuffer has depth (only the type can be asked of
  // an attachment that is not there).
  GLint depth_type = GL_NONE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &depth_type);
  window_has_depth = depth_type != GL_NONE;
  GLint alpha_bits = 0;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, &alpha_bits);
  msaa_colour_format = alpha_bits > 0 ? GL_RGBA8 : GL_RGB8;
  if (!ui.Init(es_shading, context_alive, error)) return false;
  GLenum e = glGetError();
  if (e != GL_NO_ERROR) {
    error = fmt::format("render: GL error 0x{:x} while setting up the renderer", e);
    return false;
  }
  return true;
}

// --- Renderer ----------------------------------------------------------------------

Renderer::Renderer(Engine& engine, Window& window, std::unique_ptr<Gl> gl)
    : engine_(engine), window_(window), gl_(std::move(gl)) {}

Renderer::~Renderer() = default;

Renderer* Renderer::Find(Engine& engine) { return engine.GetSystem<Renderer>(); }

Renderer* Renderer::Attach(Engine& engine, Window& window, RendererOptions options) {
  if (Renderer* existing = Find(engine)) {
    Log::Error("render: the engine already has a renderer; keeping it");
    return existing;
  }
  auto gl = std::make_unique<Gl>();
  gl->context_alive = window.ContextAlive();
  gl->es_shading = window.EsShading() && !(options.desktop_glsl && !window.IsGles());
  std::string error;
  if (!gl->Init(options, error)) {
    Log::Error("{}", error);
    return nullptr;  // ~Gl frees what was made
  }
  // The scene before the renderer in the system order; the animation module's
  // sprays are drawn with the other particles (the source lives as long as the engine).
  RenderScene::Of(engine).AddParticleSource(detail::ParticleEffectSource(engine));
  gl->ui_input = std::make_unique<detail::UiWindowInput>(engine, window);
  return engine.AddSystem(std::unique_ptr<Renderer>(new Renderer(engine, window, std::move(gl))));
}

bool Renderer::WindowAlive() const {
  if (*gl_->context_alive) return true;
  if (!gl_->reported_gone) {
    gl_->reported_gone = true;
    Log::Error("render: the window was closed before its engine; nothing is drawn any more");
  }
  return false;
}

void Renderer::Input() {
  if (WindowAlive()) window_.PollEvents();
}

void Renderer::Present() {
  if (!WindowAlive()) return;
  DrawFrame();
  present_listeners_.Invoke();
  window_.Swap();
}

void Renderer::DrawFrame() {
  stats_ = FrameStats{};
  if (!WindowAlive()) return;
  Gl& g = *gl_;
  const int width_px = window_.Width_px(), height_px = window_.Height_px();
  stats_.width_px = width_px;
  stats_.height_px = height_px;
  if (width_px <= 0 || height_px <= 0) return;

  DrawList& list = g.list;
  detail::BuildDrawList(RenderScene::Of(engine_), static_cast<float>(width_px) / static_cast<float>(height_px), list);
  stats_.objects = list.object_count;
  stats_.particles = static_cast<int>(list.particles.Size());

  // Upload: per shape [casters | plain | blended].
  for (int i = 0; i < kMeshShapeCount; ++i) {
    const detail::ShapeBatch& b = list.shapes[i];
    Gl::ShapeGl& s = g.shapes[i];
    if (b.Count() == 0) continue;
    Reserve(s.instances, b.Count() * sizeof(MeshInstance), s.instance_capacity);
    std::size_t at = 0;
    for (const auto* part : {&b.casters, &b.plain, &b.blended}) {
      if (part->empty()) continue;
      glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(part->size() * sizeof(MeshInstance)),
                      part->data());
      at += part->size() * sizeof(MeshInstance);
    }
    stats_.shadow_casters += static_cast<int>(b.casters.size());
  }

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glDisable(GL_BLEND);

  // 1. Shadow map.
  const bool shadows = list.light.shadows && g.shadow_size_px > 0 && g.shadow_fbo;
  if (shadows) {
    glBindFramebuffer(GL_FRAMEBUFFER, g.shadow_fbo);
    glViewport(0, 0, g.shadow_size_px, g.shadow_size_px);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 2.0f);
    glUseProgram(g.shadow_program);
    glUniformMatrix4fv(g.shadow_u.light_view_projection, 1, GL_FALSE, list.light.light_view_projection.m);
    for (int i = 0; i < kMeshShapeCount; ++i) {
      const auto& casters = list.shapes[i].casters;
      if (casters.empty()) continue;
      glBindVertexArray(g.shapes[i].vao);
      glDrawElementsInstanced(GL_TRIANGLES, g.shapes[i].index_count, GL_UNSIGNED_SHORT, nullptr,
                              static_cast<GLsizei>(casters.size()));
      ++stats_.draw_calls;
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
  }

  // 2. The frame's target: its own framebuffer, or the window's.
  const bool offscreen = window_.IsOffscreen();
  if (!g.EnsureTargets(width_px, height_px, offscreen)) return;
  const Vec3 bg = list.view.background;
  glClearColor(bg.x, bg.y, bg.z, 1.0f);

  // What every band's passes share: the programs' uniforms, the textures, the particles.
  glUseProgram(g.mesh_program);
  glUniformMatrix4fv(g.mesh_u.view_projection, 1, GL_FALSE, list.view.view_projection.m);
  glUniformMatrix4fv(g.mesh_u.light_view_projection, 1, GL_FALSE, list.light.light_view_projection.m);
  const Vec3 dir = list.light.direction, lc = list.light.colour, amb = list.light.ambient;
  glUniform3f(g.mesh_u.light_direction, dir.x, dir.y, dir.z);
  glUniform3f(g.mesh_u.light_colour, lc.x, lc.y, lc.z);
  glUniform3f(g.mesh_u.ambient, amb.x, amb.y, amb.z);
  glUniform1f(g.mesh_u.shadow_strength, list.light.shadow_strength_01);
  glUniform1i(g.mesh_u.shadows, shadows ? 1 : 0);
  float texel = g.shadow_size_px > 0 ? 1.0f / static_cast<float>(g.shadow_size_px) : 1.0f;
  glUniform2f(g.mesh_u.shadow_texel, texel, texel);
  // One texel of the map in metres: the light box's width over the map's size.
  // The first row of the light's view-projection is the light's x axis over
  // the box's half width, so its length is 1 / half width.
  float texel_m = 0;
  if (shadows) {
    const detail::Mat4& m = list.light.light_view_projection;
    float row = std::sqrt(m(0, 0) * m(0, 0) + m(0, 1) * m(0, 1) + m(0, 2) * m(0, 2));
    texel_m = row > 0 ? 2.0f / (row * static_cast<float>(g.shadow_size_px)) : 0;
  }
  glUniform1f(g.mesh_u.shadow_normal_offset_m, 1.5f * texel_m);
  const Vec3 eye = list.view.eye;
  glUniform3f(g.mesh_u.eye, eye.x, eye.y, eye.z);
  glUniform1f(g.mesh_u.surface_layers, static_cast<float>(g.surface_layers));

  const auto& sprites = list.particles.Sprites();
  if (!sprites.empty()) {
    g.particle_data.resize(sprites.size() * kFloatsPerParticle);
    float* p = g.particle_data.data();
    for (const ParticleSprite& s : sprites) {
      *p++ = s.position.x, *p++ = s.position.y, *p++ = s.position.z, *p++ = s.size_m;
      *p++ = s.colour.x, *p++ = s.colour.y, *p++ = s.colour.z, *p++ = Clamp01(s.alpha);
      *p++ = Clamp01(s.glow_01);
    }
    glUseProgram(g.particle_program);
    glUniformMatrix4fv(g.particle_u.view_projection, 1, GL_FALSE, list.view.view_projection.m);
    glUniform3f(g.particle_u.camera_right, list.view.right.x, list.view.right.y, list.view.right.z);
    glUniform3f(g.particle_u.camera_up, list.view.up.x, list.view.up.y, list.view.up.z);
    std::size_t bytes = g.particle_data.size() * sizeof(float);
    Reserve(g.particle_instances, bytes, g.particle_capacity);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), g.particle_data.data());
  }

  // 3. The 3D passes and the UI over them, a band of rows at a time (the
  // whole frame in one band unless multisampled in bands). The viewport stays
  // the frame's, moved down by the band's first row, so every band is
  // rasterised exactly as its rows of the whole frame would be. Each band is
  // then resolved into the frame's end framebuffer (or copied there from the
  // target without samples).
  const GLuint drawn = g.DrawFramebuffer();
  const GLuint shown = g.ShownFramebuffer(offscreen);
  const int band_px = g.msaa_fbo ? g.band_height_px : height_px;
  g.ui.Prepare(engine_, width_px, height_px);  // once: every band draws the same list
  for (int y0 = 0; y0 < height_px; y0 += band_px) {
    const int rows = std::min(band_px, height_px - y0);
    glBindFramebuffer(GL_FRAMEBUFFER, drawn);
    glViewport(0, -y0, width_px, height_px);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    g.DrawScene(list, stats_);
    // The UI over the band, multisampled too: quads that follow fighters
    // (health bars) keep soft edges as they move by fractions of a pixel.
    const int ui_calls = g.ui.Draw(y0, rows);
    stats_.ui_draw_calls = std::max(stats_.ui_draw_calls, ui_calls);
    stats_.draw_calls += ui_calls;
    if (drawn == shown) continue;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, drawn);
    if (g.band_fbo) {
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g.band_fbo);
      glBlitFramebuffer(0, 0, width_px, rows, 0, 0, width_px, rows, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      glBindFramebuffer(GL_READ_FRAMEBUFFER, g.band_fbo);
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, shown);
    glBlitFramebuffer(0, 0, width_px, rows, 0, y0, width_px, y0 + rows, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }

  // The window's framebuffer is left bound for what draws over the frame (the developer overlay).
  glBindFramebuffer(GL_FRAMEBUFFER, shown);
  glViewport(0, 0, width_px, height_px);
  glBindVertexArray(0);
  glUseProgram(0);

  GLenum e = glGetError();
  if (e != GL_NO_ERROR && !g.reported_gl_error) {
    g.reported_gl_error = true;  // once: a broken frame repeats every frame
    Log::Error("render: GL error 0x{:x} while drawing a frame (further ones are not reported)", e);
  }
}

void Renderer::Finish() {
  if (WindowAlive()) glFinish();
}

Image Renderer::CaptureFrame() {
  DrawFrame();
  Image image;
  if (!WindowAlive()) return image;
  const int w = stats_.width_px, h = stats_.height_px;
  if (w <= 0 || h <= 0) return image;
  if (window_.IsOffscreen() && !gl_->target_fbo) return image;
  glBindFramebuffer(GL_FRAMEBUFFER, gl_->ShownFramebuffer(window_.IsOffscreen()));
  std::vector<std::uint8_t> bottom_up(static_cast<std::size_t>(w) * h * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  image.width = w;
  image.height = h;
  image.rgba.resize(bottom_up.size());
  const std::size_t row = static_cast<std::size_t>(w) * 4;
  for (int y = 0; y < h; ++y) {
    std::copy_n(&bottom_up[row * (h - 1 - y)], row, &image.rgba[row * y]);
  }
  for (std::size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
  return image;
}

bool Renderer::SaveScreenshot(const std::string& path) {
  Image image = CaptureFrame();
  if (image.Empty()) {
    Log::Error("render: no screenshot for \"{}\": nothing was drawn (window size {}x{})", path, stats_.width_px,
               stats_.height_px);
    return false;
  }
  return WritePng(image, path);
}

}  // namespace eng
