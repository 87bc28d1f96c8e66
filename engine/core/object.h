#pragma once
// Scene objects and their components.
//
// An Object has a name, a tag, an own active flag and an effective one (own flag
// and all ancestors'), a parent and ordered children, and a transform (local
// position, rotation, scale; world values derived through the parents).
// Components are attached to objects and receive the engine's callbacks:
//
//   OnCreate       once, when the component is added to an active object, when its
//                  scene finishes loading, or at the first activation of its object
//   OnEnable       each time it becomes enabled on an active object (after OnCreate)
//   OnFirstFrame   once, before its first OnFrame (in a later frame than OnCreate
//                  when created during a frame's passes)
//   OnFrame        every frame, while enabled and active
//   OnAfterFrame   every frame after all OnFrame and routine work, same condition
//   OnPhysicsStep  every fixed physics step, same condition
//   OnDisable      when it stops being enabled and active (also before OnDestroy)
//   OnDestroy      once, when it or its object is destroyed (only after OnCreate)
//
// Objects are owned by the engine; code holds raw pointers for the current call
// and Ref<T> across frames. A destroyed object or component gets no further
// callbacks, and every Ref to it reads as empty.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/routine.h"

namespace eng {

class Engine;
class Object;
class Component;

namespace detail {
struct LifeToken {
  bool alive = true;
};
// What an empty Ref reads: never alive, owned by nobody (so copying it touches
// no count), so that a Ref's read is one test.
inline LifeToken g_no_life{false};
inline std::shared_ptr<LifeToken> NoLife() { return std::shared_ptr<LifeToken>(std::shared_ptr<LifeToken>(), &g_no_life); }
// Which callbacks a component type overrides, so the frame passes skip the rest.
enum CallbackBits : std::uint8_t { kOnFrame = 1, kOnAfterFrame = 2, kOnPhysicsStep = 4 };
template <class T>
std::uint8_t CallbackMaskOf();
// `c` as a T when it is one (or derived), else nullptr. A final T is matched
// by its exact type, with no cast (the component lookups in the frame).
template <class T>
T* ComponentAs(Component* c);
// One key per type, equal for two type_infos exactly when they compare equal
// (a type seen through several libraries has one key), so that an exact-type
// test is one compare of keys. Each component's is taken when it is added.
const void* KeyOfType(const std::type_info& type);
template <class T>
const void* TypeKey() {
  static const void* const key = KeyOfType(typeid(T));
  return key;
}
}  // namespace detail

// A reference that reads as empty once its target is destroyed.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}  // NOLINT
  Ref(T* target);         // NOLINT: implicit, like a pointer
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : ptr_(other.ptr_), life_(other.life_) {}  // NOLINT
  Ref(const Ref&) = default;
  Ref& operator=(const Ref&) = default;
  // A moved-from Ref reads empty.
  Ref(Ref&& other) noexcept : ptr_(other.ptr_), life_(std::exchange(other.life_, detail::NoLife())) {}
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) {
      ptr_ = other.ptr_;
      life_ = std::exchange(other.life_, detail::NoLife());
    }
    return *this;
  }

  T* Get() const { return life_->alive ? ptr_ : nullptr; }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
  friend bool operator==(const Ref& a, const T* b) { return a.Get() == b; }

 private:
  template <class U>
  friend class Ref;
  T* ptr_ = nullptr;
  std::shared_ptr<detail::LifeToken> life_ = detail::NoLife();  // never null
};

class Object {
 public:
  Object(Engine& engine, std::string name);
  ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // --- identity -------------------------------------------------------------
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& Tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  Engine& GetEngine() const { return *engine_; }
  // Increases with every object made (any engine): the order of the engine's
  // object list, which FindComponents and the like follow.
  std::uint64_t CreationOrder() const { return creation_order_; }

  // --- activity -------------------------------------------------------------
  bool ActiveSelf() const { return active_self_; }
  bool ActiveInHierarchy() const { return active_in_hierarchy_; }
  // Switching off disables its components' callbacks and ends their routines,
  // in the whole subtree; switching on resumes callbacks (routines stay ended).
  void SetActive(bool active);

