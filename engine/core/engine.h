#pragma once
// The engine: owner of every scene object, the clock, the routine scheduler,
// the scene manager and the engine systems (physics, animation, audio...).
//
// One engine is current at a time (the newest of those constructed and not
// yet destroyed); game code reaches it through Engine::Current() or the free
// functions at the end of this header. Tests make one per test.
//
// The frame, RunFrame(frame_length_s), is a fixed list of named phases:
//   1 input          systems read devices
//   2 scene loads    asynchronous loads advance; a ready, allowed load replaces the scenes
//   3 first frames   OnFirstFrame of components that have not had it
//   4 physics        as many fixed steps as scaled time asks: OnPhysicsStep, then systems
//   5 per frame      OnFrame
//   6 routines       routines whose waits are over resume; delayed calls fire
//   7 systems        systems' per-frame work (animation, audio)
//   8 after frame    OnAfterFrame
//   9 present        systems draw
//  10 destruction    objects and components destroyed during the frame are removed
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/object.h"
#include "engine/core/random.h"

namespace eng {

class SceneManager;
class Resources;
namespace detail {
class Scheduler;
}

// An engine-wide service run by the frame phases. Owned by the engine;
// systems are called in the order they were added.
class System {
 public:
  virtual ~System() = default;
  virtual void Input() {}
  virtual void PhysicsStep(float step_s) { (void)step_s; }
  virtual void Frame(float frame_time_s) { (void)frame_time_s; }
  virtual void Present() {}
};

namespace detail {
// Which of System's hooks a system type overrides (the frame calls only those).
enum SystemHookBits : std::uint8_t {
  kInputHook = 1,
  kPhysicsStepHook = 2,
  kFrameHook = 4,
  kPresentHook = 8,
  kAllSystemHooks = 15
};
template <class T>
std::uint8_t SystemHooksOf() {
  std::uint8_t m = 0;
  if (!std::is_same_v<decltype(&T::Input), decltype(&System::Input)>) m |= kInputHook;
  if (!std::is_same_v<decltype(&T::PhysicsStep), decltype(&System::PhysicsStep)>) m |= kPhysicsStepHook;
  if (!std::is_same_v<decltype(&T::Frame), decltype(&System::Frame)>) m |= kFrameHook;
  if (!std::is_same_v<decltype(&T::Present), decltype(&System::Present)>) m |= kPresentHook;
  return m;
}
}  // namespace detail

struct EngineConfig {
  std::string assets_dir = "assets";  // root of scenes/, resources/ and build.json
  std::uint32_t seed = 5489u;
};

class Engine {
 public:
  explicit Engine(EngineConfig config = {});
  ~Engine();  // destroys every object (OnDisable, OnDestroy) and ends every routine
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine& Current();        // logs and aborts when there is none
  static Engine* CurrentOrNull();

  // --- the frame --------------------------------------------------------------
  void RunFrame(float frame_length_s);
  Clock& GetClock() { return clock_; }
  const Clock& GetClock() const { return clock_; }
  Random& GetRandom() { return random_; }
  SceneManager& Scenes() { return *scenes_; }
  Resources& GetResources() { return *resources_; }
  const EngineConfig& Config() const { return config_; }

  // --- objects ----------------------------------------------------------------
  // A new active root object (or child of `parent`) in the current scene;
  // nullptr (and an error) under a destroyed parent.
  Object* CreateObject(std::string name, Object* parent = nullptr);
  // Destroy at the end of this frame (object with its subtree, or one component).
  void Destroy(Object* obj);
  void Destroy(Component* c);
  // Destroy now: callbacks run and it is gone for every lookup before this returns.
  // (Its memory is released at the end of the frame, so callers up the stack stay safe.)
  void DestroyNow(Object* obj);
  void DestroyNow(Component* c);

  // Objects created between BeginBatch and EndBatch (loaders, copies) get their
  // creation callbacks only at the matching EndBatch, in creation order, so
  // references between them are set first. Batches nest.
  void BeginBatch();
  void EndBatch();

  // --- finding (active objects only, not destroyed) ---------------------------
  template <class T>
  T* FindComponent() const;
  template <class T>
  std::vector<T*> FindComponents() const;
  // By name, or by path "A/B" (an object B whose parent is A, anywhere; a leading
  // "/" anchors the path at a root).
  Object* Find(std::string_view name_or_path) const;
  Object* FindWithTag(std::string_view tag) const;
  std::vector<Object*> FindAllWithTag(std::string_view tag) const;
  // Root objects in creation order, including inactive ones.
  std::vector<Object*> Roots() const;
  std::size_t ObjectCount() const;

  // --- world poses --------------------------------------------------------------
  // Brings the world poses changed since the last pass up to date, parents
  // before children, each once; afterwards a pose read is a lookup until the
  // next change (a leaf's is one step from its parent's pose, at its first
  // read, so leaves nobody reads cost nothing). The frame runs it before each
  // physics step's systems; whoever reads many poses at once (drawing) may run
  // it first. Same arithmetic as a single read: the same bits.
  void UpdateWorldPoses();

