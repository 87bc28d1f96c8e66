#pragma once
// Registers the economy's components (balance panel, power display, chests)
// and the main menu's and battle's windows with the engine, with their named
// operations (called by RegisterGameTypes).
void RegisterEconomyTypes();
