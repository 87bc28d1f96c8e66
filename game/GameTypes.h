#pragma once
// Registers every component and asset type of the game with the engine's field
// registry, so scene and prefab files can name them. Call once before loading
// any scene; later calls do nothing.
void RegisterGameTypes();
