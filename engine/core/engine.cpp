#include "engine/core/engine.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/internal/scheduler.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"

namespace eng {
namespace {
// Live engines, oldest first; the current one is the newest.
std::vector<Engine*>& LiveEngines() {
  static std::vector<Engine*> engines;
  return engines;
}
}  // namespace

namespace {
std::uint64_t next_engine_serial = 1;  // engines are made on the main thread only
}  // namespace

Engine::Engine(EngineConfig config)
    : config_(std::move(config)),
      serial_(next_engine_serial++),
      random_(config_.seed),
      scheduler_(std::make_unique<detail::Scheduler>(clock_)),
      scenes_(std::make_unique<SceneManager>(*this)),
      resources_(std::make_unique<Resources>(*this)) {
  LiveEngines().push_back(this);
  Log::SetFrame(0);
}

Engine::~Engine() {
  tearing_down_ = true;
  scheduler_->Shutdown();  // no routine or call starts from here on
  for (Object* root : Roots()) DestroyObjectNow(root);
  for (std::size_t i = 0; i < objects_.size(); ++i) DestroyObjectNow(objects_[i].get());
  scheduler_->StopEverything();
  input_systems_.clear();
  physics_step_systems_.clear();
  frame_systems_.clear();
  present_systems_.clear();
  systems_.clear();
  ++systems_changes_;
  objects_.clear();
  std::erase(LiveEngines(), this);
}

Engine& Engine::Current() {
  Engine* e = CurrentOrNull();
  if (!e) {
    Log::Error("no engine is running");
    std::abort();
  }
  return *e;
}
Engine* Engine::CurrentOrNull() { return LiveEngines().empty() ? nullptr : LiveEngines().back(); }

// --- the frame -----------------------------------------------------------------
template <class F>
void Engine::EachSystem(const std::vector<System*>& list, F&& call) {
  // Index walk: a system may be added during another's step (it runs from the next phase on).
  std::size_t n = list.size();
  for (std::size_t i = 0; i < n; ++i) call(*list[i]);
}

void Engine::AddSystemHooks(System* system, std::uint8_t hooks) {
  if (hooks & detail::kInputHook) input_systems_.push_back(system);
  if (hooks & detail::kPhysicsStepHook) physics_step_systems_.push_back(system);
  if (hooks & detail::kFrameHook) frame_systems_.push_back(system);
  if (hooks & detail::kPresentHook) present_systems_.push_back(system);
}

void Engine::RunFrame(float frame_length_s) {
  int steps = clock_.BeginFrame(frame_length_s);
  Log::SetFrame(clock_.FrameCount());

  EachSystem(input_systems_, [](System& s) { s.Input(); });            // 1 input
  scenes_->Advance();                                                  // 2 scene loads
  PhaseFirstFrames();                                                  // 3 first frames
  PhasePhysics(steps);                                                 // 4 physics
  PhaseFrame();                                                        // 5 per frame
  scheduler_->Tick();                                                  // 6 routines
  EachSystem(frame_systems_, [this](System& s) { s.Frame(clock_.FrameTime_s()); });  // 7 systems
  PhaseAfterFrame();                                                   // 8 after frame
  EachSystem(present_systems_, [](System& s) { s.Present(); });        // 9 present
  PhaseDestruction();                                                  // 10 destruction
}


template <class F>
void Engine::EachLive(std::vector<Component*>& list, std::uint8_t bit, F&& call) {
  (void)bit;
  // Index walk with a fixed end: components added during the pass start later.
  std::size_t n = list.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = list[i];
    if (!c->started_ || c->destroyed_ || !c->enabled_ || !c->owner_->active_in_hierarchy_) continue;
    call(c);
  }
}

void Engine::PhaseFirstFrames() {
  std::vector<Component*> due;
  due.swap(first_frame_list_);
  for (Component* c : due) {
    if (c->started_ || c->destroyed_) continue;
    if (!c->IsActiveAndEnabled()) continue;  // queued again by its next OnEnable
    c->started_ = true;
    c->OnFirstFrame();
  }
}

void Engine::PhasePhysics(int steps) {
  for (int i = 0; i < steps; ++i) {
    clock_.CountPhysicsStep();
    EachLive(physics_list_, detail::kOnPhysicsStep, [](Component* c) { c->OnPhysicsStep(); });
    UpdateWorldPoses();
    EachSystem(physics_step_systems_, [](System& s) { s.PhysicsStep(Clock::kPhysicsStep_s); });
  }
}

void Engine::PhaseFrame() {
  EachLive(frame_list_, detail::kOnFrame, [](Component* c) { c->OnFrame(); });
}

void Engine::PhaseAfterFrame() {
  EachLive(after_frame_list_, detail::kOnAfterFrame, [](Component* c) { c->OnAfterFrame(); });
}

