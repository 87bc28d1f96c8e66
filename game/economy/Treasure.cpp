/*
 * Runs a tapping game on a slider: a tap widens the fill by a random step, frames narrow it again,
 * and a tap that finds it at the threshold opens the chest. The fill's width is itself the
 * progress; no separate count is kept. SetUp must succeed first, since it finds the widgets,
 * empties the bar and connects the button. TreasureWindow adds a stopped game clock and a rewarded
 * video, while Treasure first asks the advert gate whether it may appear.
 */
#include "game/economy/Treasure.h"

#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "game/economy/ResourceMgr.h"
#include "game/economy/ResourceWindow.h"
#include "game/shell/ads/ADSDK.h"

float TreasureChest::FillWidth() const {
  const eng::UiImage* fill = hander.Get();
  const eng::RectTransform* rect = fill ? fill->Rect() : nullptr;
  if (!rect) return 0;
  // From the size, not from the corners: exact for a fill anchored at one edge.
  const float span = rect->anchor_max.x - rect->anchor_min.x;
  // Anchors 0 and 1 in a parent 400 wide with size.x -100 give 300; with equal anchors size.x is
  // the width itself.
  return span == 0 ? rect->size.x : span * rect->ParentRect().width + rect->size.x;
}

void TreasureChest::SetFillWidth(float width) {
  eng::UiImage* fill = hander.Get();
  if (eng::RectTransform* rect = fill ? fill->Rect() : nullptr) rect->SetWidth(width);
}

bool TreasureChest::SetUp() {
  eng::Object* slider = Owner()->FindChild("Slider");
  eng::UiImage* bar = slider ? slider->GetComponent<eng::UiImage>() : nullptr;
  eng::Object* fill = slider && !slider->Children().empty() ? slider->Children().front() : nullptr;
  eng::Object* button = Owner()->FindChild("open");
  hander = fill ? fill->GetComponent<eng::UiImage>() : nullptr;
  open = button ? button->GetComponent<eng::Button>() : nullptr;
  if (!bar || !bar->Rect() || !hander || !hander->Rect() || !open) {
    eng::Log::Error("{} \"{}\": needs an image \"Slider\" with a fill image as its first child and a button \"open\"",
                    TypeName(), Owner()->Path());
    return false;
  }
  // Taken once at set-up, so a later change of the bar's size does not move the threshold.
  maxWidth = kThreshold_01 * bar->Rect()->Rect().width;
  SetFillWidth(0);
  open->onClick.AddListener([this] { Tap(); });
  ready_ = true;
  return true;
}

void TreasureChest::OnFrame() {
  if (!ready_) return;
  const float w = FillWidth();
  if (w > 0) SetFillWidth(w - kDrainPerFrame);
}

void TreasureChest::Tap() {
  const float w = FillWidth();
  // Tested before this tap adds its step, so the tap that reaches maxWidth does not open the
  // chest; a further one must land before the drain takes the fill below it.
  if (w >= maxWidth) {
    eng::Log::Info("激励视频");
    Opened();
    SetFillWidth(0);
    return;
  }
  SetFillWidth(w + static_cast<float>(GetEngine().GetRandom().Range(kTapMin, kTapMaxExclusive)));
}

void TreasureChest::CloseTreasure() { Owner()->SetActive(false); }

void TreasureWindow::OnFirstFrame() {
  if (!SetUp()) return;
  // Reached only after a successful set-up, so a chest without its button or bar does not stop the
  // game clock.
  GetEngine().GetClock().SetTimeScale(0);
}

void TreasureWindow::OnDisable() { GetEngine().GetClock().SetTimeScale(1); }

void TreasureWindow::Opened() {
  // The window closes without waiting for the video; the callback captures nothing and so does not
  // need it.
  RewardThen("TreasureWindow", [] {
    ResourceMgr& r = ResourceMgr::Instance();
    r.SetPower(ResourceMgr::Plus(r.Power(), 1));
  });
  Owner()->SetActive(false);
}

void Treasure::OnFirstFrame() {
  auto* sdk = Vornak::ADParam::ADSDK::Instance();
  if (!sdk || !sdk->CanOpenTreasure()) {
    eng::Log::Info("宝箱显示失败");
    Owner()->SetActive(false);
    return;
  }
  SetUp();
}

void Treasure::Opened() { Owner()->SetActive(false); }
