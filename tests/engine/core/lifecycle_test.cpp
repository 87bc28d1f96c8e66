// Component lifecycle: order of callbacks, activation, destruction mid-pass.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"

namespace {

using Trace = std::vector<std::string>;

// Records every callback as "<tag>.<callback>".
class Recorder : public eng::Component {
 public:
  // The trace is borrowed. It has to outlive the component, whose last callbacks may come as late
  // as the engine's teardown.
  Recorder(Trace* trace, std::string tag) : trace_(trace), tag_(std::move(tag)) {}
  void OnCreate() override { Note("create"); }
  void OnEnable() override { Note("enable"); }
  void OnFirstFrame() override { Note("first"); }
  // The note comes before the hook, so anything the hook causes appears in the trace after this
  // component's own "frame".
  void OnFrame() override {
    Note("frame");
    if (on_frame) on_frame();
  }
  void OnAfterFrame() override { Note("after"); }
  void OnPhysicsStep() override { Note("physics"); }
  void OnDisable() override { Note("disable"); }
  void OnDestroy() override { Note("destroy"); }
  // Lets a test act from inside the frame pass. Empty by default, and then skipped.
  std::function<void()> on_frame;

 private:
  void Note(const char* what) { trace_->push_back(tag_ + "." + what); }
  Trace* trace_;
  std::string tag_;
};

class Lifecycle : public ::testing::Test {
 protected:
  Trace trace;  // outlives the engine, whose teardown still records
  // Must stay declared after trace: members are destroyed in reverse order, so the engine goes
  // first and its teardown still has a trace to write to.
  eng::Engine engine;
  // The default length is exactly one physics step, which is why each plain Frame() shows one
  // "physics" per live component.
  void Frame(float length_s = 0.02f) { engine.RunFrame(length_s); }
  Recorder* Add(eng::Object* o, const std::string& tag) { return o->AddComponent<Recorder>(&trace, tag); }
};

TEST_F(Lifecycle, OrderOverTwoFramesAndDestruction) {
  eng::Object* o = engine.CreateObject("A");
  Add(o, "a");
  EXPECT_EQ(trace, (Trace{"a.create", "a.enable"}));  // at once, when added
  trace.clear();
  Frame();  // one physics step of 0.02 s
  EXPECT_EQ(trace, (Trace{"a.first", "a.physics", "a.frame", "a.after"}));
  trace.clear();
  engine.Destroy(o);
  EXPECT_TRUE(trace.empty());  // deferred to the end of the frame
  Frame();
  // The doomed object still gets one whole frame before it is disabled and destroyed. There is no
  // second "first", as that callback runs once.
  EXPECT_EQ(trace, (Trace{"a.physics", "a.frame", "a.after", "a.disable", "a.destroy"}));
  trace.clear();
  Frame();
  EXPECT_TRUE(trace.empty());
}

TEST_F(Lifecycle, DisabledComponentGetsNoFrameOrPhysicsCalls) {
  eng::Object* o = engine.CreateObject("A");
  Recorder* r = Add(o, "a");
  Frame();
  trace.clear();
  r->SetEnabled(false);
  Frame();
  EXPECT_EQ(trace, (Trace{"a.disable"}));
  trace.clear();
  r->SetEnabled(true);
  Frame();
  // Enabling again does not repeat "create" or "first"; both belong to the component's first
  // start.
  EXPECT_EQ(trace, (Trace{"a.enable", "a.physics", "a.frame", "a.after"}));
}

TEST_F(Lifecycle, InactiveObjectDefersCreationUntilActivated) {
  eng::Object* parent = engine.CreateObject("P");
  parent->SetActive(false);
  // The child is active itself, but its parent is not, so its component is held back entirely: not
  // even "create" runs until the whole chain is active.
  eng::Object* child = engine.CreateObject("C", parent);
  Add(child, "c");
  EXPECT_TRUE(child->ActiveSelf());
  EXPECT_FALSE(child->ActiveInHierarchy());
  Frame();
  EXPECT_TRUE(trace.empty());
  parent->SetActive(true);
  // No frame runs in between, so SetActive itself must make the delayed calls before it returns.
  EXPECT_EQ(trace, (Trace{"c.create", "c.enable"}));
  trace.clear();
  parent->SetActive(false);
  EXPECT_EQ(trace, (Trace{"c.disable"}));
}

TEST_F(Lifecycle, ComponentDestroyingItsSiblingMidPassLeavesNoDanglingCall) {
  eng::Object* o = engine.CreateObject("A");
  Recorder* first = Add(o, "a");
  Recorder* second = Add(o, "b");
  eng::Object* other = engine.CreateObject("B");
  Add(other, "c");
  // Gets the one-time "first" calls out of the way, so the trace below holds only the pass under
  // test.
  Frame();
  trace.clear();
  // Runs while the engine is walking its frame pass and removes two components the walk has not
  // reached yet, one on the same object and one on a later object.
  first->on_frame = [&] {
    engine.DestroyNow(second);       // sibling on the same object
    engine.DestroyNow(other);        // an object later in the pass
  };
  Frame();
  // All three get "physics" because that pass is over before the hook runs. After their "destroy",
  // b and c must not appear again, neither in the rest of the frame pass nor in the after-frame
  // pass.
  EXPECT_EQ(trace, (Trace{"a.physics", "b.physics", "c.physics", "a.frame", "b.disable", "b.destroy", "c.disable",
                          "c.destroy", "a.after"}));
  EXPECT_EQ(o->GetComponent<Recorder>(), first);
  EXPECT_EQ(engine.Find("B"), nullptr);
  trace.clear();
  // Both targets are gone by now, so the hook must not run a second time.
  first->on_frame = nullptr;
  Frame();
  EXPECT_EQ(trace, (Trace{"a.physics", "a.frame", "a.after"}));
}

TEST_F(Lifecycle, ObjectCreatedDuringAPassStartsItsFirstFrameLater) {
  eng::Object* o = engine.CreateObject("A");
  Recorder* a = Add(o, "a");
  Frame();
  trace.clear();
  // Fires in one frame only, as it clears itself after adding the object.
  a->on_frame = [&] {
    Add(engine.CreateObject("N"), "n");
    a->on_frame = nullptr;
  };
  Frame();
  // The new component is created and enabled at once, in the middle of the pass, yet gets neither
  // "frame" nor "after" until the next frame.
  EXPECT_EQ(trace, (Trace{"a.physics", "a.frame", "n.create", "n.enable", "a.after"}));
  trace.clear();
  Frame();
  // The newcomer's "first" comes before the physics of every object. From there on it takes its
  // turn behind the older one in each pass.
  EXPECT_EQ(trace, (Trace{"n.first", "a.physics", "n.physics", "a.frame", "n.frame", "a.after", "n.after"}));
}

TEST_F(Lifecycle, SelfDestructionInCreateSkipsTheRest) {
  // Destroys its own object from its first callback, while AddComponent is still bringing it up.
  // Enabling must notice this and not go ahead.
  struct Suicidal : eng::Component {
    Trace* t;
    explicit Suicidal(Trace* trace) : t(trace) {}
    void OnCreate() override {
      t->push_back("create");
      GetEngine().DestroyNow(Owner());
    }
    void OnEnable() override { t->push_back("enable"); }
    void OnDestroy() override { t->push_back("destroy"); }
  };
  eng::Object* o = engine.CreateObject("S");
  o->AddComponent<Suicidal>(&trace);
  EXPECT_EQ(trace, (Trace{"create", "destroy"}));
  // The object can still be asked, because its memory is kept until the end of the frame. After
  // the Frame() below, o must not be used.
  EXPECT_TRUE(o->IsDestroyed());
  Frame();  // memory is released here; nothing else is called
  EXPECT_EQ(trace.size(), 2u);
}

TEST_F(Lifecycle, RefReadsEmptyAfterDestruction) {
  eng::Object* o = engine.CreateObject("A");
  // One Ref to the component and one to its object: destroying the object has to empty both.
  eng::Ref<Recorder> ref = Add(o, "a");
  eng::Ref<eng::Object> obj_ref = o;
  EXPECT_TRUE(ref);
  engine.Destroy(o);
  EXPECT_TRUE(ref);  // still there until the end of the frame
  Frame();
  EXPECT_FALSE(ref);
  EXPECT_FALSE(obj_ref);
}

// Every way of holding nothing reads empty, and so does a Ref moved from;
// the Ref it moved into reads the target.
TEST_F(Lifecycle, EmptyAndMovedFromRefsReadEmpty) {
  eng::Object* o = engine.CreateObject("A");
  // A typed null pointer, so that building a Ref from a pointer variable is covered as well as
  // from the nullptr literal.
  eng::Object* none = nullptr;
  eng::Ref<eng::Object> defaulted, from_null = nullptr, from_null_pointer = none;
  eng::Ref<eng::Object> copy_of_empty = defaulted;
  for (const eng::Ref<eng::Object>* r : {&defaulted, &from_null, &from_null_pointer, &copy_of_empty}) {
    EXPECT_FALSE(*r);
    EXPECT_EQ(r->Get(), nullptr);
  }
  eng::Ref<eng::Object> held = o;
  eng::Ref<eng::Object> moved_into = std::move(held);
  EXPECT_FALSE(held);  // NOLINT: read after move, on purpose
  EXPECT_EQ(moved_into.Get(), o);
  eng::Ref<eng::Object> assigned;
  assigned = std::move(moved_into);
  EXPECT_FALSE(moved_into);  // NOLINT
  EXPECT_EQ(assigned.Get(), o);
  // The alias turns the next line into a move onto itself. An assignment that took the target and
  // then cleared its source would end up empty here.
  eng::Ref<eng::Object>& same = assigned;
  assigned = std::move(same);
  EXPECT_EQ(assigned.Get(), o) << "moved into itself";
  // A Ref that was moved from can be assigned again. Now two Refs share the target, and DestroyNow
  // must empty both without waiting for a frame.
  held = assigned;
  engine.DestroyNow(o);
  EXPECT_FALSE(held);
  EXPECT_FALSE(assigned);
}

// A destroyed component leaves its object's list at the end of the frame,
// however it was destroyed, and only it does.
TEST_F(Lifecycle, DestroyedComponentsLeaveTheirObjectsList) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas cannot capture and get all they need as arguments.
    void (*destroy)(eng::Engine& e, Recorder* doomed);
  } cases[] = {
      {"deferred", [](eng::Engine& e, Recorder* doomed) { e.Destroy(doomed); }},
      {"now", [](eng::Engine& e, Recorder* doomed) { e.DestroyNow(doomed); }},
      {"by another component's OnDestroy",
       [](eng::Engine& e, Recorder* doomed) {
         // Asks for another destruction while its own is being carried out. The request arrives
         // when end-of-frame destruction is already under way, and must still be met within that
         // same frame.
         struct Chain : eng::Component {
           Recorder* next = nullptr;
           void OnDestroy() override { GetEngine().Destroy(next); }
         };
         // The chain joins the same object, so in this case two components have to leave the list
         // and only "kept" may stay.
         auto* chain = doomed->Owner()->AddComponent<Chain>();
         chain->next = doomed;
         e.Destroy(chain);
       }},
  };
  for (const Case& c : cases) {
    eng::Object* a = engine.CreateObject("A");
    eng::Object* b = engine.CreateObject("B");
    Recorder* kept = Add(a, "kept");
    Recorder* doomed = Add(a, "doomed");
    Add(b, "other");
    const std::size_t b_count = b->Components().size();
    c.destroy(engine, doomed);
    Frame();
    // Asserted, since the next line calls front() on the list.
    ASSERT_EQ(a->Components().size(), 1u) << c.what;
    EXPECT_EQ(a->Components().front().get(), kept) << c.what;
    EXPECT_EQ(b->Components().size(), b_count) << c.what;
    // Both objects go, and the frame clears them out, so each case starts with objects of its own.
    engine.DestroyNow(a);
    engine.DestroyNow(b);
    Frame();
  }
}

