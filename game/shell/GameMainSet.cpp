/*
 * Runs the channel settings panel and the small button components that go with it. The first frame
 * fills the labels, wires the clicks and locks test buttons according to server type and channel.
 * A test click is turned into an SDK operation through a table and run later; the operation then
 * calls the channel's component, and video operations may pass a callback that raises the reward
 * counter. Channel components are looked up at the moment of use and skipped when absent.
 */
#include "game/shell/GameMainSet.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/shell/GameEntry.h"
#include "game/shell/PlatformMessage.h"
#include "game/shell/SDKComponents.h"
#include "game/shell/ShellText.h"
#include "game/shell/UIComponent.h"
#include "game/shell/ads/ADSDK.h"
#include "game/ui/UIBase.h"
#include "game/ui/UIManager.h"

using Vornak::GameEntry;
using Vornak::PlatformMessage;

namespace {
// Depends only on the OPPO component being present, not on the current channel.
void OPPOEvent(int eventid) {
  if (auto* oppo = GameEntry::OPPOSDK()) oppo->OPPOCommon(eventid);
}
}  // namespace

// videoNum is not listed, so it is not stored and each new panel counts from 0.
void GameMainSet::DescribeFields(eng::Fields<GameMainSet>& f) {
  f.Add("cube", &GameMainSet::cube)
      .Add("channel", &GameMainSet::channel)
      .Add("emil", &GameMainSet::emil)
      .Add("video", &GameMainSet::video)
      .Add("start", &GameMainSet::start)
      .Add("test", &GameMainSet::test)
      .Add("btn_more", &GameMainSet::btn_more)
      .Add("btn_yszc", &GameMainSet::btn_yszc)
      .Add("btn_start", &GameMainSet::btn_start)
      .Add("btns", &GameMainSet::btns);
}

void GameMainSet::OnFirstFrame() {
  const int32_t ch = PlatformMessage::mChannel;
  if (emil) emil->SetText(Vornak::ReplaceAll(emil->Text(), "@Pararm1", PlatformMessage::mQQ));
  static const char* const kNames[] = {"OPPO", "VIVO", "华为", "Ohayoo", "XiaoMi"};
  // Channel numbers start at 1, so channel 3 takes kNames[2], "华为". Outside 1 to 5 the label keeps
  // the text it has.
  if (channel && ch >= 1 && ch <= 5) channel->SetText(kNames[ch - 1]);
  // Hides the parent and with it the whole contact block, not just the label.
  if (ch == PlatformMessage::PLATFORM_HUAWEI && emil && emil->Owner()->Parent()) {
    emil->Owner()->Parent()->SetActive(false);
  }
  if (btn_start) btn_start->onClick.AddListener(eng::Action::Bind(this, &GameMainSet::OnClickBtnStart));
  // With too few buttons no test click is wired at all, but the locks below still apply to the
  // buttons that exist.
  if (btns.size() < kTestButtons) {
    eng::Log::Error("GameMainSet: the panel has {} test buttons of the {} it needs; they stay unwired", btns.size(),
                    kTestButtons);
  }
  if (PlatformMessage::IsDevServer()) {
    if (btn_yszc) btn_yszc->Owner()->SetActive(false);
    if (btn_more) btn_more->Owner()->SetActive(false);
    // Lock takes 1-based numbers, so the loop runs from 1 up to and including the size.
    for (std::size_t i = 1; i <= btns.size(); ++i) Lock(i);
  } else {
    if (btn_more) {
      if (ch == PlatformMessage::PLATFORM_OPPO) {
        btn_more->onClick.AddListener([] { OPPOEvent(Vornak::OPPOSDKComponent::EVENT_MORE); });
      } else {
        btn_more->Owner()->SetActive(false);
      }
    }
    if (btn_yszc) btn_yszc->onClick.AddListener(eng::Action::Bind(this, &GameMainSet::OnClickBtnYSZC));
    if (btns.size() >= kTestButtons) {
      for (std::size_t i = 0; i < btns.size(); ++i) {
        // Captured by value, so each listener keeps its own number: btns[0] calls OnClickBtns(1).
        const int id = static_cast<int>(i) + 1;
        if (btns[i]) btns[i]->onClick.AddListener([this, id] { OnClickBtns(id); });
      }
    }
  }
  // Button 5 is locked on every channel; its operation SDK5 does nothing.
  Lock(5);
  // These locks add to the one above: Huawei ends with 5 and 7 to 11 locked, VIVO with 5, 10 and
  // 11, OPPO with 5, 8 and 9. Ohayoo and XiaoMi lock only 5.
  switch (ch) {
    case PlatformMessage::PLATFORM_HUAWEI:
      for (std::size_t n : {7, 8, 9, 10, 11}) Lock(n);
      break;
    case PlatformMessage::PLATFORM_VIVO:
      Lock(10);
      Lock(11);
      break;
    case PlatformMessage::PLATFORM_OPPO:
      Lock(8);
      Lock(9);
      break;
    default:
      break;
  }
}

