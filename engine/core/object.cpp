#include "engine/core/object.h"

#include "engine/core/lanes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/internal/scheduler.h"
#include "engine/core/log.h"

namespace eng {

namespace {
std::uint64_t next_creation_order = 0;  // objects are made on the main thread only
std::uint64_t next_shape_stamp = 0;
}  // namespace

namespace detail {
const void* KeyOfType(const std::type_info& type) {
  // Each type_info seen is looked up by address; a new one is compared with
  // std::type_info's own == against one of each key, so keys are equal
  // exactly when type_infos compare equal. Main thread only.
  static std::unordered_map<const std::type_info*, const void*> by_address;
  static std::vector<const std::type_info*> keys;
  if (auto it = by_address.find(&type); it != by_address.end()) return it->second;
  const void* key = &type;
  for (const std::type_info* k : keys) {
    if (*k == type) {
      key = k;
      break;
    }
  }
  if (key == &type) keys.push_back(&type);
  by_address.emplace(&type, key);
  return key;
}
}  // namespace detail

Object::Object(Engine& engine, std::string name)
    : engine_(&engine),
      creation_order_(next_creation_order++),
      name_(std::move(name)),
      shape_stamp_(++next_shape_stamp) {}

std::uint64_t Object::ShapeChanges() { return next_shape_stamp; }

void Object::NoteShapeChange() {
  Object* root = this;
  while (root->parent_) root = root->parent_;
  root->shape_stamp_ = ++next_shape_stamp;
}
Object::~Object() { life_->alive = false; }

void Object::SetActive(bool active) {
  if (destroyed_ || active_self_ == active) return;
  active_self_ = active;
  RefreshActive(parent_ ? parent_->active_in_hierarchy_ : true);
}

void Object::RefreshActive(bool parent_active) {
  bool now = active_self_ && parent_active;
  if (now == active_in_hierarchy_ || destroyed_) return;
  active_in_hierarchy_ = now;
  if (!in_file_build_) {
    // Index walk: callbacks may add components. A callback that switches the
    // object back has already brought everything to the new state: stop then.
    for (std::size_t i = 0; i < components_.size() && !destroyed_ && active_in_hierarchy_ == now; ++i) {
      Component* c = components_[i].get();
      if (now) {
        engine_->Activate(c);
      } else {
        engine_->Deactivate(c);
        engine_->GetScheduler().StopAllOf(c, /*with_calls=*/false);
      }
    }
  }
  // A copy: a child's callbacks may destroy or re-parent it (or its siblings).
  std::vector<Object*> children = children_;
  for (Object* child : children) {
    if (destroyed_ || active_in_hierarchy_ != now) break;
    if (child->parent_ == this && !child->destroyed_) child->RefreshActive(active_in_hierarchy_);
  }
}

void Object::SetParent(Object* parent, bool keep_world) {
  if (parent == parent_ || parent == this || destroyed_) return;
  if (parent && parent->destroyed_) {
    Log::Error("cannot make \"{}\" a child of the destroyed object \"{}\"", name_, parent->name_);
    return;
  }
  if (parent && parent->IsDescendantOf(this)) {
    Log::Error("cannot make \"{}\" a child of its own descendant \"{}\"", name_, parent->name_);
    return;
  }
  Vec3 world_pos = Position();
  Quat world_rot = Rotation();
  Vec3 world_scale = LossyScale();
  NoteShapeChange();  // the tree it leaves
  if (parent_) std::erase(parent_->children_, this);
  parent_ = parent;
  if (parent_) {
    parent_->children_.push_back(this);
    scene_ = parent_->scene_;
  }
  NoteShapeChange();  // the tree it joins (or its own, as a root)
  MarkSubtreeDirty();
  if (keep_world) {
    SetPosition(world_pos);
    SetRotation(world_rot);
    Vec3 ps = parent_ ? parent_->LossyScale() : Vec3::One();
    auto div = [](float a, float b) { return b != 0 ? a / b : a; };
    SetLocalScale({div(world_scale.x, ps.x), div(world_scale.y, ps.y), div(world_scale.z, ps.z)});
  }
  RefreshActive(parent_ ? parent_->active_in_hierarchy_ : true);
}

int Object::SiblingIndex() const {
  if (!parent_) return 0;
  auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
  return static_cast<int>(it - parent_->children_.begin());
}

void Object::SetAsLastSibling() {
  if (!parent_) return;
  auto& v = parent_->children_;
  std::erase(v, this);
  v.push_back(this);
}

Object* Object::FindChild(std::string_view path) const {
  const Object* cur = this;
  while (!path.empty()) {
    auto slash = path.find('/');
    std::string_view seg = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (seg.empty()) continue;
    const Object* next = nullptr;
    for (Object* c : cur->children_) {
      if (!c->destroyed_ && c->name_ == seg) {
        next = c;
        break;
      }
    }
    if (!next) return nullptr;
    cur = next;
  }
  return cur == this ? nullptr : const_cast<Object*>(cur);
}

std::string Object::Path() const {
  // Names from the root down, joined by '/', into one string of the right size.
  std::size_t size = name_.size();
  for (const Object* o = parent_; o; o = o->parent_) size += o->name_.size() + 1;
  std::string path(size, '/');
  std::size_t end = size;
  for (const Object* o = this; o; o = o->parent_) {
    end -= o->name_.size();
    o->name_.copy(path.data() + end, o->name_.size());
    if (end > 0) --end;  // the '/' before it
  }
  return path;
}

bool Object::IsDescendantOf(const Object* ancestor) const {
  for (const Object* o = parent_; o; o = o->parent_)
    if (o == ancestor) return true;
  return false;
}

Component* Object::AddComponentRaw(std::unique_ptr<Component> c, std::uint8_t callback_mask) {
  if (!c) return nullptr;
  if (destroyed_) {
    Log::Error("cannot add a component to the destroyed object \"{}\"", name_);
    return nullptr;
  }
  Component* raw = c.get();
  raw->owner_ = this;
  raw->callback_mask_ = callback_mask;
  raw->type_key_ = detail::KeyOfType(typeid(*raw));
  components_.push_back(std::move(c));
  engine_->OnComponentAdded(raw);
  return raw;
}

const Object::WorldPose& Object::RefreshWorld() const {
  if (!parent_ || !parent_->world_dirty_) {
    ComputeWorld();
    return poses_.world;
  }
  // Dirty ancestors, nearest first; computed root-most first (no recursion, so
  // any depth is fine). Short chains, the usual case, need no allocation.
  constexpr int kShortChain = 32;
  const Object* short_chain[kShortChain];
  int n = 0;
  const Object* o = this;
  for (; o && o->world_dirty_ && n < kShortChain; o = o->parent_) short_chain[n++] = o;
  if (o && o->world_dirty_) {
    std::vector<const Object*> chain;
    for (; o && o->world_dirty_; o = o->parent_) chain.push_back(o);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->ComputeWorld();
  }
  while (n > 0) short_chain[--n]->ComputeWorld();
  return poses_.world;
}

namespace {
// ComputeWorld's arithmetic in lanes (lanes.h): the same floats as math.h's.
static_assert(sizeof(Object::WorldPose) == 40, "a pose is ten floats: position, rotation, scale");
// A pose's three parts as lanes, each with one 16-byte load (lane 3 of the
// position and scale: the next float, never used; a scale's is the float
// after the pose in Object::Poses).
PoseLanes LoadLanes(const Object::WorldPose& pose) {
  const char* bytes = reinterpret_cast<const char*>(&pose);
  Lanes position, rotation, scale;
  std::memcpy(&position, bytes, 16);
  std::memcpy(&rotation, bytes + 12, 16);
  std::memcpy(&scale, bytes + 28, 16);
  return {position, rotation, scale};
}
// Writes the three parts into `pose`, an object's world pose, a 16-byte store
// each: the rotation's overwrites the position's lane 3, the scale's lane 3
// goes into the float after the pose (see Object::Poses).
void Store(Object::WorldPose& pose, Lanes position, Lanes rotation, Lanes scale) {
  char* bytes = reinterpret_cast<char*>(&pose);
  std::memcpy(bytes, &position, 16);
  std::memcpy(bytes + 12, &rotation, 16);
  std::memcpy(bytes + 28, &scale, 16);
}
}  // namespace

inline void Object::ComposeWorld() const {
  const PoseLanes w = ComposePoseLanes(LoadLanes(parent_->poses_.world), LoadLanes(poses_.local));
  Store(poses_.world, w.position, w.rotation, w.scale);
  world_dirty_ = false;
}

inline void Object::ComputeWorld() const {
  if (!parent_) {
    poses_.world = poses_.local;
    world_dirty_ = false;
  } else {
    ComposeWorld();
  }
}

void Object::UpdatePosesFrom(std::uint64_t pass) {
  if (world_dirty_) ComputeWorld();
  // No object made, moved or destroyed anywhere since the order was last
  // found current: it still is, with no walk to the root.
  if (pose_order_seen_ != next_shape_stamp) {
    pose_order_seen_ = next_shape_stamp;
    const Object* root = this;
    while (root->parent_) root = root->parent_;
    if (pose_order_stamp_ != root->shape_stamp_) MakePoseOrder(root->shape_stamp_);
  }
  pose_pass_ = pass;
  for (Object* o : pose_order_) {  // objects below this one: each has a parent
    if (o->world_dirty_) o->ComposeWorld();
    o->pose_pass_ = pass;
  }
}

void Object::MakePoseOrder(std::uint64_t root_stamp) {
  pose_order_stamp_ = root_stamp;
  pose_order_.clear();
  std::vector<Object*>& stack = engine_->pose_stack_;  // the engine's reused stack
  stack.assign(children_.rbegin(), children_.rend());
  while (!stack.empty()) {
    Object* o = stack.back();
    stack.pop_back();
    if (o->children_.empty()) continue;
    pose_order_.push_back(o);
    stack.insert(stack.end(), o->children_.rbegin(), o->children_.rend());
  }
}

void Object::MarkSubtreeDirty() {
  // The top of a dirty subtree goes on the engine's list for its pose pass.
  if (!parent_ || !parent_->world_dirty_) engine_->NoteDirtyPose(this);
  world_dirty_ = true;
  // Leaves and subtrees already dirty (every animated bone, every frame) need no walk.
  const Object* const* child = children_.data();
  const Object* const* const children_end = child + children_.size();
  while (child != children_end && (*child)->world_dirty_) ++child;
  if (child == children_end) return;
  // Everything below, from a list kept until the tree's shape changes: one
  // store an object (those dirty already stay so), where a walk of the
  // hierarchy would visit each object and test each child.
  if (subtree_seen_ != next_shape_stamp) CheckSubtreeList();
  // Four at a time: the loop's own steps cost more than the stores otherwise.
  Object* const* o = subtree_.data();
  const std::size_t n = subtree_.size();
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    o[i]->world_dirty_ = true;
    o[i + 1]->world_dirty_ = true;
    o[i + 2]->world_dirty_ = true;
    o[i + 3]->world_dirty_ = true;
  }
  for (; i < n; ++i) o[i]->world_dirty_ = true;
}

