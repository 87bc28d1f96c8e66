#include "game/shell/CommonSDKComponent.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/shell/GameEntry.h"
#include "game/shell/SDKComponents.h"
#include "game/shell/detail/ShellJson.h"

void CommonSDKComponent::Init() {
  if (!m_PlatformObject) {
    eng::Engine& engine = GetEngine();
    // One receiver for the run: a second entry scene reuses the first's.
    eng::Object* receiver = engine.Find(kReceiverName);
    if (!receiver || !receiver->GetComponent<CommonSDKHelper>()) {
      receiver = engine.CreateObject(kReceiverName);
      receiver->KeepAcrossLoads();
      receiver->AddComponent<CommonSDKHelper>();
    }
    m_PlatformObject = receiver;
    m_CommonSDKHelper = receiver->GetComponent<CommonSDKHelper>();
  }
  m_GameHelperJavaClass = nullptr;  // the host interop lands with the platform layer
  eng::Log::Info("Platform Init com.quorb.minigame.MessageMaster");
}

void CommonSDKComponent::SendKivoMessageToPlatform(int iMsgId, const std::optional<std::string>& strJson) {
  (void)strJson;
  if (!m_GameHelperJavaClass) return;
  eng::Log::Info("SendKivoMessageToPlatform in kivo:{}", iMsgId);
}

std::string CommonSDKComponent::GetPlatformInfo() {
  eng::Log::Warning("不存在安卓对象");
  return "";
}

void CommonSDKHelper::OnMessageFromPlatform2Kivo(const std::string& strJson) {
  if (strJson.size() > kMaxReplyBytes) {
    eng::Log::Error("shell: host reply of {} bytes is over the limit of {}; dropped", strJson.size(), kMaxReplyBytes);
    return;
  }
  std::optional<nlohmann::json> doc = Vornak::detail::ParseJson(strJson);
  if (!doc) {
    eng::Log::Error("shell: host reply is not JSON; dropped");
    return;
  }
  msgQueue.push_back(std::move(*doc));
}

void CommonSDKHelper::OnFrame() {
  using Vornak::GameEntry;
  while (!msgQueue.empty()) {
    nlohmann::json entry = std::move(msgQueue.front());
    msgQueue.pop_front();
    const std::optional<std::int32_t> id = Vornak::detail::ReadInt32(entry, "iMsgId");
    if (!id) {
      eng::Log::Error("shell: host reply has no 32-bit integer \"iMsgId\"; dropped");
      continue;
    }
    const int event = *id % 100;
    Vornak::ChannelSDKComponent* target = nullptr;
    if (*id >= 100 && *id <= 199) target = GameEntry::OPPOSDK();
    else if (*id >= 200 && *id <= 299) target = GameEntry::VIVOSDK();
    else if (*id >= 300 && *id <= 399) target = GameEntry::HUAWEISDK();
    else if (*id >= 400 && *id <= 499) target = GameEntry::OhayooSDK();
    else if (*id >= 500 && *id <= 599) target = GameEntry::XiaoMiSDK();
    else continue;  // no channel's id: dropped without a log
    if (!target) {
      eng::Log::Error("shell: reply {} has no channel component (no entry object); dropped", *id);
      continue;
    }
    target->HandlerCallBack(event, entry);
  }
}
