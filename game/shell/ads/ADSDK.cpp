/*
 * Decides whether an advert may be shown and passes allowed requests to the Admanager on the same
 * object. OnCreate copies the parameter record, settles which component is the live instance,
 * hands it the values and starts the region lookup; OnFirstFrame then enables display and starts
 * the two loops. The switches and the region answer are static and shared by all components, while
 * dates, ids and the working-hour window belong to each instance. LimitCheck reads both kinds, so
 * the record has to be copied before the first check.
 */
#include "game/shell/ads/ADSDK.h"

#include <fmt/format.h>

#include <limits>
#include <optional>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/endpoints.h"
#include "engine/platform/wall_clock.h"
#include "game/shell/ads/Admanager.h"

namespace Vornak::ADParam {

namespace {

constexpr std::string_view kRegionEndpoint = "region_lookup";

// Supplies the constructor's default limits: until a record is copied in, both dates equal the
// construction time.
DateTime LocalNow() {
  eng::LocalTime t = eng::WallClock::Now();
  return DateTime{t.year, t.month, t.day, t.hour, t.minute, t.second};
}

// True when `text` is well-formed UTF-8 without control characters other than
// tab, line feed and carriage return: plain text, not binary.
bool IsPlainText(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
      if (c == 0x7f) return false;
      ++i;
      continue;
    }
    std::size_t len = 0;
    std::uint32_t cp = 0;
    // Lead bytes C0 and C1 could only start overlong forms, and those above F4 only values past
    // U+10FFFF, so they fall through to the refusal. For E5 8C 97 the length is 3 and cp grows
    // from 0x5 to 0x14C to 0x5317.
    if (c >= 0xc2 && c <= 0xdf) {
      len = 2;
      cp = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
      len = 3;
      cp = c & 0x0f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is refused here, before the loop below could read
    // past it.
    if (i + len > text.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3f);
    }
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10ffff)) || (cp >= 0xd800 && cp <= 0xdfff)) {
      return false;
    }
    i += len;
  }
  return true;
}

}  // namespace

// --- process-wide state ------------------------------------------------------------

ADSDK* ADSDK::InstanceOrLog(std::string_view caller) {
  ADSDK* live = Instance();
  if (!live)
    eng::Log::Error("{}: no ADSDK instance (the ad parameters did not load); nothing shown or granted", caller);
  return live;
}

// These values have to be kept equal to the initialisers in the header. The instance is only
// forgotten, not destroyed, and lookupLimits keeps whatever was set.
void ADSDK::ResetStatics() {
  instance_ = nullptr;
  platform = Platform::vivoApk;
  BlackWhiteOpen = true;
  HasTreasure = true;
  LimitLocationOpen = false;
  LimitWorkingTimeOpen = false;
  isMiniGame = true;
  isAdInit = false;
  LoopNativeTime = 30.0f;
  LoopBannerTime = 30.0f;
  isLimitLocation = false;
}

// If this returned an object, OnCreate would publish that one in place of the component, and
// SetParamData would copy the parameters over to it.
ADSDK* ADSDKFactory::CreateADSDK(Platform) { return nullptr; }

// --- creation and first frame -----------------------------------------------------

ADSDK::ADSDK() : limitTime(LocalNow()), limitTime_treasure(limitTime) {}

void ADSDK::OnCreate() {
  if (!adParamScriptObject) {
    eng::Log::Warning("广告参数为空，请检查ADSDK");
    adParamScriptObject = AdParamScriptObject::Load(AdParamScriptObject::kBuiltInName);
    if (!adParamScriptObject) {
      eng::Log::Error("广告参数SO没找到");
      return;
    }
  } else if (std::string problem = adParamScriptObject->Problem(); !problem.empty()) {
    // A record set in code that the loader would have refused: treated as missing.
    eng::Log::Error("ad parameters: {}", problem);
    eng::Log::Error("广告参数SO没找到");
    return;
  }
  // Runs before the duplicate test, so a second ADSDK also overwrites the static switches, and
  // SetParamData below passes its dates and ids to the live instance. Creating one therefore
  // refreshes the parameters of the first.
  GetParamData(*adParamScriptObject);
  ready_ = true;

  const bool duplicate = instance_ && instance_.Get() != this;
  if (duplicate) {
    GetEngine().Destroy(Owner());  // at the end of this frame; the steps below still run
  } else {
    ADSDK* made = ADSDKFactory::CreateADSDK(platform);
    // instance_ has to be set before SetParamData, which looks up the live instance to know where
    // to copy.
    instance_ = made ? made : this;
    Owner()->KeepAcrossLoads();
    instance_->Owner()->KeepAcrossLoads();
  }
  SetParamData();
  // A duplicate is gone before any answer could reach it: it asks nothing.
  if (!duplicate) CheckLimitLocalition();
}

