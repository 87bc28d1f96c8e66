#pragma once
// The host message bridge.
//
// CommonSDKComponent, on the child "CommonSDK" of the entry object, sends
// numbered requests to the host and fetches the platform-info document. At
// creation (Init) it creates the receiver object "KivoGameObject4Platform"
// (kept across scene loads, for the rest of the run) carrying a
// CommonSDKHelper, and takes hold of the host; without a host, requests are
// dropped silently and GetPlatformInfo returns "".
//
// CommonSDKHelper receives the host's replies through its named operation
// "OnMessageFromPlatform2Kivo" (the engine hands them over on the main thread),
// queues them and, once per frame, dispatches every queued reply, oldest
// first, by its "iMsgId": 100..199 OPPO, 200..299 VIVO, 300..399 Huawei,
// 400..499 Ohayoo, 500..599 XiaoMi, with event = id mod 100; other ids are
// dropped without a log. Bad replies (not JSON, too large, no integer
// "iMsgId") are logged and dropped; the queue goes on.
#include <cstdint>
#include <deque>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/core/object.h"

class CommonSDKHelper;

namespace eng {
class Host;
}

class CommonSDKComponent : public eng::Component {
 public:
  static constexpr const char* kReceiverName = "KivoGameObject4Platform";
  static constexpr const char* kReceiveOperation = "OnMessageFromPlatform2Kivo";

  eng::Ref<eng::Object> m_PlatformObject;       // the receiver object, once Init has run
  eng::Host* m_GameHelperJavaClass = nullptr;   // the host, or nullptr when there is none
  eng::Ref<CommonSDKHelper> m_CommonSDKHelper;  // on the receiver object

  // Creation step: receiver object and host handle.
  void Init();
  // One request to the host; std::nullopt goes as null. Logged
  // "SendKivoMessageToPlatform in kivo:<id>"; dropped without a log when there
  // is no host. While the consent gate is closed the host interface lets only
  // the privacy-policy request (-2) through (eng::SendToHost).
  void SendKivoMessageToPlatform(int iMsgId, const std::optional<std::string>& strJson);
  // The host's platform-info document, or "" (after logging "不存在安卓对象") without a host.
  std::string GetPlatformInfo();

  void OnCreate() override { Init(); }
};

class CommonSDKHelper : public eng::Component {
 public:
  // Longest reply text accepted, in bytes.
  static constexpr std::size_t kMaxReplyBytes = 64 * 1024;
  // Deepest nesting of arrays and objects accepted in a reply.
  static constexpr int kMaxReplyDepth = 16;

  std::deque<nlohmann::json> msgQueue;

  // The receive entry: parses and queues; no handler runs inside this call.
  void OnMessageFromPlatform2Kivo(const std::string& strJson);
  // Drains the queue (see the header comment).
  void OnFrame() override;
};
