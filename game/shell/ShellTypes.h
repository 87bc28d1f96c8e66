#pragma once
// Registers the publishing shell's component types and named operations with
// the engine (called by RegisterGameTypes).
void RegisterShellTypes();
