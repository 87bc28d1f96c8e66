#pragma once
// Named operations: components reachable by the name of an operation rather
// than by type. Animation events ("AttackFinish") and messages sent to a named
// object from outside the game use them.
//
//   eng::RegisterOperation<AnimatorTrigger>("AttackFinish", &AnimatorTrigger::AttackFinish);
//   eng::SendMessage(*model, "AttackFinish");   // calls it on every such component of model
//
// Operations take no argument or one string. A type's operations apply to its
// derived types too. Main thread only; register at start-up.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"

namespace eng {

namespace detail {
// Calls `member` on `c` when c's type has it; a null `member` only tests the type.
using OperationCall = bool (*)(Component* c, const std::string* arg, const void* member);
void AddOperation(std::string_view name, OperationCall call, const void* member, std::size_t member_size);
}  // namespace detail

template <class T>
void RegisterOperation(std::string_view name, void (T::*member)());
template <class T>
void RegisterOperation(std::string_view name, void (T::*member)(const std::string&));

// Calls operation `name` on every live, created component of `obj` that has it,
// in component order (disabled components included). Returns how many were called.
// `arg` is passed to one-string operations; no-argument ones ignore it.
int SendMessage(Object& obj, std::string_view name, const std::string& arg = {});

// Calls operation `name` on the one component `c` (the scenario runner's
// `call`). False when `c` is destroyed, not yet created, or its type has no
// operation of that name.
bool CallOperation(Component& c, std::string_view name, const std::string& arg = {});
// The names of the operations registered for `c`'s type (or a base), sorted.
std::vector<std::string> OperationNames(Component& c);

// --- details -------------------------------------------------------------------
template <class T>
void RegisterOperation(std::string_view name, void (T::*member)()) {
  using M = void (T::*)();
  detail::AddOperation(
      name,
      [](Component* c, const std::string*, const void* m) {
        T* t = dynamic_cast<T*>(c);
        if (!t) return false;
        if (!m) return true;
        (t->*(*static_cast<const M*>(m)))();
        return true;
      },
      &member, sizeof(member));
}

template <class T>
void RegisterOperation(std::string_view name, void (T::*member)(const std::string&)) {
  using M = void (T::*)(const std::string&);
  detail::AddOperation(
      name,
      [](Component* c, const std::string* arg, const void* m) {
        T* t = dynamic_cast<T*>(c);
        if (!t) return false;
        if (!m) return true;
        (t->*(*static_cast<const M*>(m)))(*arg);
        return true;
      },
      &member, sizeof(member));
}

}  // namespace eng