// Out of line and cold, so that marking keeps few registers: as for the pose
// order, a walk to the root only after a change anywhere.
[[gnu::noinline, gnu::cold]] void Object::CheckSubtreeList() {
  subtree_seen_ = next_shape_stamp;
  const Object* root = this;
  while (root->parent_) root = root->parent_;
  if (subtree_stamp_ != root->shape_stamp_) MakeSubtreeList(root->shape_stamp_);
}

void Object::MakeSubtreeList(std::uint64_t root_stamp) {
  subtree_stamp_ = root_stamp;
  subtree_.clear();
  // Iterative (hierarchies of any depth) on the engine's reused stack.
  std::vector<Object*>& todo = engine_->pose_stack_;
  todo.assign(children_.begin(), children_.end());
  while (!todo.empty()) {
    Object* o = todo.back();
    todo.pop_back();
    subtree_.push_back(o);
    todo.insert(todo.end(), o->children_.begin(), o->children_.end());
  }
}

// A world setter whose local value keeps its bits leaves the poses as they are
// (they would be composed again from the same floats): no dirty marking.
void Object::SetPosition(Vec3 world) {
  const Vec3 local = parent_ ? parent_->InverseTransformPoint(world) : world;
  if (std::memcmp(&local, &poses_.local.position, sizeof local) == 0) return;
  poses_.local.position = local;
  MarkWorldDirty();
}
void Object::SetRotation(Quat world) {
  // (parent's rotation).Inverse() * world, normalized, in lanes (its bits).
  Lanes q = LanesOf(world);
  if (parent_) q = ComposeLanes(NegateLanes(LanesOf(parent_->Rotation()), LaneMask{1, 1, 1, 0}), q);
  q = NormalizedRotationLanes(q);
  const Quat local{q[0], q[1], q[2], q[3]};
  if (std::memcmp(&local, &poses_.local.rotation, sizeof local) == 0) return;
  poses_.local.rotation = local;
  MarkWorldDirty();
}

