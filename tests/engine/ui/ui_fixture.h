#pragma once
// An engine with one canvas at the reference resolution, and helpers to put
// widgets on it.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/widgets.h"

class UiFixture : public ::testing::Test {
 protected:
  UiFixture() : engine(Config()) {
    eng::RegisterUiTypes();
    canvas_object = engine.CreateObject("CanvasUI");
    canvas = canvas_object->AddComponent<eng::Canvas>();
  }
  static eng::EngineConfig Config() {
    eng::UiSystem::SetFontFile(BRAWLER_FONT_FILE);
    eng::EngineConfig c;
    c.assets_dir = BRAWLER_SOURCE_DIR "/assets";
    return c;
  }
  void Frames(int n, float length_s = 1.0f / 60.0f) {
    for (int i = 0; i < n; ++i) engine.RunFrame(length_s);
  }
  eng::EventSystem& Events() { return eng::UiSystem::Of(engine).Events(); }

  // An object with a rectangle anchored at the canvas's lower-left corner:
  // lower-left corner at `at`, of `size`.
  eng::Object* AddRect(const char* name, eng::Vec2 at, eng::Vec2 size, eng::Object* parent = nullptr) {
    eng::Object* o = engine.CreateObject(name, parent ? parent : canvas_object);
    auto* rt = o->AddComponent<eng::RectTransform>();
    rt->anchor_min = rt->anchor_max = {0, 0};
    rt->pivot = {0, 0};
    rt->anchored_position = at;
    rt->size = size;
    return o;
  }
  eng::Button* AddButton(const char* name, eng::Vec2 at, eng::Vec2 size, eng::Object* parent = nullptr) {
    eng::Object* o = AddRect(name, at, size, parent);
    o->AddComponent<eng::UiImage>();
    return o->AddComponent<eng::Button>();
  }

  eng::Engine engine;
  eng::Object* canvas_object = nullptr;
  eng::Canvas* canvas = nullptr;
};
