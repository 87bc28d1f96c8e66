#pragma once
// An entry object built in code with the bridge and the five channel
// components, as the entry scene has them.
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/message.h"
#include "game/shell/CommonSDKComponent.h"
#include "game/shell/GameEntry.h"
#include "game/shell/PlatformMessage.h"
#include "game/shell/SDKComponents.h"
#include "game/shell/SceneComponent.h"
#include "game/shell/UIComponent.h"
#include "tests/support/game_fixture.h"

class ShellFixture : public GameFixture {
 protected:
  ShellFixture() {
    Vornak::PlatformMessage::Reset();
    engine.BeginBatch();
    entry = engine.CreateObject("GameEntry");
    auto child = [&](const char* name) { return engine.CreateObject(name, entry); };
    child("CommonSDK")->AddComponent<CommonSDKComponent>();
    child("VIVOSDK")->AddComponent<Vornak::VIVOSDKComponent>();
    child("OPPOSDK")->AddComponent<Vornak::OPPOSDKComponent>();
    child("HUAWEISDK")->AddComponent<Vornak::HUAWEISDKComponent>();
    child("OhayooSDK")->AddComponent<Vornak::OhayooSDKComponent>();
    child("XiaoMiSDK")->AddComponent<Vornak::XiaoMiSDKComponent>();
    child("SceneMgr")->AddComponent<Vornak::SceneComponent>();
    child("Canvas")->AddComponent<Vornak::UIComponent>();
    entry->AddComponent<Vornak::GameEntry>();
    engine.EndBatch();
    Frames(1);  // the entry's first frame: platform info, start screen
  }

  // Hands `text` to the receiver object as the host does.
  void Reply(const std::string& text) {
    eng::Object* receiver = engine.Find(CommonSDKComponent::kReceiverName);
    ASSERT_NE(receiver, nullptr);
    EXPECT_EQ(eng::SendMessage(*receiver, CommonSDKComponent::kReceiveOperation, text), 1);
  }

  eng::Object* entry = nullptr;
};
