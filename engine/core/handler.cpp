#include "engine/core/handler.h"

namespace eng::detail {
std::uint64_t NextHandlerId() {
  static std::uint64_t next = 0;  // main thread only, like every handler
  return ++next;
}
}  // namespace eng::detail
