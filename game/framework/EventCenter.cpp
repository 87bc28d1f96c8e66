/*
 * Dispatches parameterless events through one table keyed by type; adding a listener creates the
 * type's entry, while calling and removing only look it up.
 */
#include "game/framework/EventCenter.h"

// The function-local static is built on first use, so it exists even when another static
// initialiser calls in.
std::map<EventType, eng::Event<>>& EventCenter::eventDict() {
  static std::map<EventType, eng::Event<>> dict;
  return dict;
}

void EventCenter::CallEvent(EventType _eventType) {
  auto& dict = eventDict();
  auto it = dict.find(_eventType);
  if (it == dict.end()) return;
  it->second.Invoke();
}

void EventCenter::AddLinstener(EventType _eventType, Action _action) { eventDict()[_eventType].Add(std::move(_action)); }

void EventCenter::RemoveLinstener(EventType _eventType, const Action& _action) {
  auto& dict = eventDict();
  auto it = dict.find(_eventType);
  if (it != dict.end()) it->second.Remove(_action);
}