void GameMainSet::Lock(std::size_t button_number) {
  // The range check lets callers name buttons the panel may lack: with 9 buttons, Lock(10) does
  // nothing.
  if (button_number >= 1 && button_number <= btns.size() && btns[button_number - 1]) {
    btns[button_number - 1]->interactable = false;
  }
}

void GameMainSet::OnFrame() {
  if (!cube) return;
  // Both turns scale with the frame time, so the speed does not depend on the frame rate: a frame
  // of 0.02 s turns the orbit by 2 and the cube's own spin by 0.6.
  const float dt = GetEngine().GetClock().FrameTime_s();
  // About the world's origin, around the world's forward axis...
  const eng::Quat orbit = eng::Quat::AngleAxis(100.0f * dt, eng::Vec3::Forward());
  // Position and rotation get the same turn, so the cube keeps its distance from the origin and
  // its orientation relative to it, before its own spin is added.
  cube->SetPosition(orbit * cube->Position());
  cube->SetRotation(orbit * cube->Rotation());
  // ...and about its own up axis.
  cube->Rotate(eng::Vec3::Up(), 30.0f * dt, /*world_space=*/false);
}

void GameMainSet::OnClickBtns(int id) {
  using Op = void (GameMainSet::*)();
  // The order must follow the SDK numbers, because the table is indexed by id - 1: id 3 takes
  // kOps[2], which is SDK3.
  static constexpr Op kOps[] = {&GameMainSet::SDK1, &GameMainSet::SDK2,  &GameMainSet::SDK3, &GameMainSet::SDK4,
                                &GameMainSet::SDK5, &GameMainSet::SDK6,  &GameMainSet::SDK7, &GameMainSet::SDK8,
                                &GameMainSet::SDK9, &GameMainSet::SDK10, &GameMainSet::SDK11};
  if (id < 1 || id > static_cast<int>(std::size(kOps))) {
    eng::Log::Error("GameMainSet: no test operation SDK{}", id);
    return;
  }
  const Op op = kOps[id - 1];
  // Deferred, so the operation does not run inside the button's click handling.
  CallLater([this, op] { (this->*op)(); }, 0.0f);
}

// The event number is passed on unchanged to the current channel's component. A channel outside
// the five cases sends nothing.
void GameMainSet::Common(int eventid) {
  switch (PlatformMessage::mChannel) {
    case PlatformMessage::PLATFORM_OPPO:
      if (auto* c = GameEntry::OPPOSDK()) c->OPPOCommon(eventid);
      break;
    case PlatformMessage::PLATFORM_VIVO:
      if (auto* c = GameEntry::VIVOSDK()) c->VIVOCommon(eventid);
      break;
    case PlatformMessage::PLATFORM_HUAWEI:
      if (auto* c = GameEntry::HUAWEISDK()) c->HUAWEICommon(eventid);
      break;
    case PlatformMessage::PLATFORM_Ohayoo:
      if (auto* c = GameEntry::OhayooSDK()) c->OhayooCommon(eventid);
      break;
    case PlatformMessage::PLATFORM_XiaoMi:
      if (auto* c = GameEntry::XiaoMiSDK()) c->XiaoMiCommon(eventid);
      break;
    default:
      break;
  }
}

void GameMainSet::VideoCounted(int code) {
  // Only code 1 counts as a reward; any other code leaves both the counter and the label alone.
  if (code != 1) return;
  ++videoNum;
  if (video) video->SetText("视频奖励数:" + std::to_string(videoNum));
}

std::function<void(int)> GameMainSet::Counted() {
  // Holds a Ref instead of a bare pointer because the result may arrive after the panel is gone;
  // Get then yields null and nothing is counted.
  return [self = eng::Ref<GameMainSet>(this)](int code) {
    if (GameMainSet* panel = self.Get()) panel->VideoCounted(code);
  };
}

void GameMainSet::SDK1() { Common(6); }

// On XiaoMi event 4 is sent by SDK4, and this operation sends 8 there.
void GameMainSet::SDK2() { Common(PlatformMessage::mChannel == PlatformMessage::PLATFORM_XiaoMi ? 8 : 4); }

