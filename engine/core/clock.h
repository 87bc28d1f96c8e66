#pragma once
// The game clock. The frame loop advances it once per frame by the frame's
// length; tests drive it with chosen lengths. All times in seconds.
#include <cstdint>

namespace eng {

class Clock {
 public:
  static constexpr float kPhysicsStep_s = 0.02f;

  // Scaled time of the current frame: frame length × time scale.
  float FrameTime_s() const { return frame_time_s_; }
  float UnscaledFrameTime_s() const { return unscaled_frame_time_s_; }
  // Scaled game time at the start of the current frame (includes its length).
  double Time_s() const { return time_s_; }
  // Unscaled time since the clock started, advanced by each frame's length.
  double RealTime_s() const { return real_time_s_; }
  // Frames begun so far; the current frame's number inside a frame (first is 1).
  std::uint64_t FrameCount() const { return frame_count_; }
  float PhysicsStep_s() const { return kPhysicsStep_s; }
  // Physics steps run in the current frame so far.
  int PhysicsStepsThisFrame() const { return steps_this_frame_; }

  // 0 stops physics steps and scaled waits; 1 is normal speed. Negative,
  // infinite or NaN is taken as 0.
  float TimeScale() const { return time_scale_; }
  void SetTimeScale(float scale) { time_scale_ = scale > 0 && scale < 1e6f ? scale : 0; }
  // At most this many physics steps per frame; time beyond it is dropped.
  int MaxPhysicsStepsPerFrame() const { return max_steps_; }
  void SetMaxPhysicsStepsPerFrame(int n) { max_steps_ = n < 1 ? 1 : n; }

  // The frame loop's side: start a frame of `frame_length_s` (negative,
  // infinite or NaN is taken as 0); returns how many physics steps this frame runs.
  int BeginFrame(float frame_length_s);
  void CountPhysicsStep() { ++steps_this_frame_; }

 private:
  float time_scale_ = 1.0f;
  float frame_time_s_ = 0;
  float unscaled_frame_time_s_ = 0;
  double time_s_ = 0;
  double real_time_s_ = 0;
  double physics_accumulator_s_ = 0;
  std::uint64_t frame_count_ = 0;
  int max_steps_ = 8;
  int steps_this_frame_ = 0;
};

}  // namespace eng
