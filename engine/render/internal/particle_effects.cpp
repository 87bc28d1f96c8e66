#include "engine/render/internal/particle_effects.h"

#include "engine/animation/animation.h"

namespace eng::detail {

ParticleSource ParticleEffectSource(Engine& engine) {
  return ParticleSource([&engine](ParticleList& out) {
    for (const ParticleEffect* fx : engine.FindComponents<ParticleEffect>()) {
      if (!fx->IsActiveAndEnabled() || fx->ParticleCount() == 0) continue;
      // Particles live in the effect object's local space.
      const Object* o = fx->Owner();
      const Vec3 origin = o->Position(), scale = o->LossyScale();
      const Quat rotation = o->Rotation();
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