void Engine::PhaseDestruction() {
  // Deferred destructions; OnDestroy may ask for more, handled in the same pass.
  while (!pending_destroy_.empty() || !pending_component_destroy_.empty()) {
    std::vector<Object*> objs;
    objs.swap(pending_destroy_);
    for (Object* o : objs) DestroyObjectNow(o);
    std::vector<Component*> comps;
    comps.swap(pending_component_destroy_);
    for (Component* c : comps) DestroyComponentNow(c);
  }
  if (!lists_dirty_) return;
  lists_dirty_ = false;
  auto dead = [](Component* c) { return c->destroyed_; };
  std::erase_if(frame_list_, dead);
  std::erase_if(after_frame_list_, dead);
  std::erase_if(physics_list_, dead);
  std::erase_if(first_frame_list_, dead);
  {
    Object** const tops = dirty_pose_tops_.data();
    dirty_pose_count_ = std::remove_if(tops, tops + dirty_pose_count_, [](const Object* o) { return o->destroyed_; }) - tops;
  }
  // Only objects that lost a component have one to drop (a destroyed object goes whole).
  for (Object* o : component_graves_) {
    if (o->destroyed_) continue;
    std::erase_if(o->components_, [](const std::unique_ptr<Component>& c) { return c->destroyed_; });
  }
  component_graves_.clear();
  graveyard_.clear();
  std::erase_if(objects_, [](const std::unique_ptr<Object>& o) { return o->destroyed_; });
}

// --- world poses ---------------------------------------------------------------

void Engine::DropCleanPoseTops() {
  // No pass has run for a while (an engine driven without frames): drop the
  // tops that reads have cleaned since, so the list stays bounded.
  Object** const tops = dirty_pose_tops_.data();
  dirty_pose_count_ =
      std::remove_if(tops, tops + dirty_pose_count_, [](const Object* o) { return !o->world_dirty_ || o->destroyed_; }) -
      tops;
  dirty_pose_tops_.resize(std::max<std::size_t>(256, 2 * dirty_pose_count_));
}

void Engine::UpdateWorldPoses() {
  // A dirty object's subtree is all dirty. Each noted top is walked from its
  // highest dirty ancestor (the whole changed subtree), parents before
  // children, with the same arithmetic as a single read. Clean objects in the
  // walk are passed over: a read may have cleaned a top but not below it.
  // Leaves are left to their first read, one step from their parent's clean
  // pose: leaves nobody reads (meshes in a headless run) cost nothing. The
  // walk's order is kept on the object it starts from until its tree changes.
  // A top that an earlier walk of this pass went through (the puppet's model
  // turned, its root moved) has nothing left to do: no code runs in between.
  const std::uint64_t pass = ++pose_pass_;
  Object* const* const tops = dirty_pose_tops_.data();
  for (std::size_t i = 0; i < dirty_pose_count_; ++i) {
    Object* top = tops[i];
    if (top->destroyed_ || top->pose_pass_ == pass) continue;
    Object* from = top;
    while (from->parent_ && from->parent_->world_dirty_) from = from->parent_;
    from->UpdatePosesFrom(pass);
  }
  dirty_pose_count_ = 0;
}

// --- objects ------------------------------------------------------------------

Object* Engine::CreateObject(std::string name, Object* parent) {
  if (parent && parent->destroyed_) {
    Log::Error("cannot create \"{}\" under the destroyed object \"{}\"", name, parent->Name());
    return nullptr;
  }
  auto obj = std::make_unique<Object>(*this, std::move(name));
  Object* raw = obj.get();
  raw->scene_ = current_scene_;
  objects_.push_back(std::move(obj));
  NoteDirtyPose(raw);  // a new object's pose is computed at its first read or pass
  if (batch_depth_ > 0) {
    raw->in_file_build_ = true;
    batch_objects_.push_back(raw);
  }
  if (parent) raw->SetParent(parent, /*keep_world=*/false);
  return raw;
}

void Engine::BeginBatch() { ++batch_depth_; }

void Engine::EndBatch() {
  if (batch_depth_ == 0) {
    Log::Error("EndBatch without BeginBatch");
    return;
  }
  if (--batch_depth_ > 0) return;
  std::vector<Object*> made;
  made.swap(batch_objects_);
  for (Object* o : made) o->in_file_build_ = false;
  for (Object* o : made) RunCreation(o);
}

void Engine::RunCreation(Object* obj) {
  if (obj->destroyed_ || !obj->active_in_hierarchy_) return;
  for (std::size_t i = 0; i < obj->components_.size() && !obj->destroyed_; ++i) Activate(obj->components_[i].get());
}

void Engine::OnComponentAdded(Component* c) {
  if (c->callback_mask_ & detail::kOnFrame) frame_list_.push_back(c);
  if (c->callback_mask_ & detail::kOnAfterFrame) after_frame_list_.push_back(c);
  if (c->callback_mask_ & detail::kOnPhysicsStep) physics_list_.push_back(c);
  if (c->owner_->in_file_build_ || !c->owner_->active_in_hierarchy_) return;
  Activate(c);
}

