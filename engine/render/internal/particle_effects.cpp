#include "engine/render/internal/particle_effects.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/animation/animation.h"

namespace eng::detail {

namespace {

struct Live {
  std::uint64_t object;    // the owner's creation order
  std::size_t component;   // index among the owner's components
  const ParticleEffect* fx;
};

std::size_t ComponentIndex(const Component& c) {
  const auto& all = c.Owner()->Components();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i].get() == &c) return i;
  return all.size();
}

}  // namespace

ParticleSource ParticleEffectSource(Engine& engine) {
  return ParticleSource([&engine, live = std::vector<Live>()](ParticleList& out) mutable {
    // The animation system's enabled effects, not every object: only the
    // sprays alive, drawn in the order of the engine's objects and their
    // components (blending depends on it).
    const AnimationSystem* animation = engine.GetSystem<AnimationSystem>();
    if (!animation) return;
    live.clear();
    for (const ParticleEffect* fx : animation->Effects()) {
      if (!fx || !fx->IsActiveAndEnabled() || fx->ParticleCount() == 0) continue;
      live.push_back({fx->Owner()->CreationOrder(), ComponentIndex(*fx), fx});
    }
    std::sort(live.begin(), live.end(), [](const Live& a, const Live& b) {
      return a.object != b.object ? a.object < b.object : a.component < b.component;
    });
    for (const Live& l : live) {
      const ParticleEffect* fx = l.fx;
      // Particles live in the effect object's local space.
      const Object::WorldPose& pose = fx->Owner()->World();
      const Vec3 origin = pose.position, scale = pose.scale;
      const Quat rotation = pose.rotation;
      auto positions = fx->Positions();
      auto colours = fx->Colours();
      for (std::size_t i = 0; i < positions.size() && i < colours.size(); ++i) {
        const Rgba& c = colours[i];
        out.Add(origin + rotation * Scale(scale, positions[i]), fx->size, {c.r, c.g, c.b}, c.a);
      }
    }
  });
}

}  // namespace eng::detail
