#pragma once
// The shell on a test engine: a settings store of its own, a closed consent
// gate, the project's host message table, a desktop host (manual replies by
// default) and an entry object built in code as the entry scene has it.
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/message.h"
#include "engine/platform/consent_gate.h"
#include "engine/platform/data_dir.h"
#include "engine/platform/desktop_host.h"
#include "engine/platform/endpoints.h"
#include "engine/platform/host.h"
#include "engine/platform/host_messages.h"
#include "engine/platform/settings_store.h"
#include "game/shell/CommonSDKComponent.h"
#include "game/shell/GameEntry.h"
#include "game/shell/PlatformMessage.h"
#include "game/shell/SDKComponents.h"
#include "game/shell/SceneComponent.h"
#include "game/shell/UIComponent.h"
#include "game/shell/ads/ADSDK.h"
#include "tests/support/game_fixture.h"

// A fresh settings store in a temporary data directory, for the test's life.
class TempSettings {
 public:
  TempSettings() {
    std::string pattern = (std::filesystem::temp_directory_path() / "shell_test.XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    eng::SetDataDir(dir_);
    previous_ = eng::SettingsStore::SetDefault(nullptr);
  }
  ~TempSettings() {
    eng::SettingsStore::SetDefault(std::move(previous_));
    eng::SetDataDir("");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // As after the game exits and starts again.
  static void Restart() { eng::SettingsStore::SetDefault(nullptr); }

 private:
  std::string dir_;
  std::unique_ptr<eng::SettingsStore> previous_;
};

// Process-wide platform state back to a fresh start.
inline void ResetPlatform() {
  Vornak::PlatformMessage::Reset();
  eng::ConsentGate::Close();
  eng::ResetQuitRequest();
  Vornak::ADParam::ADSDK::ResetStatics();
  eng::Endpoints::Reset();
  // Never the publisher's server: a closed local port unless a test serves one.
  eng::Endpoints::Override("switch_file=http://127.0.0.1:9/KivoAD/pvqhdrsx.txt");
  if (auto table = eng::HostMessageTable::Load(BRAWLER_SOURCE_DIR "/assets/platform/host_messages.json")) {
    eng::HostMessageTable::SetDefault(*table);
  }
}

class ShellFixture : public GameFixture {
 protected:
  ShellFixture() {
    ResetPlatform();
    host_config.auto_reply = false;
  }
  void SetUp() override {
    if (with_host) {
      auto h = std::make_unique<eng::DesktopHost>(host_config);
      host = h.get();
      eng::InstallHost(engine, std::move(h));
    }
    BuildEntry();
    Frames(1);  // the entry's first frame: platform info, switch file, start screen
  }

  void BuildEntry() {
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
  }

  // Hands `text` to the receiver object as the host does.
  void Reply(const std::string& text) {
    eng::Object* receiver = engine.Find(CommonSDKComponent::kReceiverName);
    ASSERT_NE(receiver, nullptr);
    EXPECT_EQ(eng::SendMessage(*receiver, CommonSDKComponent::kReceiveOperation, text), 1);
  }

  // The ids the host received, oldest first.
  std::vector<int> Sent() const {
    std::vector<int> ids;
    if (host) {
      for (const auto& r : host->Requests()) ids.push_back(r.msg_id);
    }
    return ids;
  }

  TempSettings settings;
  bool with_host = true;
  eng::DesktopHostConfig host_config;
  eng::DesktopHost* host = nullptr;
  eng::Object* entry = nullptr;
};
