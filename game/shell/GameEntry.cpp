#include "game/shell/GameEntry.h"

#include "engine/core/log.h"
#include "game/shell/CommonSDKComponent.h"
#include "game/shell/PlatformMessage.h"
#include "game/shell/SDKComponents.h"
#include "game/shell/SceneComponent.h"
#include "game/shell/UIComponent.h"
#include "game/shell/detail/ShellJson.h"

namespace Vornak {

namespace {
template <class T>
eng::Ref<T> FromChild(const eng::Object& entry, const char* child) {
  eng::Object* obj = nullptr;
  for (eng::Object* c : entry.Children()) {
    if (c->Name() == child) {
      obj = c;
      break;
    }
  }
  T* comp = obj ? obj->GetComponent<T>() : nullptr;
  if (!comp) eng::Log::Error("GameEntry: child \"{}\" with its component is missing", child);
  return comp;
}
}  // namespace

void GameEntry::InitCustomComponents() {
  const eng::Object& entry = *Owner();
  ui_ = FromChild<UIComponent>(entry, "Canvas");
  commonSdk_ = FromChild<CommonSDKComponent>(entry, "CommonSDK");
  vivoSdk_ = FromChild<VIVOSDKComponent>(entry, "VIVOSDK");
  oppoSdk_ = FromChild<OPPOSDKComponent>(entry, "OPPOSDK");
  huaweiSdk_ = FromChild<HUAWEISDKComponent>(entry, "HUAWEISDK");
  ohayooSdk_ = FromChild<OhayooSDKComponent>(entry, "OhayooSDK");
  xiaomiSdk_ = FromChild<XiaoMiSDKComponent>(entry, "XiaoMiSDK");
  scene_ = FromChild<SceneComponent>(entry, "SceneMgr");
}

void GameEntry::OnCreate() { InitCustomComponents(); }

void GameEntry::OnFirstFrame() {
  GetPlatformInfoSave();
  StartRoutine(GetRequest());
  if (UIComponent* ui = UI()) ui->OnShow();
}

void GameEntry::GetPlatformInfoSave() {
  CommonSDKComponent* bridge = CommonSDK();
  const std::string text = bridge ? bridge->GetPlatformInfo() : std::string();
  const std::optional<nlohmann::json> doc = detail::ParseJson(text);
  if (!doc || !doc->is_object()) {
    eng::Log::Error("GameEntry: the platform info is no JSON object; the channel configuration keeps its defaults");
    return;
  }
  // In this order; the first missing or mistyped key ends the reading.
  if (auto v = detail::ReadString(*doc, "mServertype")) PlatformMessage::mServertype = *v;
  else return eng::Log::Error("GameEntry: platform info lacks the string \"mServertype\"");
  if (auto v = detail::ReadInt32(*doc, "mChannel")) PlatformMessage::mChannel = *v;
  else return eng::Log::Error("GameEntry: platform info lacks the integer \"mChannel\"");
  if (auto v = detail::ReadString(*doc, "mCompany")) PlatformMessage::mCompany = *v;
  else return eng::Log::Error("GameEntry: platform info lacks the string \"mCompany\"");
  if (auto v = detail::ReadString(*doc, "mQQ")) PlatformMessage::mQQ = *v;
  else return eng::Log::Error("GameEntry: platform info lacks the string \"mQQ\"");
}

eng::Routine GameEntry::GetRequest() {
  // The switch-file request lands with the platform layer's HTTP client.
  co_return;
}

}  // namespace Vornak
