#pragma once
// Four live particles of a ParticleEffect side by side, one lane each, so a
// frame's motion is seven four-lane operations for four particles (each lane
// does one particle's scalar operations, in their order). Engine-internal.

#include "engine/core/lanes.h"

namespace eng::detail {

struct ParticleBlock {
  Lanes x, y, z;     // position, object's local space
  Lanes age;         // s; a lane past the last particle holds -infinity (never dies)
  Lanes vx, vy, vz;  // velocity, local units a second
};

}  // namespace eng::detail
