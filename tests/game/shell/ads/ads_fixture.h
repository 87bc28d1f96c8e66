#pragma once
// An entry object with the bridge and the five channel components, registered
// in GameEntry (whose own first frame is switched off: no host, no start
// screen), and the channel of the run.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/message.h"
#include "game/shell/CommonSDKComponent.h"
#include "game/shell/GameEntry.h"
#include "game/shell/PlatformMessage.h"
#include "game/shell/SDKComponents.h"
#include "tests/support/game_fixture.h"

class AdsFixture : public GameFixture {
 protected:
  AdsFixture() {
    Vornak::PlatformMessage::Reset();
    engine.BeginBatch();
    eng::Object* entry = engine.CreateObject("GameEntry");
    entry->AddComponent<Vornak::GameEntry>();
    engine.CreateObject("CommonSDK", entry)->AddComponent<CommonSDKComponent>();
    engine.CreateObject("OPPOSDK", entry)->AddComponent<Vornak::OPPOSDKComponent>();
    engine.CreateObject("VIVOSDK", entry)->AddComponent<Vornak::VIVOSDKComponent>();
    engine.CreateObject("HUAWEISDK", entry)->AddComponent<Vornak::HUAWEISDKComponent>();
    engine.CreateObject("OhayooSDK", entry)->AddComponent<Vornak::OhayooSDKComponent>();
    engine.CreateObject("XiaoMiSDK", entry)->AddComponent<Vornak::XiaoMiSDKComponent>();
    engine.EndBatch();
    entry->GetComponent<Vornak::GameEntry>()->SetEnabled(false);
  }
  ~AdsFixture() override { Vornak::PlatformMessage::Reset(); }

  void SetChannel(int channel) { Vornak::PlatformMessage::mChannel = channel; }

  // A host reply through the bridge, handled in the next frame.
  void HostReply(int msg_id, int code) {
    eng::Object* receiver = engine.Find(CommonSDKComponent::kReceiverName);
    ASSERT_NE(receiver, nullptr);
    eng::SendMessage(*receiver, CommonSDKComponent::kReceiveOperation,
                     "{\"iMsgId\":" + std::to_string(msg_id) + ",\"iPararm1\":" + std::to_string(code) + "}");
    Frames(1);
  }

  // Info lines of the log, in order.
  static std::vector<std::string> Infos(const eng::LogCapture& logs) {
    std::vector<std::string> out;
    for (const auto& l : logs.Lines())
      if (l.level == eng::LogLevel::Info) out.push_back(l.text);
    return out;
  }
};
