/*
 * Turns a JSON asset into a checked, read-only record, or into a null pointer plus an error log.
 * Load takes the text from the current engine's resources and Parse takes it from memory; both
 * hand the parsed document to FromDocument. That checks the type tag, lets ReadRecord fill a
 * default-built record through a JsonReader, and runs Problem() on the result before handing it
 * out. The readers return false at a fault and the && chains stop there, so nothing after the
 * fault is read.
 */
#include "game/shell/ads/AdParam.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/core/json_input.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "game/shell/ads/detail/AdJson.h"

namespace Vornak::ADParam {

namespace {

using nlohmann::json;

// Indexed by the enum's integer value, so the order must match Platform: entry 2, "oppoApk", is
// Platform::oppoApk = 2. The array's size is also the range limit in ReadPlatform and Problem(),
// while the "0..7" in ReadPlatform's message is written by hand.
constexpr std::string_view kPlatformNames[] = {"vivoApk",   "vivoRpk",   "oppoApk",   "oppoRpk",
                                               "huaweiApk", "huaweiRpk", "xiaomiApk", "xiaomiRpk"};
// Same rule as above: the position is the NativeType value.
constexpr std::string_view kNativeTypeNames[] = {"Other", "Pause", "Result"};
// The record is a small hand-edited file.
constexpr eng::JsonLimits kRecordLimits{1u << 20, 16};
// Applied to each of the three id lists of an entry separately.
constexpr std::size_t kMaxIds = 1024;  // ad-unit ids in one list

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Needs m in 1..12, because it indexes the table with m - 1. February 2024 gives 29, February 2023
// gives 28.
int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// An empty result means valid. The text names only the bad part; callers put the field's name in
// front.
std::string TimeOfDayProblem(const time_h_m& t) {
  if (t.hour < 0 || t.hour > 23) return fmt::format("hour {} is not 0..23", t.hour);
  if (t.minute < 0 || t.minute > 59) return fmt::format("minute {} is not 0..59", t.minute);
  return {};
}

using eng::JsonNeed;
using eng::JsonReader;

// Reads the record's JSON into C++ values; the reader keeps the first fault with
// its place ("adParams[0].platform"). Ranges beyond the 32-bit type (calendar,
// time of day, age) are AdParamScriptObject::Problem's, so records built in code
// meet the same rules.
bool ReadDateTime(JsonReader& r, const json& obj, std::string_view key, SerializableDateTime& out) {
  const json* v = JsonReader::Find(obj, key);
  // Opened before the missing check, so that the fault is placed at this key and not at the object
  // around it.
  JsonReader::Step step(r, key);
  if (!v) return r.Fail("missing (required)");
  return r.ExpectObject(*v, {"year", "month", "day", "hour", "minute", "second"},
                        "a date-time {\"year\", \"month\", \"day\", \"hour\", \"minute\", \"second\"}") &&
         r.ReadMember(*v, "year", out.year, JsonNeed::Required) &&
         r.ReadMember(*v, "month", out.month, JsonNeed::Required) &&
         r.ReadMember(*v, "day", out.day, JsonNeed::Required) &&
         r.ReadMember(*v, "hour", out.hour, JsonNeed::Required) &&
         r.ReadMember(*v, "minute", out.minute, JsonNeed::Required) &&
         r.ReadMember(*v, "second", out.second, JsonNeed::Required);
}

// Absent parts keep what `out` already holds, so the result depends on the caller's default:
// {"minute": 30} read into the 7:00 start gives 7:30.
bool ReadTime(JsonReader& r, const json& obj, std::string_view key, time_h_m& out) {
  const json* v = JsonReader::Find(obj, key);
  if (!v) return true;
  JsonReader::Step step(r, key);
  return r.ExpectObject(*v, {"hour", "minute"}, "a time of day {\"hour\", \"minute\"}") &&
         r.ReadMember(*v, "hour", out.hour, JsonNeed::Optional) &&
         r.ReadMember(*v, "minute", out.minute, JsonNeed::Optional);
}

bool ReadPlatform(JsonReader& r, const json& obj, std::string_view key, Platform& out) {
  const json* v = JsonReader::Find(obj, key);
  if (!v) return true;
  JsonReader::Step step(r, key);
  if (v->is_string()) {
    // The match is exact, including case. An unknown name leaves the loop and reaches the Fail at
    // the end, as does a value that is neither a string nor an integer.
    for (std::size_t i = 0; i < std::size(kPlatformNames); ++i) {
      if (v->get_ref<const std::string&>() == kPlatformNames[i]) {
        out = static_cast<Platform>(i);
        return true;
      }
    }
  } else if (v->is_number_integer()) {
    std::int32_t n = 0;
    // The range is enforced before the cast, so 7 becomes xiaomiRpk and 8 fails here without
    // touching `out`.
    if (!r.ReadInt(*v, n, 0, static_cast<std::int32_t>(std::size(kPlatformNames)) - 1)) return false;
    out = static_cast<Platform>(n);
    return true;
  }
  return r.Fail(fmt::format("expected a platform (vivoApk .. xiaomiRpk, or 0..7), got {}", eng::JsonExcerpt(*v)));
}

// Texts can be replaced one at a time; those left out keep the struct's defaults. Only the type of
// `age` is checked here, its permitted values in Problem().
bool ReadStartAllData(JsonReader& r, const json& obj, StartAllData& out) {
  const json* v = JsonReader::Find(obj, "startAllData");
  if (!v) return true;
  JsonReader::Step step(r, "startAllData");
  return r.ExpectObject(*v, {"YSCompany", "company", "accession", "age"},
                        "notice texts {\"YSCompany\", \"company\", \"accession\", \"age\"}") &&
         r.ReadMember(*v, "YSCompany", out.YSCompany, JsonNeed::Optional) &&
         r.ReadMember(*v, "company", out.company, JsonNeed::Optional) &&
         r.ReadMember(*v, "accession", out.accession, JsonNeed::Optional) &&
         r.ReadMember(*v, "age", out.age, JsonNeed::Optional);
}

// The order of the chain decides which fault is reported: an entry with both a bad platform and a
// bad banner list is reported for its platform.
bool ReadAdParam(JsonReader& r, const json& j, AdParam& out) {
  return r.ExpectObject(j, {"adName", "platform", "appID", "startAllData", "BannerIDS", "NativeIDS", "RewardVideoIDS"},
                        "an entry {\"adName\", \"platform\", ...}") &&
         r.ReadMember(j, "adName", out.adName, JsonNeed::Optional) && ReadPlatform(r, j, "platform", out.platform) &&
         r.ReadMember(j, "appID", out.appID, JsonNeed::Optional) && ReadStartAllData(r, j, out.startAllData) &&
         detail::ReadStringList(r, j, "BannerIDS", out.BannerIDS, kMaxIds) &&
         detail::ReadStringList(r, j, "NativeIDS", out.NativeIDS, kMaxIds) &&
         detail::ReadStringList(r, j, "RewardVideoIDS", out.RewardVideoIDS, kMaxIds);
}

// On false, `out` may be partly filled, so the caller must discard it.
bool ReadRecord(JsonReader& r, const json& fields, AdParamScriptObject& out) {
  if (!r.ExpectObject(fields,
                      {"BlackWhiteOpen", "HasTreasure", "LimitLocationOpen", "LimitWorkingTimeOpen", "limitTime",
                       "limitTime_treasure", "limitStrategy", "adParams"},
                      "the ad parameters {\"BlackWhiteOpen\", ..., \"adParams\"}") ||
      !r.ReadMember(fields, "BlackWhiteOpen", out.BlackWhiteOpen, JsonNeed::Optional) ||
      !r.ReadMember(fields, "HasTreasure", out.HasTreasure, JsonNeed::Optional) ||
      !r.ReadMember(fields, "LimitLocationOpen", out.LimitLocationOpen, JsonNeed::Optional) ||
      !r.ReadMember(fields, "LimitWorkingTimeOpen", out.LimitWorkingTimeOpen, JsonNeed::Optional) ||
      !ReadDateTime(r, fields, "limitTime", out.limitTime) ||
      !ReadDateTime(r, fields, "limitTime_treasure", out.limitTime_treasure)) {
    return false;
  }
  // Without this key the window stays 7:00 to 19:00. One end may be given alone: {"end": {"hour":
  // 20}} yields 7:00 to 20:00.
  if (const json* s = JsonReader::Find(fields, "limitStrategy")) {
    JsonReader::Step step(r, "limitStrategy");
    if (!r.ExpectObject(*s, {"start", "end"}, "a window {\"start\", \"end\"}") ||
        !ReadTime(r, *s, "start", out.limitStrategy.start) || !ReadTime(r, *s, "end", out.limitStrategy.end)) {
      return false;
    }
  }
  // Leaving the key out keeps the single default entry, whereas an explicit [] empties the list
  // and is then refused by Problem().
  if (const json* list = JsonReader::Find(fields, "adParams")) {
    JsonReader::Step step(r, "adParams");
    // Zero entries pass at this point, so that the "at least one" rule lives in Problem() alone.
    if (!r.ExpectArray(*list, 0, 64, "entries")) return false;
    // Replaces the default entry and sizes the list once, so each element starts from AdParam's
    // defaults and does not move while it is being filled.
    out.adParams.assign(list->size(), AdParam{});
    for (std::size_t i = 0; i < list->size(); ++i) {
      JsonReader::Step item(r, i);
      if (!ReadAdParam(r, (*list)[i], out.adParams[i])) return false;
    }
  }
  return true;
}

std::string DateProblem(const SerializableDateTime& s) {
  return DateTimeProblem(DateTime{s.year, s.month, s.day, s.hour, s.minute, s.second});
}

}  // namespace

// The enum has a fixed underlying type and can hold any 32-bit value, so both ends are checked
// before indexing: 2 gives "oppoApk", 8 gives "8".
std::string PlatformName(Platform p) {
  auto i = static_cast<std::int32_t>(p);
  if (i >= 0 && i < static_cast<std::int32_t>(std::size(kPlatformNames))) return std::string(kPlatformNames[i]);
  return std::to_string(i);
}

// Works like PlatformName: 1 gives "Pause", 3 gives "3".
std::string NativeTypeName(NativeType t) {
  auto i = static_cast<std::int32_t>(t);
  if (i >= 0 && i < static_cast<std::int32_t>(std::size(kNativeTypeNames))) return std::string(kNativeTypeNames[i]);
  return std::to_string(i);
}

// The month must be checked before the day, since DaysInMonth indexes a table with it. For
// 2023-02-29 the year and month pass, DaysInMonth returns 28, and the result is "day 29 is not in
// 2023-02".
std::string DateTimeProblem(const DateTime& t) {
  if (t.year < 1 || t.year > 9999) return fmt::format("year {} is not 1..9999", t.year);
  if (t.month < 1 || t.month > 12) return fmt::format("month {} is not 1..12", t.month);
  if (t.day < 1 || t.day > DaysInMonth(t.year, t.month)) {
    return fmt::format("day {} is not in {}-{:02}", t.day, t.year, t.month);
  }
  if (std::string p = TimeOfDayProblem(time_h_m(t.hour, t.minute)); !p.empty()) return p;
  // A leap second written as 60 is refused.
  if (t.second < 0 || t.second > 59) return fmt::format("second {} is not 0..59", t.second);
  return {};
}

// Copies without checking; a value out of range is carried over and shows up only in Problem().
SerializableDateTime::SerializableDateTime(const DateTime& t)
    : year(t.year), month(t.month), day(t.day), hour(t.hour), minute(t.minute), second(t.second) {}

DateTime SerializableDateTime::ToDateTime() const { return DateTime{year, month, day, hour, minute, second}; }

// Returns the first fault, prefixed with its path in the record. A default-built record does not
// pass: its dates are all zeros, which gives "limitTime: year 0 is not 1..9999".
std::string AdParamScriptObject::Problem() const {
  if (std::string p = DateProblem(limitTime); !p.empty()) return "limitTime: " + p;
  if (std::string p = DateProblem(limitTime_treasure); !p.empty()) return "limitTime_treasure: " + p;
  if (std::string p = TimeOfDayProblem(limitStrategy.start); !p.empty()) return "limitStrategy.start: " + p;
  if (std::string p = TimeOfDayProblem(limitStrategy.end); !p.empty()) return "limitStrategy.end: " + p;
  if (adParams.empty()) return "adParams: no entry (the record needs at least one)";
  // Every entry is checked, not just entry 0, so a bad later entry also rejects the record.
  for (std::size_t i = 0; i < adParams.size(); ++i) {
    const AdParam& e = adParams[i];
    // Compared as an integer because a record built in code can hold a number outside the
    // enumeration.
    auto i32 = static_cast<std::int32_t>(e.platform);
    if (i32 < 0 || i32 >= static_cast<std::int32_t>(std::size(kPlatformNames))) {
      return fmt::format("adParams[{}].platform: {} is not a platform", i, i32);
    }
    // Only the number of ids counts, not their text. A default entry holds one empty string per
    // list and therefore passes.
    if (e.BannerIDS.empty()) return fmt::format("adParams[{}].BannerIDS: no id (give at least one, \"\" will do)", i);
    if (e.NativeIDS.empty()) return fmt::format("adParams[{}].NativeIDS: no id (give at least one, \"\" will do)", i);
    int age = e.startAllData.age;
    if (age != 8 && age != 12 && age != 16) {
      return fmt::format("adParams[{}].startAllData.age: {} is not 8, 12 or 16", i, age);
    }
  }
  return {};
}

// The pointer refers into adParams, so it is valid only while the record lives and the list is not
// changed. Loaded records are const; callers keep the shared_ptr for as long as they use the
// entry.
const AdParam* AdParamScriptObject::GetAdParam(std::size_t index) const {
  if (index < adParams.size()) return &adParams[index];
  eng::Log::Error("ad parameters: no entry {} (the record has {})", index, adParams.size());
  return nullptr;
}

namespace {

// The record is writable only in here; callers receive it as const, and only after both the
// reading and Problem() have succeeded.
std::shared_ptr<const AdParamScriptObject> FromDocument(const json& doc, std::string_view source) {
  JsonReader r{std::string(source)};
  auto record = std::make_shared<AdParamScriptObject>();
  std::string type;
  bool ok =
      r.ExpectObject(doc, {"type", "fields"}, "a data asset {\"type\": \"AdParamScriptObject\", \"fields\": {...}}") &&
      r.ReadMember(doc, "type", type, JsonNeed::Required);
  // Checked before "fields" is looked at, so an asset of another kind is refused for its type and
  // not for some unknown field.
  if (ok && type != "AdParamScriptObject") {
    JsonReader::Step step(r, "type");
    ok = r.Fail(fmt::format("expected \"AdParamScriptObject\", got \"{}\"", type));
  }
  if (ok) {
    // Places inside "fields" are the record's field names, as in Problem().
    if (const json* fields = JsonReader::Find(doc, "fields")) {
      ok = ReadRecord(r, *fields, *record);
    } else {
      JsonReader::Step step(r, "fields");
      ok = r.Fail("missing (required)");
    }
  }
  if (!ok) {
    eng::Log::Error("ad parameters: {}", r.Error());
    return nullptr;
  }
  // Problem() does not know where the record came from, so the source is added to this log line.
  if (std::string p = record->Problem(); !p.empty()) {
    eng::Log::Error("ad parameters: {}: {}", source, p);
    return nullptr;
  }
  return record;
}

}  // namespace

std::shared_ptr<const AdParamScriptObject> AdParamScriptObject::Parse(std::string_view text,
                                                                      std::string_view source_name) {
  json doc;
  std::string error;
  // Parse and Load pass the same limits, so a text is held to the same bounds whichever way it
  // comes in.
  if (!eng::ParseJson(text, source_name, doc, error, kRecordLimits)) {
    eng::Log::Error("ad parameters: {}", error);
    return nullptr;
  }
  return FromDocument(doc, source_name);
}

std::shared_ptr<const AdParamScriptObject> AdParamScriptObject::Load(std::string_view name) {
  eng::Engine* engine = eng::Engine::CurrentOrNull();
  if (!engine) {
    eng::Log::Error("ad parameters: {}: no engine to load resources from", name);
    return nullptr;
  }
  // The name is checked before FileOf turns it into a file to open. An empty answer means the name
  // is acceptable.
  if (std::string why = eng::Resources::CheckPath(name); !why.empty()) {
    eng::Log::Error("ad parameters: {}: bad resource name ({})", name, why);
    return nullptr;
  }
  json doc;
  std::string error;
  if (!eng::ReadJsonFile(engine->GetResources().FileOf(name), doc, error, kRecordLimits)) {
    eng::Log::Error("ad parameters: {}", error);
    return nullptr;
  }
  return FromDocument(doc, name);
}

}  // namespace Vornak::ADParam
