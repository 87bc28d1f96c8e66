/*
 * Ties the pause to the window's active state: enabling stops the clock and disabling restarts it.
 * The button handlers therefore leave the time scale alone and only switch the window off or load
 * another scene.
 */
#include "game/ui/PauseWnd.h"

#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/scenes/ScenarioMgr.h"
#include "game/shell/ads/ADSDK.h"

void PauseWnd::OnFirstFrame() {
  eng::Button* resume = resumeBtn.Get();
  eng::Button* back = returnMenuBtn.Get();
  if (!resume || !back) {
    // Only reports the gap: whichever button is present still gets its handler below.
    eng::Log::Error("PauseWnd \"{}\": resumeBtn and returnMenuBtn must both be set", Owner()->Path());
  }
  if (resume) resume->onClick.AddListener(eng::Action::Bind(this, &PauseWnd::ResumeBtnClick));
  if (back) back->onClick.AddListener(eng::Action::Bind(this, &PauseWnd::ReturnMenuBtnClick));
}

void PauseWnd::OnEnable() {
  GetEngine().GetClock().SetTimeScale(0);
  if (auto* sdk = Vornak::ADParam::ADSDK::Instance()) sdk->ShowNativeAd(Vornak::ADParam::NativeType::Pause);
}

// Sets 1 outright and does not restore an earlier scale.
void PauseWnd::OnDisable() { GetEngine().GetClock().SetTimeScale(1); }

// Switching the object off triggers OnDisable, which sets the clock running again.
void PauseWnd::ResumeBtnClick() { Owner()->SetActive(false); }

void PauseWnd::ReturnMenuBtnClick() { ScenarioMgr::Instance()->LoadScene(ScenarioEnum::MainMenu); }

void PauseWnd::DescribeFields(eng::Fields<PauseWnd>& f) {
  f.Add("resumeBtn", &PauseWnd::resumeBtn).Add("returnMenuBtn", &PauseWnd::returnMenuBtn);
}
