/*
 * Drives a loading window from an asynchronous scene load. OnCreate finds the label and slider,
 * SetSceneIndex begins the load, and the Progress routine polls it once a frame until it can
 * release the scene and hide the window.
 */
#include "game/ui/LoadingUI.h"

#include <fmt/format.h>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "game/ui/UIManager.h"

void LoadingUI::OnCreate() {
  // Inside the window: a lookup among all objects could find another window's parts.
  if (eng::Object* o = Owner()->FindChild("Background/Value")) progress_value_text = o->GetComponent<eng::Label>();
  if (eng::Object* o = Owner()->FindChild("Background/Slider")) progress_slider = o->GetComponent<eng::Slider>();
}

// Reads the references OnCreate fills, so it is meaningful only after that call. The label is
// tested first; empty text means nothing is missing.
std::string LoadingUI::MissingPart() const {
  if (!progress_value_text) return "a label at \"Background/Value\"";
  if (!progress_slider) return "a slider at \"Background/Slider\"";
  return {};
}

std::string LoadingUI::PercentText(float progress) {
  const float percent = progress * 100.0f;
  // 0.45 gives "45%", while a third gives "33.33333%": the text is not rounded to whole percents.
  return fmt::format("{:.7g}%", static_cast<double>(percent));
}

void LoadingUI::SetSceneIndex(int index) {
  // Stored before Track, because the routine's first pass runs inside that call and may already
  // compare sceneIndex with 1.
  sceneIndex = index;
  Track(GetEngine().Scenes().LoadAsync(index, /*allow_activation=*/false));
}

void LoadingUI::Track(eng::AsyncOp op) { StartRoutine(Progress(std::move(op))); }

// The operation is taken by value so that the coroutine keeps its own handle across frames.
eng::Routine LoadingUI::Progress(eng::AsyncOp op) {
  if (!op) co_return;  // refused (the scene manager logged it)
  while (true) {
    if (op->IsDone()) co_return;
    const float progress = op->Progress();
    if (eng::Slider* s = progress_slider.Get()) s->SetValue(progress);
    if (eng::Label* l = progress_value_text.Get()) l->SetText(PercentText(progress));
    if (progress >= 0.9f) {
      // The load counts as complete from 0.9 on, so the slider is pushed to its end instead of
      // stopping there.
      if (eng::Slider* s = progress_slider.Get()) s->SetValue(1);
      if (eng::Label* l = progress_value_text.Get()) l->SetText("加载完成");
      // SetSceneIndex began the load with activation held back; this call releases it, and it
      // comes before the window hides.
      op->SetAllowActivation(true);
      if (sceneIndex == 1) {
        if (UIManager* m = UIManager::Instance.Get()) m->HideAllUI();
      }
      Hide();
      co_return;  // a hidden window runs no routines
    }
    co_await eng::NextFrame();
  }
}