  // --- hierarchy ------------------------------------------------------------
  Object* Parent() const { return parent_; }
  const std::vector<Object*>& Children() const { return children_; }
  // Re-parent; nullptr makes it a root. keep_world keeps the world pose.
  void SetParent(Object* parent, bool keep_world = true);
  int SiblingIndex() const;
  void SetAsLastSibling();
  // Direct child by name, or descendant by path "A/B/C"; nullptr when none.
  Object* FindChild(std::string_view name_or_path) const;
  // Path from the root, "Root/Child/Leaf".
  std::string Path() const;
  bool IsDescendantOf(const Object* ancestor) const;
  // Moves whenever any object is made or re-parented, or destroyed from under
  // a parent: while it stays, every object keeps its root (physics keeps its
  // colliders' roots by it).
  static std::uint64_t ShapeChanges();

  // --- components -----------------------------------------------------------
  template <class T, class... A>
  T* AddComponent(A&&... args);
  // Adds an already built component (the data-file loader); `callback_mask` as for its type.
  Component* AddComponentRaw(std::unique_ptr<Component> c, std::uint8_t callback_mask);
  template <class T>
  T* GetComponent() const;  // first component of type T (or derived), nullptr when none
  template <class T>
  T* GetComponentInParent() const;  // on this object or its nearest ancestor that has one
  template <class T>
  T* GetComponentInChildren() const;  // this object first, then descendants depth-first
  template <class T>
  std::vector<T*> GetComponents() const;
  const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

  // --- transform ------------------------------------------------------------
  Vec3 LocalPosition() const { return poses_.local.position; }
  Quat LocalRotation() const { return poses_.local.rotation; }
  Vec3 LocalScale() const { return poses_.local.scale; }
  void SetLocalPosition(Vec3 p) {
    poses_.local.position = p;
    MarkWorldDirty();
  }
  void SetLocalRotation(Quat r) {
    poses_.local.rotation = r.Normalized();
    MarkWorldDirty();
  }
  void SetLocalScale(Vec3 s) {
    poses_.local.scale = s;
    MarkWorldDirty();
  }
  // World pose: cached, recomputed after a local transform or parent of this
  // object or an ancestor changed. The engine brings the changed poses up to
  // date in one pass, parents first (Engine::UpdateWorldPoses, before each
  // physics step's systems); a read after it is a lookup (a leaf's, one step
  // from its parent). A read between a change and the pass computes the pose
  // and its changed ancestors then.
  struct WorldPose {
    Vec3 position;
    Quat rotation;
    Vec3 scale = Vec3::One();
  };
  // Position, rotation and lossy scale at once.
  const WorldPose& World() const { return world_dirty_ ? RefreshWorld() : poses_.world; }
  Vec3 Position() const { return World().position; }
  Quat Rotation() const { return World().rotation; }
  Vec3 LossyScale() const { return World().scale; }
  void SetPosition(Vec3 world);
  void SetRotation(Quat world);
  Vec3 Right() const { return Rotation() * Vec3::Right(); }
  Vec3 Up() const { return Rotation() * Vec3::Up(); }
  Vec3 Forward() const { return Rotation() * Vec3::Forward(); }
  // Rotate by angle_deg about `axis`, in world space (world_space) or local axes.
  void Rotate(Vec3 axis, float angle_deg, bool world_space = false);
  void LookAt(Vec3 world_target, Vec3 up = Vec3::Up());
  Vec3 TransformPoint(Vec3 local) const;
  Vec3 InverseTransformPoint(Vec3 world) const;

  // --- life -----------------------------------------------------------------
  // Kept when scenes are replaced (only roots; a child follows its root).
  void KeepAcrossLoads();
  bool KeptAcrossLoads() const;
  bool IsDestroyed() const { return destroyed_; }
  bool IsDestroyPending() const { return destroy_pending_; }
  int SceneHandle() const { return scene_; }

 private:
  friend class Engine;
  friend class Component;
  template <class T>
  friend class Ref;

  void RefreshActive(bool parent_active);
  void CollectSubtree(std::vector<Object*>& out);

