/*
 * Takes the player from the notice and consent pages through the channel SDK steps to loading the
 * game scene. OnCreate copies the rights lines and the rating out of the ad parameter record;
 * OnShow then fills the pages from them and branches on the development build and on stored
 * consent. Each SDK request carries the next callback, so control moves from StartChannelChain
 * through the Platform callbacks to gameIn. PlatformMessage::mChannel is read afresh at each step
 * and has to stay the same along the chain.
 */
#include "game/shell/UIComponent.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/consent_gate.h"
#include "engine/platform/host.h"
#include "game/framework/LocalPrefs.h"
#include "game/shell/GameEntry.h"
#include "game/shell/PlatformMessage.h"
#include "game/shell/SDKComponents.h"
#include "game/shell/SceneComponent.h"
#include "game/shell/ShellText.h"
#include "game/shell/ads/AdParam.h"

namespace Vornak {

namespace {

// The presence of this key, not its value, records consent: OnShow asks only HasKey, so even a
// stored 0 would count as agreed.
constexpr const char* kAgreeKey = "IsAgree";

struct ChannelNames {
  const char* image;     // child of pag_Advise
  const char* protocol;  // child of rt_content
};
const ChannelNames* NamesOf(int32_t channel) {
  static const ChannelNames kNames[] = {
      {"oppoImage", "oppopro"},     {"vivoImage", "vivopro"},     {"hwImage", "huaweipro"},
      {"ohayooImage", "ohayoopro"}, {"xiaomiImage", "xiaomipro"},
  };
  // The table index is the channel minus one, so PLATFORM_OPPO has to be 1 and the other channels
  // have to follow in the table's order. Channel 1 gives kNames[0], the OPPO pair; a channel
  // outside the range gives nullptr, on which initoffcial leaves the generic page alone.
  if (channel < PlatformMessage::PLATFORM_OPPO || channel > PlatformMessage::PLATFORM_XiaoMi) return nullptr;
  return &kNames[channel - 1];
}

void SetActive(const eng::Ref<eng::Object>& obj, bool active) {
  if (obj) obj->SetActive(active);
}
template <class C>
void SetActive(const eng::Ref<C>& c, bool active) {
  if (c) c->Owner()->SetActive(active);
}

// A null parent and an index past the end both give nullptr, so callers need one test on the
// result.
eng::Object* ChildAt(eng::Object* parent, std::size_t index) {
  if (!parent || index >= parent->Children().size()) return nullptr;
  return parent->Children()[index];
}

eng::Button* ButtonOf(eng::Object* parent, const char* child) {
  eng::Object* obj = parent ? parent->FindChild(child) : nullptr;
  return obj ? obj->GetComponent<eng::Button>() : nullptr;
}

}  // namespace

// startAllData and adviseNUM are left out because OnCreate loads the one and OnShow finds the
// other. Values set through comp, versionNum and ageIndex last only when OnCreate finds no record
// or no entry 0; otherwise it overwrites them.
void UIComponent::DescribeFields(eng::Fields<UIComponent>& f) {
  f.Add("mysdk", &UIComponent::mysdk)
      .Add("pag_Advise", &UIComponent::pag_Advise)
      .Add("pag_Protocol", &UIComponent::pag_Protocol)
      .Add("pag_hwlogin", &UIComponent::pag_hwlogin)
      .Add("btn_close", &UIComponent::btn_close)
      .Add("btn_ok", &UIComponent::btn_ok)
      .Add("btn_no", &UIComponent::btn_no)
      .Add("pag_btn", &UIComponent::pag_btn)
      .Add("rt_mask", &UIComponent::rt_mask)
      .Add("rt_content", &UIComponent::rt_content)
      .Add("text_protocol", &UIComponent::text_protocol)
      .Add("comp", &UIComponent::comp)
      .Add("versionNum", &UIComponent::versionNum)
      .Add("adviseComp", &UIComponent::adviseComp)
      .Add("ageIndex", &UIComponent::ageIndex)
      .Add("age", &UIComponent::age)
      .Add("delay", &UIComponent::delay);
}

// The handler holds a Ref, not a raw pointer, because the host may answer after this component is
// destroyed; Get() then gives null and the code is dropped.
std::function<void(int)> UIComponent::Bound(void (UIComponent::*member)(int)) {
  return [self = eng::Ref<UIComponent>(this), member](int code) {
    if (UIComponent* ui = self.Get()) (ui->*member)(code);
  };
}

void UIComponent::OnCreate() {
  if (!startAllData) startAllData = ADParam::AdParamScriptObject::Load();
  if (!startAllData) {
    eng::Log::Error("广告参数SO没找到");
    return;
  }
  const ADParam::AdParam* entry = startAllData->GetAdParam(0);
  if (!entry) return;
  versionNum = entry->startAllData.accession;
  comp = entry->startAllData.company;
  ageIndex = entry->startAllData.age;
}

// Step 3 returns before the buttons are wired and the consent gate is touched, so anything a
// development build needs too has to stand above it. Each call adds the click listeners again,
// hence the single call per run.
void UIComponent::OnShow() {
  // 1. Rights lines.
  if (comp.empty()) {
    SetActive(adviseComp, false);
  } else if (adviseComp) {
    adviseComp->SetText(comp);
    eng::Object* first = ChildAt(adviseComp->Owner(), 0);
    adviseNUM = first ? first->GetComponent<eng::Label>() : nullptr;
    if (adviseNUM) adviseNUM->SetText(versionNum);
  }
  // 2. Age badge.
  if (age) {
    const auto& badges = age->Children();
    for (std::size_t i = 1; i <= badges.size(); ++i) {
      // Rating 12 gives (12 - 4) / 4 = 2, so badges[1] is shown and the others are hidden. Rating
      // 0 gives -1, which matches no badge.
      badges[i - 1]->SetActive(static_cast<int>(i) == AgeBadgeNumber(ageIndex));
    }
  }
  // 3. Development build: no pages, no requests.
  if (PlatformMessage::IsDevServer()) {
    SetActive(pag_Protocol, false);
    CallLater([this] { gameIn(); }, delay);
    return;
  }
  // 4. Notice variant.
  const int32_t channel = PlatformMessage::mChannel;
  if (channel == PlatformMessage::PLATFORM_VIVO || channel == PlatformMessage::PLATFORM_HUAWEI) {
    // Child 0 is the default variant and gives way to child 1 on VIVO or child 2 on Huawei. On
    // other channels the children keep the state they already have.
    if (eng::Object* c = ChildAt(pag_Advise.Get(), 0)) c->SetActive(false);
    if (eng::Object* c = ChildAt(pag_Advise.Get(), channel == PlatformMessage::PLATFORM_VIVO ? 1 : 2))
      c->SetActive(true);
  }
  if (channel == PlatformMessage::PLATFORM_HUAWEI) {
    if (eng::Button* exit = ButtonOf(pag_hwlogin.Get(), "BtnExit")) {
      exit->onClick.AddListener(eng::Action::Bind(this, &UIComponent::OnClickBtnNO));
    }
    if (eng::Button* enter = ButtonOf(pag_hwlogin.Get(), "BtnEnter")) {
      enter->onClick.AddListener(eng::Action::Bind(this, &UIComponent::OnClickBtnEnter));
    }
  }
  // 5. Protocol text.
  if (text_protocol) {
    // The contact is filled in over the result of the first replacement. The placeholders'
    // spelling has to match the label's text exactly, or they stay visible to the player.
    text_protocol->SetText(ReplaceAll(ReplaceAll(text_protocol->Text(), "@Pararm1", PlatformMessage::mCompany),
                                      "@Pararm2", PlatformMessage::mQQ));
  }
  // 6. Close button.
  if (btn_close) btn_close->onClick.AddListener(eng::Action::Bind(this, &UIComponent::OnClickBtnClose));
  // 7. Consent.
  if (LocalPrefs::HasKey(kAgreeKey)) {
    // The gate opens before StartChannelChain makes the first SDK request, the same order as in
    // OnClickBtnOK.
    eng::ConsentGate::Open();
    ApplyAgreedLayout();
    StartChannelChain();
  } else {
    SetActive(pag_Protocol, true);
    SetActive(pag_btn, true);
    SetActive(btn_close, false);
    if (btn_ok) btn_ok->onClick.AddListener(eng::Action::Bind(this, &UIComponent::OnClickBtnOK));
    if (btn_no) btn_no->onClick.AddListener(eng::Action::Bind(this, &UIComponent::OnClickBtnNO));
  }
  // 8.
  initoffcial();
}

// Shared by stored and fresh consent. The agree row gives way to the close button, and only the
// mask's minimum offsets change; the maximum is passed back as it was.
void UIComponent::ApplyAgreedLayout() {
  SetActive(pag_Protocol, false);
  SetActive(pag_btn, false);
  SetActive(btn_close, true);
  if (rt_mask) rt_mask->SetOffsets({20, 10}, rt_mask->OffsetMax());
}

// Only the first request is made here; PlatformADinitCallBack carries on from its result. If the
// channel's SDK component is missing, no request goes out and no callback follows.
void UIComponent::StartChannelChain() {
  switch (PlatformMessage::mChannel) {
    case PlatformMessage::PLATFORM_OPPO:
      if (auto* sdk = GameEntry::OPPOSDK()) sdk->OPPOADInit(std::nullopt, Bound(&UIComponent::PlatformADinitCallBack));
      break;
    case PlatformMessage::PLATFORM_VIVO:
      if (auto* sdk = GameEntry::VIVOSDK()) sdk->VIVOADInit(std::nullopt, Bound(&UIComponent::PlatformADinitCallBack));
      break;
    case PlatformMessage::PLATFORM_HUAWEI:
      if (auto* sdk = GameEntry::HUAWEISDK()) {
        sdk->HUAWEIADInit(std::nullopt, Bound(&UIComponent::PlatformADinitCallBack));
      }
      break;
    case PlatformMessage::PLATFORM_Ohayoo:
      if (auto* sdk = GameEntry::OhayooSDK()) {
        sdk->OhayooADInit(std::nullopt, Bound(&UIComponent::PlatformADinitCallBack));
      }
      break;
    case PlatformMessage::PLATFORM_XiaoMi:
      if (auto* sdk = GameEntry::XiaoMiSDK()) {
        sdk->XiaoMiADInit(std::nullopt, Bound(&UIComponent::PlatformADinitCallBack));
      }
      break;
    default:
      break;  // no channel: the start screen stays
  }
}

void UIComponent::initoffcial() {
  const ChannelNames* names = NamesOf(PlatformMessage::mChannel);
  // Returning before the generic text is hidden keeps text_protocol readable when the channel has
  // no page of its own.
  if (!names) return;
  SetActive(text_protocol, false);
  if (eng::Object* image = pag_Advise ? pag_Advise->FindChild(names->image) : nullptr) image->SetActive(true);
  if (eng::Object* text = rt_content ? rt_content->Owner()->FindChild(names->protocol) : nullptr) text->SetActive(true);
}

void UIComponent::OnClickBtnClose() {
  SetActive(pag_Protocol, false);
  // Puts the scrolled text back at its origin, so the page does not reopen at the old scroll
  // position.
  if (rt_content) rt_content->anchored_position = {0, 0};
}

// Serves both the disagree button and the Huawei login page's exit. It stores nothing, so a player
// who declined consent is asked again at the next start.
void UIComponent::OnClickBtnNO() {
  eng::Log::Info("start screen: the player declined; quitting");
  eng::QuitApplication();
}

void UIComponent::OnClickBtnOK() {
  LocalPrefs::SetInt(kAgreeKey, 1);
  eng::ConsentGate::Open();
  ApplyAgreedLayout();
  if (rt_content) rt_content->anchored_position = {0, 0};
  // The agree button is the one way on from the consent page, Ohayoo included.
  StartChannelChain();
}

void UIComponent::OnClickBtnEnter() {
  // The page goes away while the login is pending; PlatformHWloginCallBack brings it back if the
  // attempt fails.
  SetActive(pag_hwlogin, false);
  if (auto* sdk = GameEntry::HUAWEISDK()) sdk->HUAWEILogin(std::nullopt, Bound(&UIComponent::PlatformHWloginCallBack));
}

void UIComponent::PlatformADinitCallBack(int code) {
  eng::Log::Info("安卓传来信息 广告 : {}", code);
  if (code != 1) return;
  auto game_centre = Bound(&UIComponent::PlatformGameCenterinitCallBack);
  switch (PlatformMessage::mChannel) {
    case PlatformMessage::PLATFORM_OPPO:
      if (auto* sdk = GameEntry::OPPOSDK()) {
        // OPPO and VIVO ask for their splash here, before the game centre. Huawei's waits for a
        // successful login in PlatformHWloginCallBack, so it must not be added to this switch as
        // well.
        sdk->OPPOCommon(OPPOSDKComponent::EVENT_ADKAIPING);
        sdk->OPPOGameCenterInit(std::nullopt, game_centre);
      }
      break;
    case PlatformMessage::PLATFORM_VIVO:
      if (auto* sdk = GameEntry::VIVOSDK()) {
        sdk->VIVOCommon(VIVOSDKComponent::EVENT_ADKAIPING);
        sdk->VIVOGameCenterInit(std::nullopt, game_centre);
      }
      break;
    case PlatformMessage::PLATFORM_HUAWEI:
      if (auto* sdk = GameEntry::HUAWEISDK()) sdk->HUAWEIGameCenterInit(std::nullopt, game_centre);
      break;
    case PlatformMessage::PLATFORM_Ohayoo:
      if (auto* sdk = GameEntry::OhayooSDK()) sdk->OhayooGameCenterInit(std::nullopt, game_centre);
      break;
    case PlatformMessage::PLATFORM_XiaoMi:
      if (auto* sdk = GameEntry::XiaoMiSDK()) sdk->XiaoMiGameCenterInit(std::nullopt, game_centre);
      break;
    default:
      break;
  }
}

void UIComponent::PlatformGameCenterinitCallBack(int code) {
  eng::Log::Info("安卓传来信息 游戏中心 : {}", code);
  if (code != 1) return;
  // Huawei needs a login before the game starts, so this branch returns without scheduling gameIn;
  // the login callback does that instead.
  if (PlatformMessage::mChannel == PlatformMessage::PLATFORM_HUAWEI) {
    if (auto* sdk = GameEntry::HUAWEISDK())
      sdk->HUAWEILogin(std::nullopt, Bound(&UIComponent::PlatformHWloginCallBack));
    return;
  }
  CallLater([this] { gameIn(); }, delay);
}

void UIComponent::PlatformHWloginCallBack(int code) {
  if (code == 1) {
    if (auto* sdk = GameEntry::HUAWEISDK()) sdk->HUAWEICommon(HUAWEISDKComponent::EVENT_ADKAIPING);
    CallLater([this] { gameIn(); }, delay);
  } else {
    SetActive(pag_hwlogin, true);
  }
}

// Reached from the development branch of OnShow, from the game centre callback and from the Huawei
// login, in each case after the delay.
void UIComponent::gameIn() {
  if (SceneComponent* scene = GameEntry::Scene()) {
    scene->LoadSceneAsync(1);
  } else {
    eng::Log::Error("start screen: no scene loader (the entry object has no \"SceneMgr\"); staying");
  }
}

}  // namespace Vornak
