#pragma once
// Process-wide table of parameterless listeners per event type.
// The scene manager raises the four scene events around every scene change.
#include <cstdint>
#include <map>

#include "engine/core/handler.h"

enum class EventType : std::int32_t {
  BeforeSceneUnLoad = 0,
  AfterSceneUnLoad = 1,
  BeforeSceneLoad = 2,
  AfterSceneLoad = 3,
  LoadScene = 4,
};

using Action = eng::Action;

class EventCenter {
 public:
  EventCenter() = delete;

  // Calls every listener of the type, in order of registration, before returning.
  // Nothing happens when there is none. A listener that throws ends the dispatch
  // and the exception passes to the caller.
  static void CallEvent(EventType _eventType);
  // Appends a listener; the same one added twice is called twice.
  static void AddLinstener(EventType _eventType, Action _action);
  // Removes the most recently added registration equal to `_action`, if any.
  // Listeners compare equal when they are copies of one Action or bind the same
  // object and member (Action::Bind).
  static void RemoveLinstener(EventType _eventType, const Action& _action);

  // Entries are made on first use and never removed; lists may become empty.
  static std::map<EventType, eng::Event<>>& eventDict();
};