void ADSDK::GetParamData(const AdParamScriptObject& record) {
  const AdParam& entry = record.adParams[0];  // Problem() made sure there is one
  eng::Log::Info("获取广告参数，当前广告参数为：{}，当前平台为：{}", entry.adName, PlatformName(entry.platform));
  BlackWhiteOpen = record.BlackWhiteOpen;
  HasTreasure = record.HasTreasure;
  LimitLocationOpen = record.LimitLocationOpen;
  LimitWorkingTimeOpen = record.LimitWorkingTimeOpen;
  limitTime = record.limitTime.ToDateTime();
  limitTime_treasure = record.limitTime_treasure.ToDateTime();
  platform = entry.platform;
  appID = entry.appID;
  BannerIDS = entry.BannerIDS;
  NativeIDS = entry.NativeIDS;
  RewardVideoIDS = entry.RewardVideoIDS;
  limit_start = record.limitStrategy.start;
  limit_end = record.limitStrategy.end;
}

void ADSDK::SetParamData() {
  eng::Log::Info("设置参数");
  ADSDK* live = Instance();
  // With no factory object the live instance is this component, which already holds the values.
  // The static switches are missing from the list below because GetParamData has already changed
  // them for everyone.
  if (!live || live == this) return;
  live->appID = appID;
  live->limitTime = limitTime;
  live->limitTime_treasure = limitTime_treasure;
  live->BannerIDS = BannerIDS;
  live->NativeIDS = NativeIDS;
  live->RewardVideoIDS = RewardVideoIDS;
  live->limit_start = limit_start;
  live->limit_end = limit_end;
}

void ADSDK::OnFirstFrame() {
  if (!ready_) {
    eng::Log::Error("ADSDK: no ad parameters; adverts stay off for this run");
    return;
  }
  // Has to come before the test below: isMiniGame starts out true, and GetDevices clears it. A
  // replacement that leaves it true gets no loops.
  GetDevices();
  if (isMiniGame || platform == Platform::huaweiRpk) return;
  LoopNative();
  LoopBanner();
}

void ADSDK::GetDevices() {
  isMiniGame = false;
  isNative = true;
  eng::Log::Info("现在是ANDROID");
}

// --- loops ----------------------------------------------------------------------------

void ADSDK::LoopNative() {
  // Brings the starting value -1, or an index left over from a longer list, back to 0 before
  // ShowNativeAd advances it. With three ids the passes therefore log index 1, then 2, 0, 1 and so
  // on.
  if (lastNativeIndex < 0 || lastNativeIndex >= static_cast<std::int32_t>(NativeIDS.size())) lastNativeIndex = 0;
  ShowNativeAd(NativeType::Other);
  // Scheduled whether or not the advert was refused, so the limits are asked again on each pass
  // and adverts begin by themselves once limitTime has come. A changed LoopNativeTime counts from
  // the next scheduling.
  CallLater([this] { LoopNative(); }, LoopNativeTime);
}

void ADSDK::LoopBanner() {
  ShowBannerAd();
  CallLater([this] { LoopBanner(); }, LoopBannerTime);
}

// --- adverts ----------------------------------------------------------------------------

const std::string& ADSDK::BannerID() const {
  // Static because the function returns a reference, which has to outlive the call when the list
  // is empty.
  static const std::string kNone;
  return BannerIDS.empty() ? kNone : BannerIDS[0];
}

const std::string& ADSDK::NativeID() const {
  static const std::string kNone;
  bool in_range = lastNativeIndex >= 0 && lastNativeIndex < static_cast<std::int32_t>(NativeIDS.size());
  return in_range ? NativeIDS[static_cast<std::size_t>(lastNativeIndex)] : kNone;
}