TEST_F(Lifecycle, DestroyingAParentDestroysChildrenAndTeardownCallsDestroy) {
  eng::Object* p = engine.CreateObject("P");
  Add(p, "p");
  Add(engine.CreateObject("C", p), "c");
  engine.DestroyNow(p);
  // Destruction goes in two rounds, each with the parent before the child: everything is disabled
  // first, and only then is anything destroyed. So no component is destroyed while another in the
  // tree is still enabled.
  EXPECT_EQ(trace, (Trace{"p.create", "p.enable", "c.create", "c.enable", "p.disable", "c.disable", "p.destroy",
                          "c.destroy"}));
  EXPECT_EQ(engine.ObjectCount(), 0u);
}

// Not a Lifecycle test, because the engine has to die inside the body, at the end of the inner
// scope, while the trace lives on to be checked.
TEST(EngineTeardown, DestroysEveryComponent) {
  Trace trace;
  {
    eng::Engine engine;
    engine.CreateObject("A")->AddComponent<Recorder>(&trace, "a");
    engine.RunFrame(0.02f);
  }
  // Guards the index below: size() is unsigned, so subtracting 2 from a shorter trace would wrap
  // to a huge value.
  ASSERT_GE(trace.size(), 2u);
  EXPECT_EQ(trace[trace.size() - 2], "a.disable");
  EXPECT_EQ(trace.back(), "a.destroy");
}

}  // namespace

