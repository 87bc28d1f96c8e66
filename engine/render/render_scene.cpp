/*
 * Holds the raw pointers and particle handlers that a frame is built from. A component's
 * scene_index_ tells whether it is listed (-1 when not), which makes a repeated Add or Remove do
 * nothing. For mesh renderers it is also the slot in the list, so removal needs no search; for
 * cameras and lights it is only a mark, as their order decides which one is the main one.
 */
#include "engine/render/render_scene.h"

#include <algorithm>
#include <memory>

namespace eng {

RenderScene& RenderScene::Of(Engine& engine) {
  if (RenderScene* s = engine.GetSystem<RenderScene>()) return *s;
  return *engine.AddSystem(std::make_unique<RenderScene>(engine));
}

RenderScene* RenderScene::Find(Engine& engine) { return engine.GetSystem<RenderScene>(); }

RenderScene::RenderScene(Engine& engine) : engine_(engine) {}

RenderScene::~RenderScene() {
  // The engine destroys its objects (their OnDisable empties these lists) before
  // its systems; should a component outlive this, it must not point back here.
  for (MeshRenderer* r : renderers_) r->scene_index_ = -1;
  for (Camera* c : cameras_) c->scene_index_ = -1;
  for (DirectionalLight* l : lights_) l->scene_index_ = -1;
}

void RenderScene::Add(MeshRenderer* r) {
  if (r->scene_index_ >= 0) return;
  r->scene_index_ = static_cast<int>(renderers_.size());
  renderers_.push_back(r);
}

// Fills the gap with the last entry: removing A from [A, B, C] gives [C, B], and C's index becomes
// 0.
void RenderScene::Remove(MeshRenderer* r) {
  int i = r->scene_index_;
  if (i < 0 || i >= static_cast<int>(renderers_.size()) || renderers_[i] != r) return;
  MeshRenderer* last = renderers_.back();
  renderers_[i] = last;
  last->scene_index_ = i;
  renderers_.pop_back();
  // Must come after the index write above: when r is itself the last entry, that write has just
  // set its index back to i.
  r->scene_index_ = -1;
}

void RenderScene::Add(Camera* c) {
  if (c->scene_index_ >= 0) return;
  c->scene_index_ = 0;  // only marks membership: the list keeps enabling order
  cameras_.push_back(c);
}
void RenderScene::Remove(Camera* c) {
  if (c->scene_index_ < 0) return;
  // Erasing keeps the others in order, so removing the front camera makes the next earliest one
  // the main camera.
  std::erase(cameras_, c);
  c->scene_index_ = -1;
}

void RenderScene::Add(DirectionalLight* l) {
  if (l->scene_index_ >= 0) return;
  l->scene_index_ = 0;
  lights_.push_back(l);
}
void RenderScene::Remove(DirectionalLight* l) {
  if (l->scene_index_ < 0) return;
  std::erase(lights_, l);
  l->scene_index_ = -1;
}

void RenderScene::AddParticleSource(ParticleSource source) { particle_sources_.push_back(std::move(source)); }

void RenderScene::RemoveParticleSource(const ParticleSource& source) {
  for (auto it = particle_sources_.rbegin(); it != particle_sources_.rend(); ++it) {
    if (*it == source) {
      // A reverse iterator's base() is one past its element, hence the step first: a match at
      // index 2 of 3 has base() at the end, and next(it).base() at index 2.
      particle_sources_.erase(std::next(it).base());
      return;
    }
  }
}

void RenderScene::CollectParticles(ParticleList& out) const {
  out.Clear();
  for (const ParticleSource& s : particle_sources_) s(out);
}

}  // namespace eng
