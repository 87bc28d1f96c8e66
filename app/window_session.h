#pragma once
// What the window build adds around its frame loop (main.cpp): the developer
// overlay (F12) and the lines it logs when the window's game ends, which the
// window test (tests/app/window_test.cpp) reads from --log-file:
//
//   "window: ended after N frames of scene "NAME" at WxH px"
//   "window: player at X Z"          (the battle only: the player's position on the ground, m)
#include <memory>

namespace eng {
class DevOverlay;
class Engine;
class Renderer;
}  // namespace eng

// The overlay on `renderer`'s window, watching why the advert gate last refused.
std::unique_ptr<eng::DevOverlay> AttachDevOverlay(eng::Renderer& renderer);

// Logs the lines above; call once the frame loop has ended.
void LogWindowEnd(eng::Engine& engine, eng::Renderer& renderer, long frames);
