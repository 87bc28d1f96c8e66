#pragma once
// Drawing the animation module's ParticleEffect sprays (engine/animation).
#include "engine/core/engine.h"
#include "engine/render/render_scene.h"

namespace eng::detail {

// A particle source that collects the live particles of every enabled
// ParticleEffect on an active object of `engine`, in world space, at the
// effect's `size` and colour. Renderer::Attach adds it.
ParticleSource ParticleEffectSource(Engine& engine);

}  // namespace eng::detail
