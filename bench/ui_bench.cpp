// Cost of a UI frame on the CPU: a screen of 100 widgets with 1,000 Chinese
// characters of text. Per frame: rectangles laid out, a pointer event hit
// tested and handled, and the draw list brought up to date (UiSystem::DrawList,
// what the renderer uploads; it is made again only when something drawn changed).
// Counters: batches (the UI's draw calls), quads, glyphs, label layouts.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/ui/canvas.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/widgets.h"

namespace {

// 20 Chinese characters: 50 labels of them are the screen's 1,000.
const char* kLine = "是否观看广告增加体力值金币宝箱加载完成了";

struct Screen {
  eng::Engine engine;
  eng::Object* canvas = nullptr;
  std::vector<eng::Label*> labels;

  Screen() : engine(Config()) {
    eng::RegisterUiTypes();
    canvas = engine.CreateObject("CanvasUI");
    canvas->AddComponent<eng::Canvas>();
    // 25 buttons (image + label) and 25 panels with a label and an image: 100 widgets.
    for (int i = 0; i < 50; ++i) {
      eng::Object* o = engine.CreateObject("W" + std::to_string(i), canvas);
      auto* rt = o->AddComponent<eng::RectTransform>();
      rt->anchor_min = rt->anchor_max = rt->pivot = {0, 0};
      rt->anchored_position = {static_cast<float>(i % 5) * 266, static_cast<float>(i / 5) * 75};
      rt->size = {260, 70};
      o->AddComponent<eng::UiImage>()->colour = {0.2f, 0.3f, 0.5f};
      if (i % 2 == 0) o->AddComponent<eng::Button>();
      eng::Object* t = engine.CreateObject("Text", o);
      auto* trt = t->AddComponent<eng::RectTransform>();
      trt->anchor_min = {0, 0}, trt->anchor_max = {1, 1}, trt->size = {-10, -10};
      auto* l = t->AddComponent<eng::Label>();
      l->font_size = 20;
      l->alignment = eng::TextAnchor::MiddleCenter;
      l->SetText(kLine);
      labels.push_back(l);
    }
    engine.RunFrame(1.0f / 60.0f);
  }
  static eng::EngineConfig Config() {
    eng::UiSystem::SetFontFile(BRAWLER_FONT_FILE);
    eng::EngineConfig c;
    c.assets_dir = BRAWLER_SOURCE_DIR "/assets";
    return c;
  }
  std::uint64_t Layouts() const {
    std::uint64_t n = 0;
    for (const auto* l : labels) n += l->LayoutCount();
    return n;
  }
};

void Report(benchmark::State& state, const eng::UiDrawList& list) {
  state.counters["batches"] = static_cast<double>(list.batches.size());
  state.counters["quads"] = list.quads;
  state.counters["glyphs"] = list.glyphs;
}

// Hit testing and handling one pointer move, then the draw list.
void BM_UiFrame100Widgets1000Chars(benchmark::State& state) {
  Screen s;
  eng::UiSystem& ui = eng::UiSystem::Of(s.engine);
  ui.DrawList();
  ui.Events().PointerDown(0, {400, 300});
  ui.Events().ProcessQueued();
  float x = 400;
  for (auto _ : state) {
    x = x > 900 ? 400 : x + 1;
    ui.Events().PointerMove(0, {x, 300});
    ui.Events().ProcessQueued();
    benchmark::DoNotOptimize(ui.Events().Raycast({x, 320}));
    benchmark::DoNotOptimize(ui.DrawList().vertices.data());
  }
  Report(state, ui.DrawList());
}
BENCHMARK(BM_UiFrame100Widgets1000Chars);

// The same with one label's text changing every frame: one label laid out again.
void BM_UiFrameOneTextChange(benchmark::State& state) {
  Screen s;
  eng::UiSystem& ui = eng::UiSystem::Of(s.engine);
  ui.DrawList();
  const std::string texts[2] = {kLine, "加载完成了是否观看广告增加体力值金币宝箱"};
  int i = 0;
  const std::uint64_t before = s.Layouts();
  for (auto _ : state) {
    s.labels[7]->SetText(texts[++i % 2]);
    benchmark::DoNotOptimize(ui.Events().Raycast({400, 320}));
    benchmark::DoNotOptimize(ui.DrawList().vertices.data());
  }
  Report(state, ui.DrawList());
  state.counters["layouts_per_frame"] =
      static_cast<double>(s.Layouts() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_UiFrameOneTextChange);

}  // namespace

// A battle's heads-up display: 21 health bars (a back, a chip and a fill
// each) following their fighters, so every bar moves every frame, and a
// counter label; the list is made again each frame.
void BM_UiFrameMovingHealthBars(benchmark::State& state) {
  eng::UiSystem::SetFontFile(BRAWLER_FONT_FILE);
  eng::EngineConfig config;
  config.assets_dir = BRAWLER_SOURCE_DIR "/assets";
  eng::Engine engine(config);
  eng::RegisterUiTypes();
  eng::Object* canvas = engine.CreateObject("HUD");
  canvas->AddComponent<eng::Canvas>();
  std::vector<eng::RectTransform*> bars;
  for (int i = 0; i < 21; ++i) {
    eng::Object* bar = engine.CreateObject("Bar", canvas);
    auto* rt = bar->AddComponent<eng::RectTransform>();
    rt->anchor_min = rt->anchor_max = rt->pivot = {0, 0};
    rt->size = {90, 11};
    bar->AddComponent<eng::UiImage>()->colour = {0.1f, 0.1f, 0.1f};
    for (const char* part : {"Chip", "Fill"}) {
      eng::Object* o = engine.CreateObject(part, bar);
      auto* prt = o->AddComponent<eng::RectTransform>();
      prt->anchor_min = {0, 0}, prt->anchor_max = {1, 1}, prt->size = {-2, -2};
      o->AddComponent<eng::UiImage>()->fill_01 = 0.7f;
    }
    bars.push_back(rt);
  }
  eng::Object* counter = engine.CreateObject("Left", canvas);
  counter->AddComponent<eng::RectTransform>()->size = {300, 40};
  counter->AddComponent<eng::Label>()->SetText("剩余敌人 20");
  engine.RunFrame(1.0f / 60.0f);
  eng::UiSystem& ui = eng::UiSystem::Of(engine);
  ui.DrawList();  // the font opened and the label's glyphs made before the loop
  float t = 0;
  for (auto _ : state) {
    t += 1.0f / 60.0f;
    for (std::size_t i = 0; i < bars.size(); ++i)
      bars[i]->anchored_position = {100.0f + 50.0f * static_cast<float>(i) + t,
                                    300.0f + static_cast<float>(i % 3) * 20};
    benchmark::DoNotOptimize(ui.DrawList().vertices.data());
  }
  Report(state, ui.DrawList());
}
BENCHMARK(BM_UiFrameMovingHealthBars);
