#pragma once
// The one gate for everything that leaves the device: closed when the
// process starts, opened by the shell when the player agrees to the privacy
// policy or when the agreement is already stored.
//
// Consulted by the HTTP client before a request goes out (requests made while
// it is closed wait for it, see http.h) and by the host interface before a
// request goes to the host (host.h: only the ids the message table allows
// before consent pass). Opening is for the rest of the run; Close exists for
// tests and the scenario runner, which start each case from a closed gate.
//
// Main thread only.
namespace eng::ConsentGate {

bool IsOpen();
// Logs "consent: the gate is open" when it was closed.
void Open();
void Close();

}  // namespace eng::ConsentGate