  const WorldPose& RefreshWorld() const;  // a dirty pose, with its dirty ancestors
  void ComputeWorld() const;  // from the parent's clean pose
  void ComposeWorld() const;  // ComputeWorld of an object that has a parent
  // The pose pass's walk from this object (its parent clean, or a root): its
  // pose and those of the inner objects below it, parents first, noted as
  // brought up to date by `pass`.
  void UpdatePosesFrom(std::uint64_t pass);
  void MakePoseOrder(std::uint64_t root_stamp);  // pose_order_, for the tree's shape root_stamp
  // A dirty object's whole subtree is dirty (a clean pose implies clean
  // ancestors), so marking stops at an object that is dirty already.
  void MarkWorldDirty() {
    if (!world_dirty_) MarkSubtreeDirty();
  }
  void MarkSubtreeDirty();
  void CheckSubtreeList();  // subtree_ made anew when the tree's shape changed since it was made
  void MakeSubtreeList(std::uint64_t root_stamp);  // subtree_, for the tree's shape root_stamp
  // This object's tree gained, lost or moved an object: the pose orders cached
  // in it are stale (its root takes a new shape stamp).
  void NoteShapeChange();

  Engine* engine_;
  std::uint64_t creation_order_;
  std::string name_;
  std::string tag_;
  bool active_self_ = true;
  bool active_in_hierarchy_ = true;
  bool destroyed_ = false;
  bool destroy_pending_ = false;
  bool keep_across_loads_ = false;
  bool in_file_build_ = false;  // being built by the data-file loader: creation waits
  int scene_ = 0;
  Object* parent_ = nullptr;
  std::vector<Object*> children_;
  std::vector<std::unique_ptr<Component>> components_;
  // The local and the world pose side by side, then a float: the pose pass
  // loads each pose's parts as four floats at once, the scale's fourth being
  // the next float, and stores the world scale's four floats at once. That
  // fourth lane never reaches x, y, z; `after` holds what the pass stores in
  // it, the parent's `after` times a float of the pose, so it is 0, -0 or a
  // NaN, never a denormal.
  struct Poses {
    WorldPose local;  // local position, rotation and scale
    mutable WorldPose world;
    float after = 0;
  };
  static_assert(offsetof(Poses, world) == sizeof(WorldPose) && offsetof(Poses, after) == 2 * sizeof(WorldPose));
  Poses poses_;
  mutable bool world_dirty_ = true;
  std::uint64_t shape_stamp_;         // on a root: new whenever its tree's shape changes (unique in the run)
  std::vector<Object*> pose_order_;   // the pose pass's walk below this object: inner objects, parents first
  std::uint64_t pose_order_stamp_ = 0;  // the root's shape_stamp_ when pose_order_ was made
  std::uint64_t pose_order_seen_ = 0;   // ShapeChanges() when pose_order_ was last found current
  std::uint64_t pose_pass_ = 0;  // the engine's pose pass that last brought it and the inner objects below it up to date
  std::vector<Object*> subtree_;        // every object below this one, for MarkSubtreeDirty
  std::uint64_t subtree_stamp_ = 0;     // the root's shape_stamp_ when subtree_ was made
  std::uint64_t subtree_seen_ = 0;      // ShapeChanges() when subtree_ was last found current
  std::shared_ptr<detail::LifeToken> life_ = std::make_shared<detail::LifeToken>();
};

class Component {
 public:
  Component() = default;
  virtual ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  // --- callbacks (called by the engine only; override what you need) -------
  virtual void OnCreate() {}
  virtual void OnEnable() {}
  virtual void OnFirstFrame() {}
  virtual void OnFrame() {}
  virtual void OnAfterFrame() {}
  virtual void OnPhysicsStep() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

  // --- state ----------------------------------------------------------------
  Object* Owner() const { return owner_; }
  Engine& GetEngine() const { return owner_->GetEngine(); }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool IsActiveAndEnabled() const { return enabled_ && owner_->ActiveInHierarchy() && created_ && !destroyed_; }
  bool IsDestroyed() const { return destroyed_; }
  bool IsCreated() const { return created_; }
  // The registered type name ("PuppetCtrl"); empty for unregistered types.
  const std::string& TypeName() const;

