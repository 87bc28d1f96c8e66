#pragma once
// The ad parameter record: every tuning value of the advertising layer, shipped
// as the built-in asset "广告参数SO" (assets/resources/广告参数SO.json).
//
// ADSDK copies the switches, dates, window and entry 0 into its state when it is
// created; the start screen reads entry 0's notice texts. Only entry 0 is used.
//
// The file is {"type": "AdParamScriptObject", "fields": {...}} with the fields of
// AdParamScriptObject below under their own names; records are JSON objects,
// lists JSON arrays, enums their name ("oppoApk") or integer. A missing field
// keeps its constructor default, except `limitTime` and `limitTime_treasure`,
// which the file must give. An unknown field, a value of the wrong type or
// range, a date that is not on the calendar, a time of day past 23:59, an age
// other than 8, 12 or 16, no entry, or an entry without a banner or native id
// rejects the whole file: one error naming the asset and the place, no record.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Vornak::ADParam {

// The build's platform. "Apk": an installable Android package; "Rpk": the
// channel's quick-game package.
enum class Platform : std::int32_t {
  vivoApk = 0,
  vivoRpk = 1,
  oppoApk = 2,
  oppoRpk = 3,
  huaweiApk = 4,
  huaweiRpk = 5,
  xiaomiApk = 6,
  xiaomiRpk = 7,
};
// "vivoApk" ... "xiaomiRpk"; the decimal value for a number outside the enumeration.
std::string PlatformName(Platform p);

// Where a native advert is placed.
enum class NativeType : std::int32_t {
  Other = 0,   // the strategy's timed native loop
  Pause = 1,   // the pause window
  Result = 2,  // the fail window
};
std::string NativeTypeName(NativeType t);  // "Other", "Pause", "Result"; else the decimal value

// A calendar date and time of day without a zone (whole seconds). Where it is
// compared with now it is read as local time.
struct DateTime {
  std::int32_t year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  friend bool operator==(const DateTime&, const DateTime&) = default;
};
// Empty when the six values are a real date (years 1..9999) and time of day
// (0:00:00 .. 23:59:59); otherwise what is wrong.
std::string DateTimeProblem(const DateTime& t);

struct SerializableDateTime {
  std::int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  SerializableDateTime() = default;
  explicit SerializableDateTime(const DateTime& t);
  // The six fields as a date-time; the loader has checked that they form one.
  DateTime ToDateTime() const;
};

struct time_h_m {
  std::int32_t hour = 0;
  std::int32_t minute = 0;
  time_h_m() = default;
  time_h_m(std::int32_t h, std::int32_t m) : hour(h), minute(m) {}
};

// The weekday working-hour window in which gated adverts are refused.
struct LimitStrategy {
  time_h_m start{7, 0};
  time_h_m end{19, 0};
};

// The publisher's notice texts of the start screen.
struct StartAllData {
  std::string YSCompany = "沃纳克互娱（上海）有限公司";
  std::string company = "著作权人：沃纳克互娱（上海）有限公司";
  std::string accession = "软件著作权登记号：2026SR0417263";
  std::int32_t age = 12;  // 8, 12 or 16
};

struct AdParam {
  std::string adName;  // written into the log
  Platform platform = Platform::vivoApk;
  std::string appID;  // copied into the strategy; no decision reads it
  StartAllData startAllData;
  std::vector<std::string> BannerIDS{""};       // the first is written into the banner log lines
  std::vector<std::string> NativeIDS{""};       // rotated through in the native log lines
  std::vector<std::string> RewardVideoIDS{""};  // copied into the strategy; no decision reads it
};

class AdParamScriptObject {
 public:
  // The resource name of the shipped record.
  static constexpr std::string_view kBuiltInName = "广告参数SO";

  // Reads and checks the record `name` from the current engine's resources
  // (<assets_dir>/resources/<name>.json). nullptr after one error log naming
  // the asset and the fault; the caller then logs its own line and stops.
  static std::shared_ptr<const AdParamScriptObject> Load(std::string_view name = kBuiltInName);
  // The same from text; `source_name` names it in errors.
  static std::shared_ptr<const AdParamScriptObject> Parse(std::string_view text, std::string_view source_name);

  // Empty when the record satisfies what its users rely on (one entry at
  // least, a banner and a native id in entry 0, valid dates and window);
  // otherwise what is wrong. Loaded records always pass; records built in code
  // are checked by their users.
  std::string Problem() const;

  // adParams[index]; nullptr (after an error log) when there is no such entry.
  const AdParam* GetAdParam(std::size_t index) const;

  bool BlackWhiteOpen = true;               // false: ad-free package, every gated advert refused
  bool HasTreasure = true;                  // treasure chests may be offered
  bool LimitLocationOpen = false;           // refuse gated adverts in the blocked regions
  bool LimitWorkingTimeOpen = false;        // refuse gated adverts in weekday working hours
  SerializableDateTime limitTime;           // local moment before which gated adverts are refused
  SerializableDateTime limitTime_treasure;  // the same for the treasure form of the check
  LimitStrategy limitStrategy;
  std::vector<AdParam> adParams{AdParam{}};
};

}  // namespace Vornak::ADParam
