// The process-wide event table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/framework/EventCenter.h"

namespace {

// Listeners that record into one trace; everything added is removed again,
// since the table lives for the whole test process.
class EventCenterTest : public ::testing::Test {
 protected:
  std::vector<std::string> trace;
  // Keeps a copy of every registration made through Add, because removal needs an equal Action and
  // not just the type.
  std::vector<std::pair<EventType, Action>> added;
  Action Listener(std::string name) {
    // The listener captures the fixture by pointer, so it must be out of the table before the
    // fixture is gone; the destructor sees to that.
    return Action([this, name] { trace.push_back(name); });
  }
  void Add(EventType t, const Action& a) {
    EventCenter::AddLinstener(t, a);
    added.emplace_back(t, a);
  }
  ~EventCenterTest() override {
    for (auto& [t, a] : added) {
      // One removal takes out one registration and a surplus one does nothing, so four tries clear
      // any duplicates these tests add.
      for (int i = 0; i < 4; ++i) EventCenter::RemoveLinstener(t, a);
    }
  }
};

TEST_F(EventCenterTest, TypeWithNoListenersDoesNothing) {
  EventCenter::CallEvent(EventType::LoadScene);
  EXPECT_TRUE(trace.empty());
}

TEST_F(EventCenterTest, ListenersRunInOrderOfRegistrationPerType) {
  Add(EventType::AfterSceneLoad, Listener("first"));
  Add(EventType::AfterSceneLoad, Listener("second"));
  Add(EventType::BeforeSceneLoad, Listener("other type"));
  EventCenter::CallEvent(EventType::AfterSceneLoad);
  EXPECT_EQ(trace, (std::vector<std::string>{"first", "second"}));
}

TEST_F(EventCenterTest, DuplicateRegistrationsAreRemovedOneAtATime) {
  Action a = Listener("a");
  Add(EventType::AfterSceneLoad, a);
  Add(EventType::AfterSceneLoad, a);
  // The last two removals run when no registration is left, which also checks that removing from
  // an empty list is harmless.
  const std::size_t expected_calls[] = {2, 1, 0, 0};  // after 0, 1, 2, 3 removals
  for (int removals = 0; removals < 4; ++removals) {
    trace.clear();
    EventCenter::CallEvent(EventType::AfterSceneLoad);
    EXPECT_EQ(trace.size(), expected_calls[removals]) << removals << " removals";
    EventCenter::RemoveLinstener(EventType::AfterSceneLoad, a);
  }
}

TEST_F(EventCenterTest, RemovingAnUnknownListenerChangesNothing) {
  Add(EventType::AfterSceneLoad, Listener("kept"));
  // Two Actions made from separate lambdas are never equal, even with the same captured text; only
  // a copy of the registered one matches.
  EventCenter::RemoveLinstener(EventType::AfterSceneLoad, Listener("kept"));  // same text, other listener
  EventCenter::RemoveLinstener(EventType::LoadScene, Listener("never added"));
  EventCenter::CallEvent(EventType::AfterSceneLoad);
  EXPECT_EQ(trace, (std::vector<std::string>{"kept"}));
}

TEST_F(EventCenterTest, BoundMembersCompareByObjectAndMember) {
  struct Owner {
    int calls = 0;
    void OnLoad() { ++calls; }
  } owner;
  // The owner is a local variable, so this binding has to leave the table before the test returns.
  // It is registered directly because the removal below is what is being tested.
  EventCenter::AddLinstener(EventType::AfterSceneLoad, Action::Bind(&owner, &Owner::OnLoad));
  EventCenter::CallEvent(EventType::AfterSceneLoad);
  // A fresh binding of the same pair removes the registration.
  EventCenter::RemoveLinstener(EventType::AfterSceneLoad, Action::Bind(&owner, &Owner::OnLoad));
  EventCenter::CallEvent(EventType::AfterSceneLoad);
  EXPECT_EQ(owner.calls, 1);
}

TEST_F(EventCenterTest, AThrowingListenerEndsTheDispatch) {
  Add(EventType::AfterSceneLoad, Action([] { throw std::runtime_error("listener failed"); }));
  Add(EventType::AfterSceneLoad, Listener("after"));
  // The exception passes through the dispatch to the caller, and the listener registered after the
  // failing one does not run.
  EXPECT_THROW(EventCenter::CallEvent(EventType::AfterSceneLoad), std::runtime_error);
  EXPECT_TRUE(trace.empty());
}

}  // namespace