void Object::Rotate(Vec3 axis, float angle_deg, bool world_space) {
  Quat q = Quat::AngleAxis(angle_deg, axis);
  if (world_space) {
    SetRotation(q * Rotation());
  } else {
    poses_.local.rotation = (poses_.local.rotation * q).Normalized();
    MarkWorldDirty();
  }
}

void Object::LookAt(Vec3 world_target, Vec3 up) {
  Vec3 d = world_target - Position();
  if (d.LengthSquared() > 0) SetRotation(Quat::LookRotation(d, up));
}

Vec3 Object::TransformPoint(Vec3 local) const { return Position() + Rotation() * Scale(LossyScale(), local); }

Vec3 Object::InverseTransformPoint(Vec3 world) const {
  Vec3 v = Rotation().Inverse() * (world - Position());
  Vec3 s = LossyScale();
  auto div = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
  return {div(v.x, s.x), div(v.y, s.y), div(v.z, s.z)};
}

void Object::KeepAcrossLoads() {
  Object* root = this;
  while (root->parent_) root = root->parent_;
  root->keep_across_loads_ = true;
  std::vector<Object*> all;
  root->CollectSubtree(all);
  for (Object* o : all) o->scene_ = Engine::kKeptScene;
}

bool Object::KeptAcrossLoads() const {
  const Object* root = this;
  while (root->parent_) root = root->parent_;
  return root->keep_across_loads_;
}

