/*
 * Steps animation once per frame for one engine and shares loaded controllers between its
 * animators. Components add themselves to a list when enabled and null their slot when disabled;
 * Frame walks both lists, and Compact drops the nulls once no walk is running. Controllers are
 * loaded on first request and then served from the cache.
 */
#include <algorithm>

#include "engine/animation/animation.h"
#include "engine/animation/internal/controller.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"

namespace eng {

void RegisterAnimationTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterComponent<Animator>("Animator");
  RegisterComponent<ParticleEffect>("ParticleEffect");
}

AnimationSystem& AnimationSystem::Of(Engine& engine) {
  if (auto* system = engine.GetSystem<AnimationSystem>()) return *system;
  return *engine.AddSystem(std::make_unique<AnimationSystem>(engine));
}

AnimationSystem::AnimationSystem(Engine& engine) : engine_(engine), cache_(std::make_unique<detail::AnimationCache>()) {}
AnimationSystem::~AnimationSystem() = default;

void AnimationSystem::Frame(float frame_time_s) {
  // Index walks with fixed ends: components enabled during the pass start next
  // frame; ones removed during it are nulled and compacted afterwards.
  in_pass_ = true;
  const std::size_t animators = animators_.size();
  for (std::size_t i = 0; i < animators; ++i) {
    Animator* a = animators_[i];
    if (a && a->IsActiveAndEnabled()) a->Advance(frame_time_s);
  }
  // Taken after the animators ran, so an effect enabled by an animation event is already advanced
  // in this frame.
  const std::size_t effects = effects_.size();
  for (std::size_t i = 0; i < effects; ++i) {
    ParticleEffect* e = effects_[i];
    if (e && e->IsActiveAndEnabled()) e->Advance(frame_time_s);
  }
  in_pass_ = false;
  if (dirty_) Compact();
}

std::shared_ptr<const detail::ControllerData> AnimationSystem::Controller(std::string_view path) {
  Resources& resources = engine_.GetResources();
  // Keyed by file, so paths that resolve to the same file share one entry; a path that fails the
  // check gets a prefixed key instead.
  const std::string key = Resources::CheckPath(path).empty() ? resources.FileOf(path) : "bad:" + std::string(path);
  if (auto it = cache_->controllers.find(key); it != cache_->controllers.end()) return it->second;
  std::string error;
  auto data = detail::LoadController(resources, path, *cache_, error);
  if (!data) Log::Error("cannot load animation controller \"{}\": {}", path, error);
  // A failed load is stored as null too, so later requests neither read the file nor log again
  // until ClearCache.
  cache_->controllers.emplace(key, data);
  return data;
}

void AnimationSystem::ClearCache() {
  cache_->controllers.clear();
  cache_->clips.clear();
}

// The search keeps a component from being advanced twice a frame. One removed and added again
// mid-pass gets a new slot at the end, as its old one is null.
void AnimationSystem::Add(Animator* a) {
  if (std::find(animators_.begin(), animators_.end(), a) == animators_.end()) animators_.push_back(a);
}
void AnimationSystem::Add(ParticleEffect* e) {
  if (std::find(effects_.begin(), effects_.end(), e) == effects_.end()) effects_.push_back(e);
}

// With [A, B, C], if A removes B mid-pass, slot 1 becomes null and C stays at 2. Erasing at once
// would move C to 1, and the walk, fixed at 3, would read past the end.
void AnimationSystem::Remove(Animator* a) {
  auto it = std::find(animators_.begin(), animators_.end(), a);
  if (it == animators_.end()) return;
  *it = nullptr;
  dirty_ = true;
  if (!in_pass_) Compact();
}
void AnimationSystem::Remove(ParticleEffect* e) {
  auto it = std::find(effects_.begin(), effects_.end(), e);
  if (it == effects_.end()) return;
  *it = nullptr;
  dirty_ = true;
  if (!in_pass_) Compact();
}

void AnimationSystem::Compact() {
  std::erase(animators_, nullptr);
  std::erase(effects_, nullptr);
  dirty_ = false;
}

}  // namespace eng
