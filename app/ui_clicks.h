#pragma once
// Scripted UI clicks for the command line:
//
//   --click X,Y@SECONDS    a pointer click at canvas coordinates X,Y (canvas.h:
//                          1334 x 750 at the reference size, (0, 0) lower left)
//                          once SECONDS of real time have run (repeatable)
//
// Real time, not game time: a click still comes while the game is paused.
// Each click is a pointer down and up at one place, handled by the UI like
// the window's mouse (at most a frame after it is due).
//
//   brawler --screenshot pause.png --frames 120 --start-scene 2 --click 1266,682@1
#include <vector>

namespace eng {
class Engine;
}

struct UiClick {
  float x = 0, y = 0;  // canvas units
  double at_s = 0;     // real time since the start
};

// Reads "X,Y@SECONDS" into `clicks`; false after printing one line on stderr saying why.
bool AddClick(const char* text, std::vector<UiClick>& clicks);

// Hands each click to the engine's UI once its time has come.
void ScheduleClicks(eng::Engine& engine, const std::vector<UiClick>& clicks);
