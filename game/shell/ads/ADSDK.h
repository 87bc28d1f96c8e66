#pragma once
// ADSDK: the single gate of advertising. A component on a root object of the
// entry scene ("ADSDK", with an Admanager beside it) that, once created, is kept
// across every scene load and reached through ADSDK::Instance().
//
// Creation: takes the ad parameter record (the `adParamScriptObject` set in
// code, else the built-in "广告参数SO"), copies its switches into the static
// state and its dates, window and entry 0 into the instance, and, when region
// blocking is on, looks the device's region up once (the "region_lookup" web
// endpoint). A record that is missing or fails its checks leaves no instance
// and an inert component: nothing is shown and nothing granted.
// First frame: marks the build as an installable package, then (unless the
// platform is huaweiRpk) runs the native and banner loops, each every 30 s of
// game time (they stand still while the time scale is 0), for the whole run.
//
// Gated adverts (banners, loop natives, chests) pass LimitCheck, whose first
// refusal logs its reason:
//   1 ad-free package (BlackWhiteOpen false)      "屏蔽原因 : 当前为白包"
//   2 blocked region, or no region answer yet     "屏蔽原因 : 当前地区被屏蔽"
//   3 weekday working hours (LimitWorkingTimeOpen) "屏蔽原因 : 当前工作时间被屏蔽"
//   4 before limitTime (limitTime_treasure)        "屏蔽原因 : 当前时间未到" ("宝箱屏蔽原因 : 当前时间未到")
// Pause and fail natives and rewarded videos are not gated. Times of day and
// dates are local wall-clock time (eng::WallClock). Refused requests are
// dropped, not queued. Main thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/platform/http.h"
#include "game/shell/ads/AdParam.h"

namespace Vornak::ADParam {

class Admanager;

class ADSDK : public eng::Component {
 public:
  // --- process-wide state -------------------------------------------------------
  // The live strategy; nullptr before the first successful creation step and
  // once its object is destroyed.
  static ADSDK* Instance() { return instance_.Get(); }
  // Instance(), or nullptr after logging "<caller>: no ADSDK ..." as an error:
  // for callers, who then show and grant nothing.
  static ADSDK* InstanceOrLog(std::string_view caller);

  static inline Platform platform = Platform::vivoApk;  // entry 0's platform
  static inline bool BlackWhiteOpen = true;             // false: ad-free package
  static inline bool HasTreasure = true;
  static inline bool LimitLocationOpen = false;
  static inline bool LimitWorkingTimeOpen = false;
  static inline bool isMiniGame = true;        // until the first frame on the device
  static inline bool isAdInit = false;         // the region lookup got an answer
  static inline float LoopNativeTime = 30.0f;  // s of game time
  static inline float LoopBannerTime = 30.0f;  // s of game time
  static constexpr std::array<std::string_view, 12> limitLocation = {"北京市", "重庆市", "广东省", "南京市",
                                                                     "上海市", "厦门市", "江苏省", "杭州市",
                                                                     "成都市", "西安市", "武汉市", "合肥市"};
  static inline bool isLimitLocation = false;  // the answer named a blocked region

  // Back to the initial values above and no instance (tests; a second run in one process).
  static void ResetStatics();

  // --- the instance's parameters (copied from the record at creation) ---------
  DateTime limitTime;           // gated adverts are refused before it (local); default: construction time
  DateTime limitTime_treasure;  // the same for the treasure form of the check
  bool isNative = false;        // true once started on the device: displays go to the Admanager
  time_h_m limit_start;         // working-hour window: only `hour` is read
  time_h_m limit_end;           // inclusive to the minute
  std::shared_ptr<const AdParamScriptObject> adParamScriptObject;  // set before creation, else the built-in one
  std::string appID;
  std::vector<std::string> BannerIDS{""};
  std::vector<std::string> NativeIDS{""};
  std::vector<std::string> RewardVideoIDS{""};
  std::int32_t lastNativeIndex = -1;  // the native id shown in the log

  ADSDK();

  // --- callbacks and entry points (virtual: a platform subclass may replace them)
  void OnCreate() override;
  void OnFirstFrame() override;
  virtual void GetDevices();
  virtual void Login() {}
  virtual void CreateVideoAD() {}
  // A rewarded video; `action` runs when it pays out (empty: none). Nothing
  // before the first frame on the device; not gated.
  virtual void Reward(std::function<void()> action);
  virtual void ShowBannerAd();
  // A native advert at `type`: Other is gated, Pause and Result are not.
  virtual void ShowNativeAd(NativeType type);
  // Whether a treasure chest may be offered (HasTreasure and the general LimitCheck).
  virtual bool CanOpenTreasure();

  // --- the checks ---------------------------------------------------------------
  bool LimitCheck(bool isTreasure);  // true: allowed
  bool IsLimitOver();                // limitTime has come
  bool IsLimitOver_treasure();       // limitTime_treasure has come
  static bool IsLimitLocation();     // blocked by region (logs while there is no answer)
  static void IsLimitLocation(bool value);
  static bool IsWorkingDay();  // Monday to Friday, local time
  bool IsWorkingHour();        // inside the window on a working day, with the switch on
  // `dateTime` read as local time, in whole seconds since 1970-01-01 00:00:00 UTC.
  static std::int64_t ToUnixEpochDate(const DateTime& dateTime);

  // --- the loops and the region lookup -----------------------------------------
  void LoopNative();
  void LoopBanner();
  bool CheckLimitLocalition();
  // GET `jsonUrl`; an answer sets isAdInit and, when it contains one of
  // limitLocation, isLimitLocation. Failures, error statuses and answers that
  // are not text log an error and leave isAdInit false.
  eng::Routine GetLocationAndCheckLimit(std::string jsonUrl);

  // The region lookup's HTTP limits: 5 s to connect, 10 s in all, a 64 KiB
  // answer at most (tests shorten them).
  static inline eng::HttpLimits lookupLimits{5.0f, 10.0f, 3, 64 * 1024};

 private:
  void GetParamData(const AdParamScriptObject& record);
  void SetParamData();
  Admanager* Dispatcher(std::string_view what);
  const std::string& BannerID() const;
  const std::string& NativeID() const;

  bool ready_ = false;  // the creation step got a usable record
  static inline eng::Ref<ADSDK> instance_;
};

// The hook for a platform-specific strategy: none for every platform, so the
// component itself becomes the instance.
class ADSDKFactory {
 public:
  static ADSDK* CreateADSDK(Platform platform);
};

}  // namespace Vornak::ADParam
