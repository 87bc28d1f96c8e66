#pragma once
// SIGINT and SIGTERM end brawler cleanly: the handler only notes the signal,
// and every frame loop of main.cpp asks StopSignal() once a frame, so the run
// ends within a frame and the engine and the settings store close as usual.
//
// InstallStopSignals() comes first in main, before SDL starts: SDL then keeps
// our handlers instead of turning the signals into quit events that only the
// window's event loop would read.

// Installs the handlers for SIGINT and SIGTERM.
void InstallStopSignals();
// The signal received (SIGINT or SIGTERM), 0 while none was.
int StopSignal();
