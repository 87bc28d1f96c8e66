#pragma once
// Admanager: the last step between the ad strategy and the channel. It sits on
// the same scene object as ADSDK and turns each request to show a banner, a
// native advert or a rewarded video into a call of the current channel's SDK
// component (PlatformMessage::mChannel; the components come from GameEntry):
//
//   channel      banner          native          rewarded video
//   1 OPPO       OPPOCommon(3)   OPPOCommon(4)   OPPOADVideoPlay     (banner/native only while `top` is unset)
//   2 VIVO       VIVOCommon(3)   VIVOCommon(10)  VIVOADVideoPlay
//   3 Huawei     HUAWEICommon(3) HUAWEICommon(4) HUAWEIADVideoPlay
//   5 XiaoMi     XiaoMiCommon(3) XiaoMiCommon(4) XiaoMiADVideoPlay
//   4 Ohayoo, 0 editor, any other: nothing (a video's action never runs)
//
// A channel whose component is missing from GameEntry is a set-up fault: an
// error log, and nothing is shown or granted. Main thread only.
#include <functional>
#include <string_view>

#include "engine/core/fields.h"
#include "engine/core/object.h"

namespace Vornak::ADParam {

class Admanager : public eng::Component {
 public:
  eng::Ref<eng::Object> top;      // when set, banners and natives are not shown on OPPO
  eng::Ref<eng::Object> moreBtn;  // the more-games button; visible only on OPPO

  static void DescribeFields(eng::Fields<Admanager>& f);

  // Logs "KIVO_ANDROID banner", then asks the channel for a banner.
  void showBannerAD();
  // Logs "KIVO_ANDROID 原生", then asks the channel for a native advert.
  void showNativeAD();
  // Logs "观看视频", then asks the channel for a rewarded video. `action` runs
  // (through videoReward) each time the channel reports result code 1 for it;
  // any other code grants nothing. The channel keeps only its latest handler,
  // so of two videos asked for before the first answer only the second pays.
  void WatchVideo(std::function<void()> action);
  // The pay-out: logs "激励视频", then runs `action` when it is set. Needs no
  // dispatcher state, so a video that pays out late still grants.
  static void videoReward(const std::function<void()>& action);
  // The channel's more-games page (OPPO only); bound to a button in the scene.
  void moregame();

  // Hides `moreBtn`, then shows it again on the OPPO channel.
  void OnFirstFrame() override;

 private:
  // The event request `what` with the current channel's event number (OPPO:
  // not while `top` is set).
  void ShowOnChannel(std::string_view what, int oppo, int vivo, int huawei, int xiaomi);
};

}  // namespace Vornak::ADParam