Admanager* ADSDK::Dispatcher(std::string_view what) {
  Admanager* d = GetComponent<Admanager>();
  if (!d) eng::Log::Error("ADSDK: no Admanager on \"{}\"; {} not shown", Owner()->Name(), what);
  return d;
}

void ADSDK::ShowBannerAd() {
  eng::Log::Info("调用banner - 当前BannerID==={}", BannerID());
  if (!LimitCheck(false)) {
    eng::Log::Info("不显示banner - 被屏蔽 - 当前BannerID==={}", BannerID());
    return;
  }
  eng::Log::Info("显示banner - 当前BannerID==={}", BannerID());
  if (!isMiniGame && isNative) {
    if (Admanager* d = Dispatcher("banner")) d->showBannerAD();
  }
}

void ADSDK::ShowNativeAd(NativeType type) {
  // The cast to a signed type comes before the subtraction, so an empty list gives -1 rather than
  // a huge unsigned number, and the index stays 0. The index moves on before any check, so refused
  // requests use up a turn too.
  if (lastNativeIndex < 0 || lastNativeIndex >= static_cast<std::int32_t>(NativeIDS.size()) - 1) {
    lastNativeIndex = 0;
  } else {
    ++lastNativeIndex;
  }
  eng::Log::Info("调用原生{}调用原生 - 当前NativeID==={}", NativeTypeName(type), NativeID());
  switch (type) {
    case NativeType::Pause:
    case NativeType::Result:
      // These types skip LimitCheck, but still show nothing until GetDevices has cleared
      // isMiniGame.
      if (isMiniGame) return;
      break;
    case NativeType::Other:
      if (!LimitCheck(false)) {
        eng::Log::Info("不显示原生 - 被屏蔽 - 当前NativeID==={}", NativeID());
        return;
      }
      eng::Log::Info("显示原生Other调用原生 - 当前NativeID==={}", NativeID());
      break;
    default:
      return;
  }
  if (isNative) {
    if (Admanager* d = Dispatcher("native")) d->showNativeAD();
  }
}

void ADSDK::Reward(std::function<void()> action) {
  if (isMiniGame) return;
  if (isNative) {
    // The Admanager takes over the action and with it the decision to run it. Without an Admanager
    // the action is dropped and nothing is granted.
    if (Admanager* d = Dispatcher("rewarded video")) d->WatchVideo(std::move(action));
    return;
  }
  if (action) action();
}

bool ADSDK::CanOpenTreasure() {
  if (!HasTreasure) return false;
  // Passing false makes limitTime the date that counts here; limitTime_treasure is not consulted.
  if (!LimitCheck(false)) return false;
  eng::Log::Info("打开宝箱");
  return true;
}

// --- checks ----------------------------------------------------------------------------

bool ADSDK::LimitCheck(bool isTreasure) {
  // The cheapest and broadest refusal comes first, and later checks do not run once one has
  // refused. Exactly one of the two dates is tested, chosen by isTreasure.
  if (!BlackWhiteOpen) {
    eng::Log::Info("屏蔽原因 : 当前为白包");
    return false;
  }
  if (IsLimitLocation()) {
    eng::Log::Info("屏蔽原因 : 当前地区被屏蔽");
    return false;
  }
  if (IsWorkingHour()) {
    eng::Log::Info("屏蔽原因 : 当前工作时间被屏蔽");
    return false;
  }
  if (isTreasure && !IsLimitOver_treasure()) {
    eng::Log::Info("宝箱屏蔽原因 : 当前时间未到");
    return false;
  }
  if (!isTreasure && !IsLimitOver()) {
    eng::Log::Info("屏蔽原因 : 当前时间未到");
    return false;
  }
  return true;
}

bool ADSDK::IsLimitLocation() {
  if (!LimitLocationOpen) return false;
  // Until the lookup has answered, the region counts as blocked, so a slow or failed lookup holds
  // back gated adverts rather than letting them through.
  if (isAdInit) return isLimitLocation;
  eng::Log::Info("当前地区被屏蔽原因 ： 广告初始化失败");
  return true;
}

void ADSDK::IsLimitLocation(bool value) { isLimitLocation = value; }