void Object::CollectSubtree(std::vector<Object*>& out) {
  out.push_back(this);
  for (Object* c : children_) c->CollectSubtree(out);
}

// --- Component -----------------------------------------------------------------

Component::~Component() { life_->alive = false; }

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled || destroyed_) return;
  enabled_ = enabled;
  if (!owner_ || owner_->in_file_build_ || !created_) return;
  if (enabled) {
    owner_->engine_->Activate(this);
  } else {
    owner_->engine_->Deactivate(this);
  }
}

RoutineHandle Component::StartRoutine(Routine routine) {
  if (destroyed_ || !owner_ || owner_->destroyed_ || !owner_->ActiveInHierarchy()) {
    Log::Error("routine not started: the object \"{}\" is inactive or destroyed", owner_ ? owner_->Name() : "");
    return {};
  }
  return GetEngine().GetScheduler().Start(this, std::move(routine));
}

void Component::StopRoutine(RoutineHandle handle) {
  if (handle) GetEngine().GetScheduler().Stop(handle.Id());
}
void Component::StopAllRoutines() { GetEngine().GetScheduler().StopAllOf(this, /*with_calls=*/false); }

CallHandle Component::CallLater(std::function<void()> fn, float delay_s) {
  if (destroyed_ || !owner_ || owner_->destroyed_) return {};
  return GetEngine().GetScheduler().Call(this, std::move(fn), delay_s, 0, false);
}
CallHandle Component::CallRepeating(std::function<void()> fn, float delay_s, float period_s) {
  if (destroyed_ || !owner_ || owner_->destroyed_) return {};
  return GetEngine().GetScheduler().Call(this, std::move(fn), delay_s, period_s, true);
}
void Component::CancelCall(CallHandle handle) {
  if (handle) GetEngine().GetScheduler().Stop(handle.Id());
}

}  // namespace eng
