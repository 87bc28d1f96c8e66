/*
 * Runs the start screen: it shows the age and company notice, asks for privacy consent when none
 * is stored, and then loads the scene with build index 1. OnCreate must fill the texts and the age
 * before OnFirstFrame puts them on the panel and wires the buttons. From there a timer or a button
 * leads to YSshow or finish. The consent lives in LocalPrefs under StorageKey, and storing it also
 * opens the engine's consent gate.
 */
#include "game/shell/StartAll.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/platform/consent_gate.h"
#include "engine/platform/host.h"
#include "game/framework/LocalPrefs.h"
#include "game/shell/CommonSDKComponent.h"
#include "game/shell/GameEntry.h"
#include "game/shell/ShellText.h"
#include "game/shell/ads/AdParam.h"
#include "game/ui/PromptManager.h"

namespace Vornak::ADParam {

namespace {
// These helpers accept null and pass it on, so lookups can be chained and a missing panel part
// only leaves its own text or button out.
eng::Object* Child(const eng::Ref<eng::Object>& parent, const char* name) {
  return parent ? parent->FindChild(name) : nullptr;
}
eng::Button* ButtonOf(eng::Object* obj) { return obj ? obj->GetComponent<eng::Button>() : nullptr; }
void SetLabel(eng::Object* obj, const std::string& text) {
  if (auto* label = obj ? obj->GetComponent<eng::Label>() : nullptr) label->SetText(text);
}
void ExitApplication() {
  eng::Log::Info("退出");
  eng::ExitQuickGame();
}
}  // namespace

void StartAll::DescribeFields(eng::Fields<StartAll>& f) {
  f.Add("InAdvise", &StartAll::InAdvise)
      .Add("StartAllPanel", &StartAll::StartAllPanel)
      .Add("YSCompany", &StartAll::YSCompany)
      .Add("company", &StartAll::company)
      .Add("accession", &StartAll::accession)
      .Add("age", &StartAll::age)
      .Add("StorageKey", &StartAll::StorageKey);
}

// Data already set on the component is kept; otherwise it is loaded. Values from entry 0 overwrite
// the fields, while a missing asset or entry leaves them as they were.
void StartAll::OnCreate() {
  if (!startAllData) startAllData = AdParamScriptObject::Load();
  if (!startAllData) {
    eng::Log::Error("广告参数SO没找到");
    return;
  }
  const AdParam* entry = startAllData->GetAdParam(0);
  if (!entry) return;
  YSCompany = entry->startAllData.YSCompany;
  company = entry->startAllData.company;
  accession = entry->startAllData.accession;
  age = entry->startAllData.age;
}

void StartAll::OnFirstFrame() {
  if (!StartAllPanel) return;
  advise = Child(StartAllPanel, "advise");
  YS = Child(StartAllPanel, "YS");
  ysok = ButtonOf(Child(YS, "ysok"));
  ysno = ButtonOf(Child(YS, "ysno"));
  ysknow = ButtonOf(Child(YS, "ysknow"));
  ageP = Child(advise, "age");
  eng::Object* badge16 = Child(ageP, "16");
  eng::Object* badge12 = Child(ageP, "12");
  eng::Object* badge8 = Child(ageP, "8");
  for (eng::Object* b : {badge8, badge12, badge16}) {
    if (b) b->SetActive(false);
  }
  // Only an exact match shows a badge: 12 shows "12", while 10 shows none, as all three were
  // hidden just before.
  eng::Object* shown = age == 16 ? badge16 : age == 12 ? badge12 : age == 8 ? badge8 : nullptr;
  if (shown) shown->SetActive(true);

  if (ysok) {
    // Accepting moves on to the next scene, whereas ysknow below stores the same consent but only
    // closes the panel, so the player stays in the current scene.
    ysok->onClick.AddListener([this] {
      StoreConsent();
      finish();
    });
  }
  if (ysno) ysno->onClick.AddListener([] {});
  if (ysknow) {
    ysknow->onClick.AddListener([this] {
      StoreConsent();
      if (StartAllPanel) StartAllPanel->SetActive(false);
    });
  }
  // The privacy text: the label "Text", child 0 of child 0 of "Scroll View".
  eng::Object* scroll = Child(YS, "Scroll View");
  eng::Object* viewport = scroll && !scroll->Children().empty() ? scroll->Children()[0] : nullptr;
  eng::Object* text = viewport && !viewport->Children().empty() ? viewport->Children()[0] : nullptr;
  if (auto* label = text ? text->GetComponent<eng::Label>() : nullptr) {
    label->SetText(Vornak::ReplaceAll(label->Text(), "COMPANY", YSCompany));
  }
  SetLabel(Child(advise, "accession"), accession);
  SetLabel(Child(advise, "company"), company);

  // Comes after the wiring, so a panel that starts hidden still has its texts and working buttons
  // when it is opened later.
  if (!InAdvise) {
    StartAllPanel->SetActive(false);
    return;
  }
  if (advise) advise->SetActive(true);
  if (YS) YS->SetActive(false);
  // A key never written reads as 0 and counts as no consent. The preferences are cleared now,
  // before the player can accept, so the 1 written by StoreConsent is not wiped with them.
  if (LocalPrefs::GetInt(StorageKey, 0) <= 0) {
    LocalPrefs::DeleteAll();
    CallLater([this] { YSshow(); }, 3.0f);
  } else {
    // StoreConsent does not run on this path, so the gate has to be opened here for a player who
    // agreed in an earlier run.
    eng::ConsentGate::Open();
    CallLater([this] { finish(); }, 3.0f);
  }
}

// The stored 1 makes the check in OnFirstFrame skip the privacy page at the next start.
void StartAll::StoreConsent() {
  LocalPrefs::SetInt(StorageKey, 1);
  eng::ConsentGate::Open();
}

void StartAll::YSshow() {
  if (StartAllPanel) StartAllPanel->SetActive(true);
  if (advise) advise->SetActive(false);
  if (YS) YS->SetActive(true);
}

// The shared way out of the start screen, used by the accept button, the timer and the login
// prompt.
void StartAll::finish() {
  if (StartAllPanel) StartAllPanel->SetActive(false);
  eng::Log::Info("页面跳转2");
  GetEngine().Scenes().LoadAsync(1);
}

// Sends -2 straight through the bridge, without a channel base, so the id is the same on all
// channels.
void StartAll::YSAgain() {
  if (CommonSDKComponent* bridge = Vornak::GameEntry::CommonSDK()) bridge->SendKivoMessageToPlatform(-2, std::nullopt);
}

// On success the next scene is loaded only when InAdvise is set; elsewhere just the panel closes.
// On failure a prompt opens, and `canPlay` decides its text and whether confirming calls finish or
// quits.
void StartAll::HWLogin(bool loginSuccess, bool canPlay) {
  if (loginSuccess) {
    eng::Log::Info("华为登陆成功，页面跳转");
    if (StartAllPanel) StartAllPanel->SetActive(false);
    if (InAdvise) {
      eng::Log::Info("页面跳转");
      GetEngine().Scenes().LoadAsync(1);
    }
    return;
  }
  eng::Log::Info("华为渠道开始登录");
  const char* text = canPlay ? "需登录才可以进入游戏！" : "账号未实名认证，暂无法进入游戏";
  // The prompt may outlive this component, so the handler keeps a Ref and checks it before calling
  // finish. Quitting does not need the component.
  eng::Ref<StartAll> self(this);
  auto confirm = [self, canPlay] {
    if (!canPlay) return ExitApplication();
    if (StartAll* s = self.Get()) s->finish();
  };
  PromptManager::SetPrompt(
      "提示", text, true, {}, confirm, [] { ExitApplication(); }, false);
}

void StartAll::ExitGame() {
  PromptManager::SetPrompt(
      "提示", "账号已注销！", true, [] {}, {}, {}, true);
}

}  // namespace Vornak::ADParam
