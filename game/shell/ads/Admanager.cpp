/*
 * Routes banner, native, video and more-games requests to the SDK component of the channel in
 * PlatformMessage::mChannel. The channel is read anew on each request, and the component is
 * fetched from GameEntry at that moment, so nothing is cached here. Banners and natives share
 * ShowOnChannel and send an event number; videos instead hand over a handler through which the
 * reward comes back later.
 */
#include "game/shell/ads/Admanager.h"

#include <string_view>

#include "engine/core/log.h"
#include "game/shell/GameEntry.h"
#include "game/shell/PlatformMessage.h"
#include "game/shell/SDKComponents.h"

namespace Vornak::ADParam {

namespace {

// The current channel's component, or nullptr after an error log naming what
// was wanted when GameEntry has none registered.
template <class C>
C* Channel(C* component, std::string_view name, std::string_view what) {
  // Passes the pointer through, so callers can log and test it in one condition.
  if (!component) eng::Log::Error("Admanager: GameEntry has no {} component; {} not shown", name, what);
  return component;
}

}  // namespace

void Admanager::DescribeFields(eng::Fields<Admanager>& f) {
  f.Add("top", &Admanager::top).Add("moreBtn", &Admanager::moreBtn);
}

void Admanager::OnFirstFrame() {
  // An unset button is simply skipped.
  if (eng::Object* btn = moreBtn.Get()) {
    btn->SetActive(false);
    if (PlatformMessage::mChannel == PlatformMessage::PLATFORM_OPPO) btn->SetActive(true);
  }
}

// The caller supplies one event number per channel and just the current channel's number is used.
void Admanager::ShowOnChannel(std::string_view what, int oppo, int vivo, int huawei, int xiaomi) {
  switch (PlatformMessage::mChannel) {
    case PlatformMessage::PLATFORM_OPPO:
      // Tested before the component is fetched, so a set `top` also means no log about a missing
      // component.
      if (top) return;
      if (auto* c = Channel(GameEntry::OPPOSDK(), "OPPOSDK", what)) c->OPPOCommon(oppo);
      return;
    case PlatformMessage::PLATFORM_VIVO:
      if (auto* c = Channel(GameEntry::VIVOSDK(), "VIVOSDK", what)) c->VIVOCommon(vivo);
      return;
    case PlatformMessage::PLATFORM_HUAWEI:
      if (auto* c = Channel(GameEntry::HUAWEISDK(), "HUAWEISDK", what)) c->HUAWEICommon(huawei);
      return;
    case PlatformMessage::PLATFORM_XiaoMi:
      if (auto* c = Channel(GameEntry::XiaoMiSDK(), "XiaoMiSDK", what)) c->XiaoMiCommon(xiaomi);
      return;
    default:  // Ohayoo, the editor, unknown channels: no adverts
      return;
  }
}

void Admanager::showBannerAD() {
  eng::Log::Info("KIVO_ANDROID banner");
  ShowOnChannel("banner", OPPOSDKComponent::EVENT_ADBANNER, VIVOSDKComponent::EVENT_ADBANNER,
                HUAWEISDKComponent::EVENT_ADBANNER, XiaoMiSDKComponent::EVENT_ADBANNER);
}

void Admanager::showNativeAD() {
  eng::Log::Info("KIVO_ANDROID 原生");
  // The second channel takes a different event here, EVENT_ADMODELVIEW, where the others take
  // EVENT_ADINSERT.
  ShowOnChannel("native", OPPOSDKComponent::EVENT_ADINSERT, VIVOSDKComponent::EVENT_ADMODELVIEW,
                HUAWEISDKComponent::EVENT_ADINSERT, XiaoMiSDKComponent::EVENT_ADINSERT);
}

void Admanager::WatchVideo(std::function<void()> action) {
  eng::Log::Info("观看视频");
  // The pending action lives in the handler until the channel calls it.
  ResultHandler handler = [action = std::move(action)](int code) {
    // The handler owns the action and does not capture `this`, so it can still pay after this
    // component is gone.
    if (code == 1) videoReward(action);
  };
  // At most one case moves the handler away. If no component takes it, the handler and its action
  // are destroyed on return without running.
  switch (PlatformMessage::mChannel) {
    case PlatformMessage::PLATFORM_OPPO:
      if (auto* c = Channel(GameEntry::OPPOSDK(), "OPPOSDK", "video"))
        c->OPPOADVideoPlay(std::nullopt, std::move(handler));
      return;
    case PlatformMessage::PLATFORM_VIVO:
      if (auto* c = Channel(GameEntry::VIVOSDK(), "VIVOSDK", "video"))
        c->VIVOADVideoPlay(std::nullopt, std::move(handler));
      return;
    case PlatformMessage::PLATFORM_HUAWEI:
      if (auto* c = Channel(GameEntry::HUAWEISDK(), "HUAWEISDK", "video")) {
        c->HUAWEIADVideoPlay(std::nullopt, std::move(handler));
      }
      return;
    case PlatformMessage::PLATFORM_XiaoMi:
      if (auto* c = Channel(GameEntry::XiaoMiSDK(), "XiaoMiSDK", "video")) {
        c->XiaoMiADVideoPlay(std::nullopt, std::move(handler));
      }
      return;
    default:  // Ohayoo, the editor, unknown channels: no video, no grant
      return;
  }
}

void Admanager::videoReward(const std::function<void()>& action) {
  eng::Log::Info("激励视频");
  // Calling an empty std::function would throw.
  if (action) action();
}

void Admanager::moregame() {
  // Checked first, so other channels return without an error log.
  if (PlatformMessage::mChannel != PlatformMessage::PLATFORM_OPPO) return;
  if (auto* c = Channel(GameEntry::OPPOSDK(), "OPPOSDK", "more-games page"))
    c->OPPOCommon(OPPOSDKComponent::EVENT_MORE);
}

}  // namespace Vornak::ADParam
