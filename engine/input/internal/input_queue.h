#pragma once
// One queued change of device state (engine/input only).
#include <string>

#include "engine/core/math.h"
#include "engine/input/internal/controls.h"

namespace eng::detail {

struct QueuedInput {
  enum Op : unsigned char { Set, Add, AddGamepad, Remove } op = Set;
  int device_id = -1;  // -1: the oldest device of ref.kind
  ControlRef ref;
  Vec2 value;
  double at_s = 0;   // scheduled changes: game time
  std::string path;  // Set/Add: the path, for errors (empty: no error); AddGamepad: the name
};

}  // namespace eng::detail
