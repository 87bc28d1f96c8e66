#pragma once
// Scripted UI clicks for the headless runner and screenshots:
//
//   --click X,Y@SECONDS    a pointer click at canvas coordinates X,Y (canvas.h:
//                          1334 x 750 at the reference size, (0, 0) lower left)
//                          once SECONDS of real time have run (repeatable)
//
// Real time, not game time: a click still comes while the game is paused.
// Each click is a pointer down and up in one frame, handled in that frame's
// input phase like the window's mouse.
#include <cstdio>
#include <vector>

namespace eng {
class Engine;
}

struct UiClick {
  float x = 0, y = 0;
  double at_s = 0;
};

class UiClicks {
 public:
  // When argv[i] is --click, takes it and its value (moving i past the value)
  // and returns 1; prints why and returns -1 when the value is unusable;
  // returns 0 for any other option.
  int TakeOption(int argc, char** argv, int& i);
  // Queues the clicks that are due before the engine's next frame; call before each RunFrame.
  void BeforeFrame(eng::Engine& engine);
  static void PrintUsage(std::FILE* to);

 private:
  std::vector<UiClick> pending_;  // in order of their time
};