  template <class T>
  T* GetComponent() const { return owner_->GetComponent<T>(); }
  template <class T>
  T* GetComponentInParent() const { return owner_->GetComponentInParent<T>(); }

  // --- routines and delayed calls (see routine.h) ---------------------------
  // Runs the first pass at once. Refused (logged, empty handle) on an inactive object.
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(RoutineHandle handle);
  void StopAllRoutines();
  // Calls `fn` after delay_s of scaled time, once; ends with this component.
  CallHandle CallLater(std::function<void()> fn, float delay_s);
  // Calls `fn` after delay_s and then every period_s of scaled time.
  CallHandle CallRepeating(std::function<void()> fn, float delay_s, float period_s);
  void CancelCall(CallHandle handle);

 private:
  friend class Engine;
  friend class Object;
  template <class T>
  friend class Ref;
  template <class T>
  friend T* detail::ComponentAs(Component* c);

  Object* owner_ = nullptr;
  bool enabled_ = true;
  bool created_ = false;
  bool started_ = false;
  bool enabled_called_ = false;  // OnEnable delivered and OnDisable not yet
  bool destroyed_ = false;
  bool destroy_pending_ = false;
  std::uint8_t callback_mask_ = 0;
  const void* type_key_ = nullptr;  // detail::KeyOfType of its type, from AddComponentRaw on
  std::shared_ptr<detail::LifeToken> life_ = std::make_shared<detail::LifeToken>();
};

// ----------------------------------------------------------------------------
// Details
// ----------------------------------------------------------------------------
namespace detail {
template <class T>
std::uint8_t CallbackMaskOf() {
  std::uint8_t m = 0;
  if (!std::is_same_v<decltype(&T::OnFrame), decltype(&Component::OnFrame)>) m |= kOnFrame;
  if (!std::is_same_v<decltype(&T::OnAfterFrame), decltype(&Component::OnAfterFrame)>) m |= kOnAfterFrame;
  if (!std::is_same_v<decltype(&T::OnPhysicsStep), decltype(&Component::OnPhysicsStep)>) m |= kOnPhysicsStep;
  return m;
}

template <class T>
T* ComponentAs(Component* c) {
  if constexpr (std::is_final_v<T>) {
    return c->type_key_ == TypeKey<T>() ? static_cast<T*>(c) : nullptr;
  } else {
    return dynamic_cast<T*>(c);
  }
}
}  // namespace detail

template <class T>
Ref<T>::Ref(T* target) : ptr_(target) {
  if (target) {
    if constexpr (std::is_base_of_v<Component, T>) {
      life_ = static_cast<const Component*>(target)->life_;
    } else {
      life_ = static_cast<const Object*>(target)->life_;
    }
  }
}

template <class T, class... A>
T* Object::AddComponent(A&&... args) {
  static_assert(std::is_base_of_v<Component, T>);
  return static_cast<T*>(AddComponentRaw(std::make_unique<T>(std::forward<A>(args)...), detail::CallbackMaskOf<T>()));
}

template <class T>
T* Object::GetComponent() const {
  for (const auto& c : components_) {
    if (c->destroyed_) continue;
    if (auto* t = detail::ComponentAs<T>(c.get())) return t;
  }
  return nullptr;
}

template <class T>
T* Object::GetComponentInParent() const {
  for (const Object* o = this; o; o = o->parent_) {
    if (T* t = o->GetComponent<T>()) return t;
  }
  return nullptr;
}

template <class T>
T* Object::GetComponentInChildren() const {
  if (T* t = GetComponent<T>()) return t;
  for (Object* c : children_) {
    if (T* t = c->GetComponentInChildren<T>()) return t;
  }
  return nullptr;
}

template <class T>
std::vector<T*> Object::GetComponents() const {
  std::vector<T*> out;
  for (const auto& c : components_) {
    if (c->destroyed_) continue;
    if (auto* t = detail::ComponentAs<T>(c.get())) out.push_back(t);
  }
  return out;
}

}  // namespace eng
