#pragma once
// One live particle of a ParticleEffect, laid out so that a frame's motion is
// two four-lane operations (the lanes are computed one by one, exactly as
// scalar code would). Engine-internal.

#include "engine/core/lanes.h"

namespace eng::detail {

using Lanes4 = Lanes;

struct Particle {
  Lanes4 position_age;  // x, y, z (object's local space), age (s)
  Lanes4 velocity_one;  // x, y, z (local units a second), 1: position_age += velocity_one * dt ages by dt
};

}  // namespace eng::detail
