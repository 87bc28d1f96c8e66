#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/animation/animation.h"
#include "engine/animation/internal/particle.h"
#include "engine/core/log.h"

namespace eng {

namespace {
constexpr int kMaxParticles = 10000;
constexpr float kMaxTime_s = 3600;

float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

using detail::ParticleBlock;

bool AnyLane(LaneMask m) {
#if defined(__SSE__)
  return __builtin_ia32_movmskps(reinterpret_cast<Lanes>(m)) != 0;
#else
  return (m[0] | m[1] | m[2] | m[3]) != 0;
#endif
}

// A block with no particles: lanes past the last particle age as -infinity,
// so they never count as dead.
constexpr float kNoAge = -std::numeric_limits<float>::infinity();
ParticleBlock EmptyBlock() {
  const Lanes zero{0, 0, 0, 0};
  return {zero, zero, zero, Splat(kNoAge), zero, zero, zero};
}

// Particle `to` becomes a copy of particle `from`.
void CopyParticle(std::vector<ParticleBlock>& blocks, std::size_t from, std::size_t to) {
  const ParticleBlock& a = blocks[from / 4];
  ParticleBlock& b = blocks[to / 4];
  const std::size_t i = from % 4, j = to % 4;
  b.x[j] = a.x[i], b.y[j] = a.y[i], b.z[j] = a.z[i], b.age[j] = a.age[i];
  b.vx[j] = a.vx[i], b.vy[j] = a.vy[i], b.vz[j] = a.vz[i];
}

// Drops the particles from `count` on: their lanes emptied, their blocks gone.
void Truncate(std::vector<ParticleBlock>& blocks, std::size_t count) {
  blocks.resize((count + 3) / 4);
  if (count % 4 == 0) return;
  ParticleBlock& last = blocks.back();
  for (std::size_t j = count % 4; j < 4; ++j) {
    last.x[j] = 0, last.y[j] = 0, last.z[j] = 0, last.age[j] = kNoAge;
    last.vx[j] = 0, last.vy[j] = 0, last.vz[j] = 0;
  }
}
}  // namespace

void ParticleEffect::DescribeFields(Fields<ParticleEffect>& f) {
  f.Add("count", &ParticleEffect::count)
      .Add("lifetime_s", &ParticleEffect::lifetime_s)
      .Add("speed", &ParticleEffect::speed)
      .Add("spread_deg", &ParticleEffect::spread_deg)
      .Add("gravity", &ParticleEffect::gravity)
      .Add("size", &ParticleEffect::size)
      .Add("colour", &ParticleEffect::colour)
      .Add("duration", &ParticleEffect::duration)
      .Add("play_on_create", &ParticleEffect::play_on_create)
      .Add("destroy_when_finished", &ParticleEffect::destroy_when_finished);
}

ParticleEffect::ParticleEffect() = default;
ParticleEffect::~ParticleEffect() = default;

void ParticleEffect::OnCreate() {
  if (play_on_create) Play();
}

void ParticleEffect::OnEnable() { AnimationSystem::Of(GetEngine()).Add(this); }

void ParticleEffect::OnDisable() {
  if (auto* system = GetEngine().GetSystem<AnimationSystem>()) system->Remove(this);
}

void ParticleEffect::Play() {
  if (!Owner() || IsDestroyed() || Owner()->IsDestroyed()) {
    Log::Error("ParticleEffect: cannot play: it is not attached to a live object");
    return;
  }
  // The object's path only for a warning (a play is otherwise silent).
  auto where = [this] { return Owner()->Path(); };
  play_count_ = std::clamp<int>(count, 0, kMaxParticles);
  if (play_count_ != count) Log::Warning("ParticleEffect on {}: count {} is outside 0..{}", where(), count, kMaxParticles);
  play_lifetime_s_ = std::clamp(Finite(lifetime_s, 0.4f), 0.0f, kMaxTime_s);
  play_duration_s_ = std::clamp(Finite(duration, 0.6f), 0.0f, kMaxTime_s);
  if (!(play_lifetime_s_ > 0)) {
    Log::Warning("ParticleEffect on {}: lifetime_s {} is not positive; no particles", where(), lifetime_s);
    play_count_ = 0;
  }
  const float spread = std::clamp(Finite(spread_deg, 0.0f), 0.0f, 180.0f);
  play_cos_spread_ = std::cos(spread * kDegToRad);
  if (colour.size() == 4 && std::all_of(colour.begin(), colour.end(), [](float c) { return std::isfinite(c); })) {
    play_colour_ = {Clamp01(colour[0]), Clamp01(colour[1]), Clamp01(colour[2]), Clamp01(colour[3])};
  } else {
    Log::Warning("ParticleEffect on {}: colour needs 4 numbers (RGBA, 0..1), not {}; white is used", where(),
                 colour.size());
    play_colour_ = {};
  }
  // Each play draws its own sequence from the engine's seeded generator.
  random_state_ = static_cast<std::uint32_t>(GetEngine().GetRandom().Range(1, 0x7fffffff));
  Clear();
  blocks_.reserve((static_cast<std::size_t>(play_count_) + 3) / 4);
  elapsed_s_ = 0;
  emitted_ = 0;
  playing_ = true;
  finished_ = false;
}

void ParticleEffect::Stop() {
  playing_ = false;
  Clear();
}

void ParticleEffect::Clear() {
  blocks_.clear();
  particle_count_ = 0;
  positions_.clear();
  colours_.clear();
  positions_stale_ = colours_stale_ = false;
}

std::size_t ParticleEffect::ParticleCount() const { return particle_count_; }

std::span<const Vec3> ParticleEffect::Positions() const {
  if (positions_stale_) {
    positions_.resize(particle_count_);
    Vec3* out = positions_.data();
    for (std::size_t i = 0; i < particle_count_; i += 4) {
      const ParticleBlock& b = blocks_[i / 4];
      const std::size_t lanes = std::min<std::size_t>(4, particle_count_ - i);
      for (std::size_t j = 0; j < lanes; ++j) *out++ = {b.x[j], b.y[j], b.z[j]};
    }
    positions_stale_ = false;
  }
  return positions_;
}

std::span<const Rgba> ParticleEffect::Colours() const {
  if (colours_stale_) {
    // Alpha fades to 0 over each particle's life.
    const float inv_life = 1 / play_lifetime_s_;
    colours_.resize(particle_count_);
    Rgba* out = colours_.data();
    for (std::size_t i = 0; i < particle_count_; i += 4) {
      const Lanes alpha = Splat(play_colour_.a) * (Splat(1) - blocks_[i / 4].age * Splat(inv_life));
      const std::size_t lanes = std::min<std::size_t>(4, particle_count_ - i);
      for (std::size_t j = 0; j < lanes; ++j) *out++ = {play_colour_.r, play_colour_.g, play_colour_.b, alpha[j]};
    }
    colours_stale_ = false;
  }
  return colours_;
}

std::uint32_t ParticleEffect::NextRandom() {  // xorshift32
  std::uint32_t x = random_state_;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return random_state_ = x;
}

void ParticleEffect::Emit(int n, Vec3 inverse_scale) {
  const float local_speed = Finite(speed, 0.0f);
  for (int i = 0; i < n; ++i) {
    // A direction uniform over the cone's cap: cos(angle) uniform in [cos(spread), 1].
    const float u = static_cast<float>(NextRandom() >> 8) * (1.0f / 16777216.0f);
    const float v = static_cast<float>(NextRandom() >> 8) * (1.0f / 16777216.0f);
    const float cos_t = 1 - u * (1 - play_cos_spread_);
    const float sin_t = std::sqrt(std::max(0.0f, 1 - cos_t * cos_t));
    const float phi = v * 2 * kPi;
    const Vec3 dir{sin_t * std::cos(phi), sin_t * std::sin(phi), cos_t};
    const Vec3 velocity = Scale(dir * local_speed, inverse_scale);
    const std::size_t at = particle_count_++;
    if (at % 4 == 0) blocks_.push_back(EmptyBlock());
    ParticleBlock& b = blocks_.back();
    const std::size_t j = at % 4;
    b.x[j] = 0, b.y[j] = 0, b.z[j] = 0, b.age[j] = 0;
    b.vx[j] = velocity.x, b.vy[j] = velocity.y, b.vz[j] = velocity.z;
  }
}

void ParticleEffect::Advance(float frame_time_s) {
  if (!playing_ || !(frame_time_s > 0)) return;
  elapsed_s_ += frame_time_s;
  if (elapsed_s_ >= play_duration_s_) {
    Stop();
    finished_ = true;
    if (destroy_when_finished) GetEngine().Destroy(Owner());
    return;
  }
  // World vectors into the object's local space (rotation and scale of its parents too).
  const Vec3 s = Owner()->LossyScale();
  auto inverse = [](float c) { return std::fabs(c) > 1e-6f ? 1 / c : 0.0f; };
  const Vec3 inverse_scale{inverse(s.x), inverse(s.y), inverse(s.z)};
  const Vec3 g = Scale(Owner()->Rotation().Inverse() * Vec3{0, -Finite(gravity, 0.0f), 0}, inverse_scale);

  // Emission: particle k leaves at k * window / count; everything at once when the window is empty.
  const float window_s = play_duration_s_ - play_lifetime_s_;
  int due = play_count_;
  if (window_s > 0 && play_count_ > 0) {
    due = std::min(play_count_, static_cast<int>(elapsed_s_ / window_s * play_count_) + 1);
  }
  if (due > emitted_) {
    Emit(due - emitted_, inverse_scale);
    emitted_ = due;
  }

  // Each particle: velocity += g dt, then position += velocity dt and age +=
  // dt, four particles at a time; then the dead ones go, in index order, the
  // last taking the place of each (and looked at there in turn).
  const Lanes gx = Splat(g.x * frame_time_s), gy = Splat(g.y * frame_time_s), gz = Splat(g.z * frame_time_s);
  const Lanes dt = Splat(frame_time_s), life = Splat(play_lifetime_s_);
  LaneMask dead{0, 0, 0, 0};
  for (ParticleBlock& b : blocks_) {
    b.vx += gx, b.vy += gy, b.vz += gz;
    b.x += b.vx * dt, b.y += b.vy * dt, b.z += b.vz * dt;
    b.age += dt;
    dead |= b.age >= life;
  }
  if (AnyLane(dead)) {
    // Particles before the first block with a dead one stay where they are.
    std::size_t first = 0;
    while (!AnyLane(blocks_[first].age >= life)) ++first;
    std::size_t n = particle_count_;
    for (std::size_t i = first * 4; i < n;) {
      if (blocks_[i / 4].age[i % 4] >= play_lifetime_s_) {
        CopyParticle(blocks_, --n, i);
        continue;
      }
      ++i;
    }
    particle_count_ = n;
    Truncate(blocks_, n);
  }
  positions_stale_ = colours_stale_ = true;
}

}  // namespace eng