// Systems: each phase reaches every system whose type overrides its hook,
// however the override came (its own, inherited from a system class above
// it, or behind a pointer to a base), in the order the systems were added;
// one added during a phase is reached from the next phase on.
namespace systems {
// Overrides no hook itself, so each hook a test sees was overridden by a class further down.
class Noting : public eng::System {
 public:
  Noting(Trace* trace, std::string tag) : trace_(trace), tag_(std::move(tag)) {}
  void Note(const char* hook) { trace_->push_back(tag_ + "." + hook); }
  Trace* trace_;
  std::string tag_;
};
class InputAndFrame : public Noting {
 public:
  using Noting::Noting;
  void Input() override { Note("input"); }
  void Frame(float) override { Note("frame"); }
};
class PresentToo final : public InputAndFrame {  // Input and Frame from above
 public:
  using InputAndFrame::InputAndFrame;
  void Present() override { Note("present"); }
};
class Stepping final : public Noting {
 public:
  using Noting::Noting;
  void PhysicsStep(float) override { Note("step"); }
};
// Adds a system while the engine is going through the input phase, the moment when a growing list
// could disturb the walk. The flag limits it to one addition over all frames.
class AddsOneOnInput final : public Noting {
 public:
  AddsOneOnInput(Trace* trace, eng::Engine& engine) : Noting(trace, "adder"), engine_(engine) {}
  void Input() override {
    Note("input");
    if (!added_) engine_.AddSystem(std::make_unique<InputAndFrame>(trace_, "late"));
    added_ = true;
  }
  eng::Engine& engine_;
  bool added_ = false;
};
}  // namespace systems