void GameMainSet::SDK3() {
  switch (PlatformMessage::mChannel) {
    case PlatformMessage::PLATFORM_OPPO:
      if (auto* c = GameEntry::OPPOSDK()) c->OPPOADVideoPlay(std::nullopt, Counted());
      break;
    case PlatformMessage::PLATFORM_VIVO:
      if (auto* c = GameEntry::VIVOSDK()) c->VIVOADVideoPlay(std::nullopt, Counted());
      break;
    case PlatformMessage::PLATFORM_HUAWEI:
      if (auto* c = GameEntry::HUAWEISDK()) c->HUAWEIADVideoPlay(std::nullopt, Counted());
      break;
    case PlatformMessage::PLATFORM_Ohayoo:
      if (auto* c = GameEntry::OhayooSDK()) c->OhayooADVideoPlay(std::nullopt, Counted());
      break;
    case PlatformMessage::PLATFORM_XiaoMi:
      if (auto* c = GameEntry::XiaoMiSDK()) c->XiaoMiADVideoPlay(std::nullopt, Counted());
      break;
    default:
      break;
  }
}

// Only OPPO gets the counting callback here. VIVO and Huawei get nullptr, so their videos leave
// videoNum unchanged, and XiaoMi goes through the plain event request.
void GameMainSet::SDK4() {
  switch (PlatformMessage::mChannel) {
    case PlatformMessage::PLATFORM_OPPO:
      if (auto* c = GameEntry::OPPOSDK()) c->OPPOADInsterVideoPlay(std::nullopt, Counted());
      break;
    case PlatformMessage::PLATFORM_VIVO:
      if (auto* c = GameEntry::VIVOSDK()) c->VIVOADInsterVideoPlay(std::nullopt, nullptr);
      break;
    case PlatformMessage::PLATFORM_HUAWEI:
      if (auto* c = GameEntry::HUAWEISDK()) c->HUAWEIADInsterVideoPlay(std::nullopt, nullptr);
      break;
    case PlatformMessage::PLATFORM_XiaoMi:
      Common(4);
      break;
    default:
      break;  // Ohayoo: nothing
  }
}

// Empty, but kOps needs it to keep SDK6 to SDK11 at their indexes.
void GameMainSet::SDK5() {}

void GameMainSet::SDK6() { Common(3); }

void GameMainSet::SDK7() {
  if (PlatformMessage::mChannel == PlatformMessage::PLATFORM_OPPO ||
      PlatformMessage::mChannel == PlatformMessage::PLATFORM_VIVO) {
    Common(11);
  }
}

void GameMainSet::SDK8() { OPPOEvent(9); }

void GameMainSet::SDK9() { OPPOEvent(10); }

void GameMainSet::SDK10() {
  if (PlatformMessage::mChannel == PlatformMessage::PLATFORM_OPPO ||
      PlatformMessage::mChannel == PlatformMessage::PLATFORM_XiaoMi) {
    Common(9);
  }
}

void GameMainSet::SDK11() { OPPOEvent(10); }

void GameMainSet::OnClickBtnStart() {
  if (test) test->SetActive(true);
  if (start) start->SetActive(false);
}

void GameMainSet::OnClickBtnReturn() {
  if (start) start->SetActive(true);
  if (test) test->SetActive(false);
}

// The protocol page belongs to the start screen's UIComponent, so it can be opened only while that
// component exists.
void GameMainSet::OnClickBtnYSZC() {
  Vornak::UIComponent* ui = GameEntry::UI();
  if (ui && ui->pag_Protocol) {
    ui->pag_Protocol->SetActive(true);
  } else {
    eng::Log::Error("GameMainSet: no protocol page (the start screen is gone)");
  }
}

void MoreBtn::OnFirstFrame() {
  const bool oppo_package = Vornak::ADParam::ADSDK::platform == Vornak::ADParam::Platform::oppoApk;
  // Either condition is enough, so an OPPO package shows the button even when mChannel names
  // another channel.
  Owner()->SetActive(PlatformMessage::mChannel == PlatformMessage::PLATFORM_OPPO || oppo_package);
  if (auto* button = GetComponent<eng::Button>()) {
    button->onClick.AddListener(eng::Action::Bind(this, &MoreBtn::MoreGameBtnOnClick));
  }
}

void MoreBtn::MoreGameBtnOnClick() { OPPOEvent(Vornak::OPPOSDKComponent::EVENT_MORE); }

void SettingsPanelLink::OpenSettingsPanel() {
  if (UIManager* manager = UIManager::Instance.Get()) {
    manager->ShowUI<UIBase>(kWindowName);
  } else {
    eng::Log::Error("settings panel: there is no UIManager to show it");
  }
}

void SettingsPanelLink::CloseSettingsPanel() {
  // Without a manager there is no window to hide, so unlike opening this logs nothing.
  if (UIManager* manager = UIManager::Instance.Get()) manager->HideUI(kWindowName);
}
