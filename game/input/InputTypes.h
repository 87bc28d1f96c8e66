#pragma once
// Registers the player-input types (the engine's PlayerInput, InputMono and
// its action handlers, the on-screen stick and touchpad) with the field registry.
void RegisterGameInputTypes();