TEST(EngineSystems, EachPhaseReachesTheSystemsThatOverrideItsHook) {
  eng::Engine engine;
  Trace trace;
  engine.AddSystem(std::make_unique<systems::InputAndFrame>(&trace, "a"));
  // Converted to a base pointer before the call, so the static type says nothing about
  // PhysicsStep. The override has to be found from the object itself.
  engine.AddSystem(std::unique_ptr<eng::System>(std::make_unique<systems::Stepping>(&trace, "base")));
  engine.AddSystem(std::make_unique<systems::PresentToo>(&trace, "c"));
  engine.AddSystem(std::make_unique<systems::AddsOneOnInput>(&trace, engine));
  engine.RunFrame(0.02f);  // one physics step
  // "late" was added during input, so it misses that phase but is reached by the frame phase,
  // behind the others because it was added last. "base" and "adder" show up only in the one phase
  // whose hook they override.
  EXPECT_EQ(trace, (Trace{"a.input", "c.input", "adder.input", "base.step", "a.frame", "c.frame", "late.frame",
                          "c.present"}));
  trace.clear();
  engine.RunFrame(0.01f);  // no step
  // "late" now gets its input too, after "adder". The frame is half a physics step long, so
  // "base.step" is absent.
  EXPECT_EQ(trace, (Trace{"a.input", "c.input", "adder.input", "late.input", "a.frame", "c.frame", "late.frame",
                          "c.present"}));
}