bool ADSDK::IsWorkingDay() {
  int weekday = eng::WallClock::Now().weekday;
  // Weekday 0 is Sunday and 6 is Saturday. Public holidays are not known here and count as working
  // days.
  return weekday != 0 && weekday != 6;
}

bool ADSDK::IsWorkingHour() {
  if (!LimitWorkingTimeOpen) return false;
  eng::LocalTime now = eng::WallClock::Now();
  if (now.hour < limit_start.hour) return false;
  // With a window from 9 to 18:30, 08:59 is outside, 09:00 and 18:30 are inside and 18:31 is
  // outside. The minute matters only within the closing hour, and the window has to lie within one
  // day.
  if (now.hour >= limit_end.hour) {
    if (now.hour != limit_end.hour) return false;
    if (now.minute > limit_end.minute) return false;
  }
  return LimitWorkingTimeOpen && IsWorkingDay();
}

// The comparison includes equality, so the limit is over in the very second it names.
bool ADSDK::IsLimitOver() { return ToUnixEpochDate(limitTime) <= eng::WallClock::UnixSeconds(); }

bool ADSDK::IsLimitOver_treasure() { return ToUnixEpochDate(limitTime_treasure) <= eng::WallClock::UnixSeconds(); }

std::int64_t ADSDK::ToUnixEpochDate(const DateTime& dateTime) {
  std::optional<std::int64_t> unix_s;
  // Fields are checked before formatting, and zero padding gives ParseLocal fixed widths: month 3
  // becomes 03. A failure on either step leaves unix_s empty, and the maximum returned below is
  // never less than or equal to the current time.
  if (DateTimeProblem(dateTime).empty()) {
    unix_s =
        eng::WallClock::ParseLocal(fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", dateTime.year, dateTime.month,
                                               dateTime.day, dateTime.hour, dateTime.minute, dateTime.second));
  }
  if (!unix_s) {
    // Never reached: a date that is no moment keeps its limit closed.
    eng::Log::Error("ADSDK: {}-{}-{} {}:{}:{} is no local time; the limit stays closed", dateTime.year, dateTime.month,
                    dateTime.day, dateTime.hour, dateTime.minute, dateTime.second);
    return std::numeric_limits<std::int64_t>::max();
  }
  return *unix_s;
}

// --- region lookup ----------------------------------------------------------------------

bool ADSDK::CheckLimitLocalition() {
  // Asks only while blocking is switched on and no answer is in yet. The return value is the flag
  // as it stands at the call; it does not wait for the lookup started here.
  if (LimitLocationOpen && !isAdInit && !isLimitLocation) {
    std::string url = eng::Endpoints::Url(kRegionEndpoint);
    if (url.empty()) {
      eng::Log::Error("ADSDK: no \"{}\" endpoint; the region stays unknown", kRegionEndpoint);
    } else {
      StartRoutine(GetLocationAndCheckLimit(std::move(url)));
    }
  }
  return isLimitLocation;
}

// The address is taken by value because the coroutine outlives the caller's string while it is
// suspended.
eng::Routine ADSDK::GetLocationAndCheckLimit(std::string jsonUrl) {
  eng::HttpRequestPtr request = eng::HttpGet(jsonUrl, lookupLimits);
  co_await eng::WaitFor(request);
  if (!request->Succeeded()) {
    eng::Log::Error("{}", request->Error());
    co_return;
  }
  if (request->Status() < 200 || request->Status() > 299) {
    eng::Log::Error("ADSDK: the region lookup answered HTTP {}; the region stays unknown", request->Status());
    co_return;
  }
  const std::string& text = request->Body();
  if (!IsPlainText(text)) {
    eng::Log::Error("ADSDK: the region answer of {} bytes is not UTF-8 text; the region stays unknown", text.size());
    co_return;
  }
  // Nothing suspends between this line and the end of the loop, so checks on the main thread
  // cannot see an answer marked as received before its region has been compared.
  isAdInit = true;
  for (std::string_view region : limitLocation) {
    // The whole body is searched for the name as a run of bytes, without parsing, so its position
    // in the answer does not matter. One match is enough.
    if (text.find(region) != std::string::npos) {
      IsLimitLocation(true);
      break;
    }
  }
}

}  // namespace Vornak::ADParam