  // --- internals shared with Object, Component and the loaders ---------------
  detail::Scheduler& GetScheduler() { return *scheduler_; }
  // Each phase calls only the systems whose type overrides its hook (known
  // from T when it is the system's own type; otherwise every hook).
  template <class T>
  T* AddSystem(std::unique_ptr<T> system) {
    T* raw = system.get();
    const bool exact = typeid(*raw) == typeid(T);
    AddSystemHooks(raw, exact ? detail::SystemHooksOf<T>() : std::uint8_t{detail::kAllSystemHooks});
    systems_.push_back(std::move(system));
    ++systems_changes_;
    return raw;
  }
  // The first system of type T (or derived); nullptr when none. The answer is
  // kept per type until a system is added, so per-frame callers pay no search.
  template <class T>
  T* GetSystem() const {
    struct Last {
      std::uint64_t engine = 0;  // serial_ of the engine asked (0: none yet)
      std::uint64_t systems = 0;  // its systems_changes_ then
      T* found = nullptr;
    };
    static Last last;  // main thread only, like every engine call
    if (last.engine == serial_ && last.systems == systems_changes_) return last.found;
    T* found = nullptr;
    for (const auto& s : systems_)
      if ((found = dynamic_cast<T*>(s.get()))) break;
    last = {serial_, systems_changes_, found};
    return found;
  }
  int CurrentSceneHandle() const { return current_scene_; }
  void SetCurrentSceneHandle(int handle) { current_scene_ = handle; }
  // Destroys now every root object that is not kept across loads.
  void DestroySceneObjects();
  static constexpr int kKeptScene = -1;

 private:
  friend class Object;
  friend class Component;

  void AttachObject(Object* obj);  // registers a new object
  void OnComponentAdded(Component* c);
  void RunCreation(Object* obj);  // creation callbacks for an object just made or activated
  void Activate(Component* c);    // OnCreate (once) / OnEnable as due
  void Deactivate(Component* c);
  void DestroyComponentNow(Component* c);
  void DestroyObjectNow(Object* obj);
  void PhaseFirstFrames();
  void PhasePhysics(int steps);
  void PhaseFrame();
  void PhaseAfterFrame();
  void PhaseDestruction();
  template <class F>
  void EachSystem(const std::vector<System*>& list, F&& call);
  void AddSystemHooks(System* system, std::uint8_t hooks);
  template <class F>
  void EachLive(std::vector<Component*>& list, std::uint8_t bit, F&& call);
  bool Collectable(const Object* o) const;
  // `top` became dirty under a clean parent (or as a root).
  // A store and a count (no call): dirty marking stays a leaf function.
  void NoteDirtyPose(Object* top) {
    if (dirty_pose_count_ == dirty_pose_tops_.size()) [[unlikely]] DropCleanPoseTops();
    dirty_pose_tops_[dirty_pose_count_++] = top;
  }
  void DropCleanPoseTops();  // NoteDirtyPose's bound on the list, and room for one more

  EngineConfig config_;
  std::uint64_t serial_;  // unique among the engines of a run, from 1
  Clock clock_;
  Random random_;
  std::unique_ptr<detail::Scheduler> scheduler_;
  std::unique_ptr<SceneManager> scenes_;
  std::unique_ptr<Resources> resources_;
  std::vector<std::unique_ptr<System>> systems_;
  std::uint64_t systems_changes_ = 0;  // bumped when systems are added or dropped
  // The systems whose hook each phase calls, in the order they were added.
  std::vector<System*> input_systems_, physics_step_systems_, frame_systems_, present_systems_;

  std::vector<std::unique_ptr<Object>> objects_;  // every object, creation order
  std::vector<Object*> graveyard_;                 // destroyed, freed at phase 10
  std::vector<Object*> component_graves_;          // objects that lost a component; compacted at phase 10
  std::vector<Object*> pending_destroy_;
  std::vector<Component*> pending_component_destroy_;
  std::vector<Component*> first_frame_list_;
  std::vector<Component*> frame_list_;
  std::vector<Component*> after_frame_list_;
  std::vector<Component*> physics_list_;
  std::vector<Object*> batch_objects_;
  // Tops of dirty subtrees since the last pose pass: the first dirty_pose_count_;
  // compacted when they fill it (no pass run), its size then at least twice theirs.
  std::vector<Object*> dirty_pose_tops_ = std::vector<Object*>(256);
  std::size_t dirty_pose_count_ = 0;
  std::uint64_t pose_pass_ = 0;           // counts pose passes (Object::pose_pass_)
  std::vector<Object*> pose_stack_;       // reused by the pose pass and dirty marking
  int batch_depth_ = 0;
  int current_scene_ = 0;
  bool tearing_down_ = false;
  bool lists_dirty_ = false;
};

// --- shorthands for game code --------------------------------------------------
inline Clock& GameClock() { return Engine::Current().GetClock(); }
inline Object* CreateObject(std::string name, Object* parent = nullptr) {
  return Engine::Current().CreateObject(std::move(name), parent);
}
inline void Destroy(Object* obj) { Engine::Current().Destroy(obj); }
inline void DestroyNow(Object* obj) { Engine::Current().DestroyNow(obj); }
template <class T>
T* FindComponent() { return Engine::Current().FindComponent<T>(); }

// ----------------------------------------------------------------------------
template <class T>
T* Engine::FindComponent() const {
  for (const auto& o : objects_) {
    if (o->destroyed_ || !o->active_in_hierarchy_) continue;
    for (const auto& c : o->components_) {
      if (c->destroyed_ || !c->created_) continue;
      if (auto* t = detail::ComponentAs<T>(c.get())) return t;
    }
  }
  return nullptr;
}

template <class T>
std::vector<T*> Engine::FindComponents() const {
  std::vector<T*> out;
  for (const auto& o : objects_) {
    if (o->destroyed_ || !o->active_in_hierarchy_) continue;
    for (const auto& c : o->components_) {
      if (c->destroyed_ || !c->created_) continue;
      if (auto* t = detail::ComponentAs<T>(c.get())) out.push_back(t);
    }
  }
  return out;
}

}  // namespace eng
