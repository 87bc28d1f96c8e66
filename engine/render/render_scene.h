#pragma once
// The engine's list of what to draw: the enabled MeshRenderers, Cameras and
// DirectionalLights on active objects (they join and leave it themselves,
// components.h), and the particle sources. No GL: it exists headless too,
// made the first time one of those components is enabled.
//
// Particles: whatever owns particles (the particle effect component, or glue
// code over it) adds a source; the renderer calls every source once a frame
// it draws, in the order added, to collect camera-facing round sprites:
//
//   eng::RenderScene::Of(engine).AddParticleSource([&](eng::ParticleList& out) {
//     for (const auto& p : effect->Live()) out.Add(p.position, p.size_m, p.colour, p.alpha);
//   });
#include <cstddef>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/handler.h"
#include "engine/core/math.h"
#include "engine/render/components.h"

namespace eng {

// One particle as drawn: a round sprite facing the camera, soft at its edge.
struct ParticleSprite {
  Vec3 position;        // world, metres: the centre
  float size_m = 0.1f;  // diameter
  Vec3 colour = Vec3::One();
  float alpha = 1.0f;   // 0..1
  float glow_01 = 0.0f;  // 0: covers what is behind (smoke, drops); 1: adds light to it (sparks, flashes)
};

// Collects a frame's particles.
class ParticleList {
 public:
  void Add(Vec3 position, float size_m, Vec3 colour, float alpha = 1.0f, float glow_01 = 0.0f) {
    sprites_.push_back({position, size_m, colour, alpha, glow_01});
  }
  void Add(const ParticleSprite& sprite) { sprites_.push_back(sprite); }
  const std::vector<ParticleSprite>& Sprites() const { return sprites_; }
  std::size_t Size() const { return sprites_.size(); }
  void Clear() { sprites_.clear(); }  // keeps the capacity for the next frame

 private:
  std::vector<ParticleSprite> sprites_;
};

using ParticleSource = Handler<ParticleList&>;

class RenderScene : public System {
 public:
  // The engine's RenderScene, added on first use.
  static RenderScene& Of(Engine& engine);
  // The engine's RenderScene when one was made; nullptr otherwise.
  static RenderScene* Find(Engine& engine);

  explicit RenderScene(Engine& engine);
  ~RenderScene() override;
  RenderScene(const RenderScene&) = delete;
  RenderScene& operator=(const RenderScene&) = delete;

  Engine& GetEngine() const { return engine_; }

  // Drawn, in no particular order (removal moves the last one into the gap).
  const std::vector<MeshRenderer*>& Renderers() const { return renderers_; }
  // The camera drawn from: the one enabled earliest of those enabled now; nullptr when none.
  Camera* MainCamera() const { return cameras_.empty() ? nullptr : cameras_.front(); }
  // The light: likewise.
  DirectionalLight* MainLight() const { return lights_.empty() ? nullptr : lights_.front(); }

  // Sources are called from Renderer frames only; a source must not add or
  // remove sources while it is being called.
  void AddParticleSource(ParticleSource source);
  // Removes the most recently added source equal to `source` (handler.h identity).
  void RemoveParticleSource(const ParticleSource& source);
  // Clears `out`, then fills it from every source.
  void CollectParticles(ParticleList& out) const;

 private:
  friend class MeshRenderer;
  friend class Camera;
  friend class DirectionalLight;
  void Add(MeshRenderer* r);
  void Remove(MeshRenderer* r);
  void Add(Camera* c);
  void Remove(Camera* c);
  void Add(DirectionalLight* l);
  void Remove(DirectionalLight* l);

  Engine& engine_;
  std::vector<MeshRenderer*> renderers_;
  std::vector<Camera*> cameras_;           // in order of enabling
  std::vector<DirectionalLight*> lights_;  // in order of enabling
  std::vector<ParticleSource> particle_sources_;
};

}  // namespace eng
