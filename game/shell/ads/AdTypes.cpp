/*
 * Registers the four ad components under string names and binds the callback methods of BannerAd
 * and NativeAd to theirs. Each component is registered before its operations. The names are
 * separate literals, so renaming a C++ method leaves them unchanged.
 */
#include "game/shell/ads/AdTypes.h"

#include "engine/core/fields.h"
#include "engine/core/message.h"
#include "game/shell/ads/ADSDK.h"
#include "game/shell/ads/Admanager.h"
#include "game/shell/ads/QuickGameAds.h"

void RegisterAdTypes() {
  using namespace Vornak::ADParam;
  eng::RegisterComponent<ADSDK>("ADSDK");
  eng::RegisterComponent<Admanager>("Admanager");
  eng::RegisterComponent<BannerAd>("BannerAd");
  eng::RegisterOperation<BannerAd>("BannerAD_OnError", &BannerAd::BannerAD_OnError);
  eng::RegisterComponent<NativeAd>("NativeAd");
  eng::RegisterOperation<NativeAd>("_onCreateNativeAd", &NativeAd::_onCreateNativeAd);
  eng::RegisterOperation<NativeAd>("_onLoadErrorCallback", &NativeAd::_onLoadErrorCallback);
  eng::RegisterOperation<NativeAd>("_onLoadSuccCallback", &NativeAd::_onLoadSuccCallback);
}
