/*
 * Holds one process-wide flag; opening it again while open changes nothing and logs nothing.
 */
#include "engine/platform/consent_gate.h"

#include "engine/core/log.h"

namespace eng::ConsentGate {
namespace {
bool open = false;
}

bool IsOpen() { return open; }

void Open() {
  if (open) return;
  open = true;
  Log::Info("consent: the gate is open");
}

void Close() { open = false; }

}  // namespace eng::ConsentGate
