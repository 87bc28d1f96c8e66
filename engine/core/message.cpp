/*
 * Keeps one process-wide table from operation name to the typed callers registered under it, and
 * runs them on components. AddOperation fills it; SendMessage walks an object's components while
 * CallOperation takes one, both through CallFirst. When a base and a derived type register the
 * same name, the earlier registration wins for a derived component.
 */
#include "engine/core/message.h"

#include <cstring>
#include <map>
#include <vector>

namespace eng {
namespace {
struct Operation {
  detail::OperationCall call;
  // Raw bytes of a pointer to member whose type only `call` knows; zero-filled first, so
  // AddOperation can compare whole arrays.
  unsigned char member[2 * sizeof(void*)];
};
std::map<std::string, std::vector<Operation>, std::less<>>& Operations() {
  // std::less<> lets lookups take a string_view without building a string.
  static std::map<std::string, std::vector<Operation>, std::less<>> ops;
  return ops;
}

// Runs the first of `list` that `c`'s type has; false when none does.
bool CallFirst(const std::vector<Operation>& list, Component& c, const std::string& arg) {
  for (const auto& op : list) {
    if (op.call(&c, &arg, op.member)) return true;
  }
  return false;
}
}  // namespace

void detail::AddOperation(std::string_view name, OperationCall call, const void* member, std::size_t member_size) {
  Operation op{call, {}};
  std::memcpy(op.member, member, member_size < sizeof(op.member) ? member_size : sizeof(op.member));
  auto& list = Operations()[std::string(name)];
  for (const auto& existing : list) {
    if (existing.call == op.call && std::memcmp(existing.member, op.member, sizeof(op.member)) == 0) return;
  }
  list.push_back(op);
}

int SendMessage(Object& obj, std::string_view name, const std::string& arg) {
  auto& ops = Operations();
  auto it = ops.find(name);
  if (it == ops.end() || obj.IsDestroyed()) return 0;
  int called = 0;
  const auto& comps = obj.Components();
  // Index walk: an operation may add components; each component is called once.
  for (std::size_t i = 0; i < comps.size() && !obj.IsDestroyed(); ++i) {
    // Growth of the vector moves the unique_ptrs, not the components, so `c` stays valid.
    Component* c = comps[i].get();
    if (c->IsDestroyed() || !c->IsCreated()) continue;
    if (CallFirst(it->second, *c, arg)) ++called;
  }
  return called;
}

bool CallOperation(Component& c, std::string_view name, const std::string& arg) {
  auto& ops = Operations();
  auto it = ops.find(name);
  if (it == ops.end() || c.IsDestroyed() || !c.IsCreated()) return false;
  return CallFirst(it->second, c, arg);
}

std::vector<std::string> OperationNames(Component& c) {
  std::vector<std::string> names;
  for (const auto& [name, list] : Operations()) {
    for (const auto& op : list) {
      // A null member only tests the type, so the null argument is never read.
      if (op.call(&c, nullptr, nullptr)) {
        names.push_back(name);
        break;
      }
    }
  }
  return names;
}

}  // namespace eng
