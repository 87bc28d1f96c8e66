#pragma once
// Registers the advertising layer's components and runtime operations with the
// engine (called once by RegisterGameTypes).
void RegisterAdTypes();
