/*
 * Carries numbered requests to the host and brings its JSON replies back to the channel
 * components. Outgoing calls go through only while the host pointer taken in Init is still the
 * current one. Replies take two steps: the receive operation parses and queues them, and the
 * per-frame drain later picks a component by id range and hands it the event number with the whole
 * document.
 */
#include "game/shell/CommonSDKComponent.h"

#include "engine/core/engine.h"
#include "engine/core/json_input.h"
#include "engine/core/log.h"
#include "engine/platform/host.h"
#include "game/shell/GameEntry.h"
#include "game/shell/SDKComponents.h"

void CommonSDKComponent::Init() {
  // A repeated Init keeps the receiver it already holds and only takes the host again.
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
  m_GameHelperJavaClass = eng::CurrentHost();
  eng::Log::Info("Platform Init com.quorb.minigame.MessageMaster");
}

namespace {
// The host taken at creation, while it is still the installed one.
eng::Host* Live(eng::Host* host) { return host && host == eng::CurrentHost() ? host : nullptr; }
}  // namespace

void CommonSDKComponent::SendKivoMessageToPlatform(int iMsgId, const std::optional<std::string>& strJson) {
  // The stored pointer is compared with the current host and not dereferenced, so a host that has
  // been replaced counts as no host.
  if (!Live(m_GameHelperJavaClass)) return;
  eng::Log::Info("SendKivoMessageToPlatform in kivo:{}", iMsgId);
  eng::SendToHost(iMsgId, strJson);
}

std::string CommonSDKComponent::GetPlatformInfo() {
  if (eng::Host* host = Live(m_GameHelperJavaClass)) return host->getInfo();
  eng::Log::Warning("不存在安卓对象");
  return "";
}

void CommonSDKHelper::OnMessageFromPlatform2Kivo(const std::string& strJson) {
  nlohmann::json doc;
  std::string error;
  if (!eng::ParseJson(strJson, "host reply", doc, error, {kMaxReplyBytes, kMaxReplyDepth})) {
    eng::Log::Error("{}; dropped", error);
    return;
  }
  msgQueue.push_back(std::move(doc));
}

void CommonSDKHelper::OnFrame() {
  using Vornak::GameEntry;
  while (!msgQueue.empty()) {
    // Taken off the queue before dispatch, so a reply queued by a handler cannot disturb this one;
    // the loop then handles the new reply in the same frame.
    nlohmann::json entry = std::move(msgQueue.front());
    msgQueue.pop_front();
    eng::JsonReader reader("host reply");
    std::int32_t id = 0;
    if (!reader.ReadMember(entry, "iMsgId", id, eng::JsonNeed::Required)) {
      eng::Log::Error("{}; dropped", reader.Error());
      continue;
    }
    // Id 312 gives event 12 for the Huawei component; id 200 gives event 0 for VIVO.
    const int event = id % 100;
    Vornak::ChannelSDKComponent* target = nullptr;
    if (id >= 100 && id <= 199)
      target = GameEntry::OPPOSDK();
    else if (id >= 200 && id <= 299)
      target = GameEntry::VIVOSDK();
    else if (id >= 300 && id <= 399)
      target = GameEntry::HUAWEISDK();
    else if (id >= 400 && id <= 499)
      target = GameEntry::OhayooSDK();
    else if (id >= 500 && id <= 599)
      target = GameEntry::XiaoMiSDK();
    else
      continue;  // no channel's id: dropped without a log
    if (!target) {
      eng::Log::Error("shell: reply {} has no channel component (no entry object); dropped", id);
      continue;
    }
    target->HandlerCallBack(event, entry);
  }
}
