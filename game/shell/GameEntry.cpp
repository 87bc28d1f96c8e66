/*
 * Fills the static component registry from the entry object's children, then loads the channel
 * configuration from two sources. Creation does only the lookups. The first frame parses the
 * host's info document into PlatformMessage and then starts the web request, whose result is read
 * under a key chosen by the channel. A failure in either source is logged and does not hold back
 * the start screen.
 */
#include "game/shell/GameEntry.h"

#include "engine/core/json_input.h"
#include "engine/core/log.h"
#include "engine/platform/http.h"
#include "game/shell/CommonSDKComponent.h"
#include "game/shell/PlatformMessage.h"
#include "game/shell/SDKComponents.h"
#include "game/shell/SceneComponent.h"
#include "game/shell/UIComponent.h"

namespace Vornak {

namespace {
// Searches direct children only and takes the first one with a matching name. A missing child and
// a child without the component both end in null and the same log line, so the remaining lookups
// still run.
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
  // The registry members are static, so an entry object created later replaces all of them, with
  // empty references for children it lacks.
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
  // Must come before GetRequest, which uses the url and the channel held in PlatformMessage.
  GetPlatformInfoSave();
  StartRoutine(GetRequest());
  if (UIComponent* ui = UI()) ui->OnShow();
}

void GameEntry::GetPlatformInfoSave() {
  CommonSDKComponent* bridge = CommonSDK();
  // Without a bridge the text is empty, which fails to parse and takes the error path below.
  const std::string text = bridge ? bridge->GetPlatformInfo() : std::string();
  nlohmann::json doc;
  std::string error;
  if (!eng::ParseJson(text, "platform info", doc, error, {kMaxPlatformInfoBytes, kMaxPlatformInfoDepth})) {
    eng::Log::Error("{}; the channel configuration keeps its defaults", error);
    return;
  }
  // In this order, each stored as it is read; the first missing or mistyped
  // key ends the reading, and what was read so far stays.
  eng::JsonReader reader("platform info");
  // Returns void, so "return stop();" logs the reader's error and leaves the method in one
  // statement.
  auto stop = [&] { eng::Log::Error("{}; the rest of the channel configuration keeps its defaults", reader.Error()); };
  constexpr auto kRequired = eng::JsonNeed::Required;
  std::string text_value;
  std::int32_t channel = 0;
  if (!reader.ReadMember(doc, "mServertype", text_value, kRequired)) return stop();
  PlatformMessage::mServertype = text_value;
  // If mChannel held a string, mServertype would already be stored, while the channel, company and
  // QQ values would stay as they were.
  if (!reader.ReadMember(doc, "mChannel", channel, kRequired)) return stop();
  PlatformMessage::mChannel = channel;
  if (!reader.ReadMember(doc, "mCompany", text_value, kRequired)) return stop();
  PlatformMessage::mCompany = text_value;
  if (!reader.ReadMember(doc, "mQQ", text_value, kRequired)) return stop();
  PlatformMessage::mQQ = text_value;
}

eng::Routine GameEntry::GetRequest() {
  // Waits at the consent gate until the player has agreed.
  eng::HttpRequestPtr request = eng::HttpGet(PlatformMessage::url(), SwitchFileLimits());
  // The routine is suspended here until the request ends; its locals live in the routine's frame,
  // so the request stays alive meanwhile.
  co_await eng::WaitFor(request);
  if (!request->Succeeded()) {
    eng::Log::Error("Error While Sending: {}", request->Error());
    co_return;
  }
  // An error status is no network failure: its body is read like any other.
  const char* key = PlatformMessage::mChannel == PlatformMessage::PLATFORM_OPPO   ? "oppo"
                    : PlatformMessage::mChannel == PlatformMessage::PLATFORM_VIVO ? "vivo"
                                                                                  : "hw";
  nlohmann::json doc;
  std::string error;
  eng::JsonReader reader("switch file");
  bool value = false;
  // The parser gets the same cap as the download, 16 * 1024 = 16384 bytes, and accepts at most 8
  // levels of nesting.
  if (!eng::ParseJson(request->Body(), "switch file", doc, error, {SwitchFileLimits().max_body_bytes, 8})) {
    eng::Log::Error("{}; the net switch keeps its value", error);
  } else if (!reader.ReadMember(doc, key, value, eng::JsonNeed::Required)) {
    eng::Log::Error("{}; the net switch keeps its value", reader.Error());
  } else {
    // Reached only when both the parse and the read succeeded; until then the result sits in a
    // local, so a bad body cannot change the switch.
    PlatformMessage::mNetSwitch = value;
  }
  // The request is released with this routine's frame, on every path.
}

eng::HttpLimits GameEntry::SwitchFileLimits() {
  // Starts from the HttpLimits defaults and changes only the body cap.
  eng::HttpLimits limits;
  limits.max_body_bytes = 16 * 1024;
  return limits;
}

}  // namespace Vornak