void Engine::Activate(Component* c) {
  Object* o = c->owner_;
  if (c->destroyed_ || o->destroyed_ || !o->active_in_hierarchy_ || o->in_file_build_) return;
  if (!c->created_) {
    c->created_ = true;
    c->OnCreate();
    if (c->destroyed_ || o->destroyed_ || !o->active_in_hierarchy_) return;
  }
  if (c->enabled_ && !c->enabled_called_) {
    c->enabled_called_ = true;
    c->OnEnable();
    if (!c->started_ && !c->destroyed_) first_frame_list_.push_back(c);
  }
}

void Engine::Deactivate(Component* c) {
  if (!c->enabled_called_) return;
  c->enabled_called_ = false;
  c->OnDisable();
}

void Engine::Destroy(Object* obj) {
  if (!obj || obj->destroyed_ || obj->destroy_pending_) return;
  obj->destroy_pending_ = true;
  pending_destroy_.push_back(obj);
}

void Engine::Destroy(Component* c) {
  if (!c || c->destroyed_ || c->destroy_pending_) return;
  c->destroy_pending_ = true;
  pending_component_destroy_.push_back(c);
}

void Engine::DestroyNow(Object* obj) {
  if (obj) DestroyObjectNow(obj);
}
void Engine::DestroyNow(Component* c) {
  if (c) DestroyComponentNow(c);
}

void Engine::DestroyComponentNow(Component* c) {
  if (c->destroyed_) return;
  Deactivate(c);
  scheduler_->StopAllOf(c, /*with_calls=*/true);
  if (c->destroyed_) return;
  c->destroyed_ = true;  // no further callbacks, even if OnDestroy asks
  if (c->created_) c->OnDestroy();
  c->life_->alive = false;
  component_graves_.push_back(c->owner_);
  lists_dirty_ = true;
}

void Engine::DestroyObjectNow(Object* obj) {
  if (obj->destroyed_) return;
  std::vector<Object*> subtree;
  obj->CollectSubtree(subtree);
  for (Object* o : subtree) o->destroyed_ = true;  // gone for every lookup from here on
  for (Object* o : subtree) {
    for (std::size_t i = 0; i < o->components_.size(); ++i) {
      Component* c = o->components_[i].get();
      Deactivate(c);
      scheduler_->StopAllOf(c, /*with_calls=*/true);
    }
  }
  for (Object* o : subtree) {
    for (std::size_t i = 0; i < o->components_.size(); ++i) {
      Component* c = o->components_[i].get();
      if (c->destroyed_) continue;
      c->destroyed_ = true;
      if (c->created_) c->OnDestroy();
      c->life_->alive = false;
    }
    o->life_->alive = false;
    graveyard_.push_back(o);
  }
  // Anything the callbacks above started on these components ends too.
  for (Object* o : subtree)
    for (const auto& c : o->components_) scheduler_->StopAllOf(c.get(), /*with_calls=*/true);
  if (obj->parent_) {
    obj->parent_->NoteShapeChange();
    std::erase(obj->parent_->children_, obj);
  }
  obj->parent_ = nullptr;
  obj->MarkSubtreeDirty();
  lists_dirty_ = true;
}

void Engine::DestroySceneObjects() {
  for (Object* root : Roots()) {
    if (!root->destroyed_ && !root->keep_across_loads_) DestroyObjectNow(root);
  }
}

// --- finding --------------------------------------------------------------------

namespace {
bool MatchesPath(const Object* o, std::string_view path) {
  bool anchored = !path.empty() && path.front() == '/';
  if (anchored) path.remove_prefix(1);
  const Object* cur = o;
  while (true) {
    auto slash = path.rfind('/');
    std::string_view seg = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!cur || cur->Name() != seg) return false;
    if (slash == std::string_view::npos) return !anchored || cur->Parent() == nullptr;
    path = path.substr(0, slash);
    cur = cur->Parent();
  }
}
}  // namespace

Object* Engine::Find(std::string_view name_or_path) const {
  bool is_path = name_or_path.find('/') != std::string_view::npos;
  for (const auto& o : objects_) {
    if (o->destroyed_ || !o->active_in_hierarchy_) continue;
    if (is_path ? MatchesPath(o.get(), name_or_path) : o->name_ == name_or_path) return o.get();
  }
  return nullptr;
}

Object* Engine::FindWithTag(std::string_view tag) const {
  for (const auto& o : objects_)
    if (!o->destroyed_ && o->active_in_hierarchy_ && o->tag_ == tag) return o.get();
  return nullptr;
}

std::vector<Object*> Engine::FindAllWithTag(std::string_view tag) const {
  std::vector<Object*> out;
  for (const auto& o : objects_)
    if (!o->destroyed_ && o->active_in_hierarchy_ && o->tag_ == tag) out.push_back(o.get());
  return out;
}

std::vector<Object*> Engine::Roots() const {
  std::vector<Object*> out;
  for (const auto& o : objects_)
    if (!o->destroyed_ && !o->parent_) out.push_back(o.get());
  return out;
}

std::size_t Engine::ObjectCount() const {
  std::size_t n = 0;
  for (const auto& o : objects_) n += o->destroyed_ ? 0 : 1;
  return n;
}

}  // namespace eng
