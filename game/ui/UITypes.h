#pragma once
// Registers the game's UI components (registry windows, triggers, prompt box)
// with the field registry. RegisterGameTypes() calls it.
void RegisterUITypes();
