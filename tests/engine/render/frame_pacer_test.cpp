// The frame loop's pacing: it sleeps (never spins) to the frame period and
// reports real frame lengths, capped after a stall.
#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <thread>

#include "engine/render/window.h"

namespace {

double ThreadCpu_s() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Wall_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

TEST(FramePacer, SleepsToThePeriodInsteadOfSpinning) {
  eng::FramePacer pacer(100.0f);  // 10 ms frames
  EXPECT_FLOAT_EQ(pacer.NextFrame_s(), 0.01f);  // the first frame: one period, at once
  const double wall_start_s = Wall_s(), cpu_start_s = ThreadCpu_s();
  float total_s = 0;
  for (int i = 0; i < 10; ++i) total_s += pacer.NextFrame_s();
  const double wall_s = Wall_s() - wall_start_s, cpu_s = ThreadCpu_s() - cpu_start_s;
  EXPECT_GE(wall_s, 0.099);         // ten periods did pass
  EXPECT_NEAR(total_s, wall_s, 0.011);  // and the frame lengths add up to them
  EXPECT_LT(cpu_s, wall_s * 0.25) << "busy waiting";
}

TEST(FramePacer, LongFrameIsReportedCappedAndNotCaughtUp) {
  eng::FramePacer pacer(100.0f, 0.05f);
  pacer.NextFrame_s();
  std::this_thread::sleep_for(std::chrono::milliseconds(120));  // a stall
  EXPECT_FLOAT_EQ(pacer.NextFrame_s(), 0.05f);
  // The next frame waits a whole period again rather than rushing to catch up.
  float next_s = pacer.NextFrame_s();
  EXPECT_GE(next_s, 0.0099f);
}

}  // namespace
