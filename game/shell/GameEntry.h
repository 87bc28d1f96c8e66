#pragma once
// GameEntry: the entry object of the entry scene and the shell's registry.
//
// At creation it looks up the shell's components on its eight direct children
// by exact name ("Canvas", "CommonSDK", "VIVOSDK", "OPPOSDK", "HUAWEISDK",
// "OhayooSDK", "XiaoMiSDK", "SceneMgr") and publishes them through the static
// getters below, usable from anywhere once the entry object has been created
// (a getter reads nullptr before that, for a missing child, and once its
// object is destroyed). At its first frame, after every object of the scene has
// been created, it reads the platform-info document into PlatformMessage,
// starts the remote switch-file request and shows the start screen.
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/platform/http.h"

class CommonSDKComponent;

namespace Vornak {

class VIVOSDKComponent;
class HUAWEISDKComponent;
class OPPOSDKComponent;
class OhayooSDKComponent;
class XiaoMiSDKComponent;
class UIComponent;
class SceneComponent;

class GameEntry : public eng::Component {
 public:
  static CommonSDKComponent* CommonSDK() { return commonSdk_.Get(); }
  static VIVOSDKComponent* VIVOSDK() { return vivoSdk_.Get(); }
  static HUAWEISDKComponent* HUAWEISDK() { return huaweiSdk_.Get(); }
  static OPPOSDKComponent* OPPOSDK() { return oppoSdk_.Get(); }
  static OhayooSDKComponent* OhayooSDK() { return ohayooSdk_.Get(); }
  static XiaoMiSDKComponent* XiaoMiSDK() { return xiaomiSdk_.Get(); }
  static UIComponent* UI() { return ui_.Get(); }
  static SceneComponent* Scene() { return scene_.Get(); }

  // The creation step: fills the registry from the children (a missing child
  // or component is an error log; its getter stays empty).
  void InitCustomComponents();
  // Reads the host's platform-info document into PlatformMessage. A document
  // that is empty, not JSON or lacks a key keeps the values read so far and
  // logs an error; the start screen still follows.
  void GetPlatformInfoSave();
  // The routine that fetches the remote switch file (PlatformMessage::url())
  // into PlatformMessage::mNetSwitch: the boolean under "oppo" (OPPO), "vivo"
  // (VIVO) or "hw" (every other channel). It waits at the consent gate; a
  // network failure logs "Error While Sending: <why>", a body that is not JSON
  // or lacks the boolean logs an error; both leave mNetSwitch as it was.
  eng::Routine GetRequest();
  // Time-outs and body cap of that request.
  static eng::HttpLimits SwitchFileLimits();

  // Limits of the platform-info document (outside input).
  static constexpr std::size_t kMaxPlatformInfoBytes = 64 * 1024;
  static constexpr int kMaxPlatformInfoDepth = 8;

  void OnCreate() override;
  void OnFirstFrame() override;

 private:
  static inline eng::Ref<CommonSDKComponent> commonSdk_;
  static inline eng::Ref<VIVOSDKComponent> vivoSdk_;
  static inline eng::Ref<HUAWEISDKComponent> huaweiSdk_;
  static inline eng::Ref<OPPOSDKComponent> oppoSdk_;
  static inline eng::Ref<OhayooSDKComponent> ohayooSdk_;
  static inline eng::Ref<XiaoMiSDKComponent> xiaomiSdk_;
  static inline eng::Ref<UIComponent> ui_;
  static inline eng::Ref<SceneComponent> scene_;
};

}  // namespace Vornak
