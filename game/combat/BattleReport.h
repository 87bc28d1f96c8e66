#pragma once
// The headless run's closing report of a battle: one line per puppet,
//   puppet NAME team=TEAM health=N alive|dead
// in scene order, then "living opponents: N". Empty when the scene has no puppets.
#include <string>

namespace eng {
class Engine;
}

std::string BattleReport(eng::Engine& engine);
