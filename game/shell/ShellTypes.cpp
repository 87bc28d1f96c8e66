/*
 * Makes the shell's components and some of their methods known to the engine under text names. A
 * component gets one name; a method gets a name of its own, tied to its component type.
 */
#include "game/shell/ShellTypes.h"

#include "engine/core/fields.h"
#include "engine/core/message.h"
#include "game/shell/CommonSDKComponent.h"
#include "game/shell/GameEntry.h"
#include "game/shell/GameMainSet.h"
#include "game/shell/InputFieldKeyboard.h"
#include "game/shell/SDKComponents.h"
#include "game/shell/SceneComponent.h"
#include "game/shell/StartAll.h"
#include "game/shell/UIComponent.h"

// The strings are separate from the C++ names, so renaming a class or method here does not change
// the registered name. The shared ChannelSDKComponent is left out because it is abstract and
// cannot be created.
void RegisterShellTypes() {
  using namespace Vornak;
  eng::RegisterComponent<GameEntry>("GameEntry");
  eng::RegisterComponent<SceneComponent>("SceneComponent");
  eng::RegisterComponent<UIComponent>("UIComponent");
  eng::RegisterComponent<CommonSDKComponent>("CommonSDKComponent");
  eng::RegisterComponent<CommonSDKHelper>("CommonSDKHelper");
  // Takes the operation name from the bridge's constant, so both use the same text.
  eng::RegisterOperation<CommonSDKHelper>(CommonSDKComponent::kReceiveOperation,
                                          &CommonSDKHelper::OnMessageFromPlatform2Kivo);
  eng::RegisterComponent<OPPOSDKComponent>("OPPOSDKComponent");
  eng::RegisterComponent<VIVOSDKComponent>("VIVOSDKComponent");
  eng::RegisterComponent<HUAWEISDKComponent>("HUAWEISDKComponent");
  eng::RegisterComponent<OhayooSDKComponent>("OhayooSDKComponent");
  eng::RegisterComponent<XiaoMiSDKComponent>("XiaoMiSDKComponent");
  // Lives in the nested ADParam namespace but is registered under the plain name.
  eng::RegisterComponent<ADParam::StartAll>("StartAll");
  eng::RegisterOperation<ADParam::StartAll>("YSAgain", &ADParam::StartAll::YSAgain);
  eng::RegisterOperation<ADParam::StartAll>("ExitGame", &ADParam::StartAll::ExitGame);
  eng::RegisterComponent<GameMainSet>("GameMainSet");
  eng::RegisterOperation<GameMainSet>("OnClickBtnReturn", &GameMainSet::OnClickBtnReturn);
  eng::RegisterComponent<MoreBtn>("MoreBtn");
  eng::RegisterComponent<PrivacyBtn>("PrivacyBtn");
  eng::RegisterComponent<SettingsPanelLink>("SettingsPanelLink");
  eng::RegisterOperation<SettingsPanelLink>("OpenSettingsPanel", &SettingsPanelLink::OpenSettingsPanel);
  eng::RegisterOperation<SettingsPanelLink>("CloseSettingsPanel", &SettingsPanelLink::CloseSettingsPanel);
  eng::RegisterComponent<InputFieldKeyboard>("InputFieldKeyboard");
}
