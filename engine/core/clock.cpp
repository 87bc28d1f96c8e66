#include "engine/core/clock.h"

#include <cmath>

namespace eng {

int Clock::BeginFrame(float frame_length_s) {
  if (!(frame_length_s > 0) || !std::isfinite(frame_length_s)) frame_length_s = 0;  // NaN, inf, negative
  ++frame_count_;
  steps_this_frame_ = 0;
  unscaled_frame_time_s_ = frame_length_s;
  frame_time_s_ = frame_length_s * time_scale_;
  real_time_s_ += frame_length_s;
  time_s_ += frame_time_s_;
  physics_accumulator_s_ += frame_time_s_;
  // A small tolerance so that 50 frames of 0.02 s give exactly 50 steps.
  constexpr double kEps = 1e-7;
  int steps = 0;
  while (physics_accumulator_s_ + kEps >= kPhysicsStep_s && steps < max_steps_) {
    physics_accumulator_s_ -= kPhysicsStep_s;
    ++steps;
  }
  if (steps == max_steps_ && physics_accumulator_s_ >= kPhysicsStep_s) physics_accumulator_s_ = 0;  // drop the excess
  if (physics_accumulator_s_ < 0) physics_accumulator_s_ = 0;
  return steps;
}

}  // namespace eng
