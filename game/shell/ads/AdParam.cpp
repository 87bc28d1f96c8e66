#include "game/shell/ads/AdParam.h"

#include <fmt/format.h>

#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/text_file.h"

namespace Vornak::ADParam {

namespace {

using nlohmann::json;

constexpr std::string_view kPlatformNames[] = {"vivoApk",   "vivoRpk",   "oppoApk",   "oppoRpk",
                                               "huaweiApk", "huaweiRpk", "xiaomiApk", "xiaomiRpk"};
constexpr std::string_view kNativeTypeNames[] = {"Other", "Pause", "Result"};

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

std::string TimeOfDayProblem(const time_h_m& t) {
  if (t.hour < 0 || t.hour > 23) return fmt::format("hour {} is not 0..23", t.hour);
  if (t.minute < 0 || t.minute > 59) return fmt::format("minute {} is not 0..59", t.minute);
  return {};
}

std::string Where(std::string_view path, std::string_view key) {
  return path.empty() ? std::string(key) : fmt::format("{}.{}", path, key);
}

std::string Describe(const json& j) {
  std::string text = j.dump(-1, ' ', true, json::error_handler_t::replace);
  if (text.size() > 40) text = text.substr(0, 37) + "...";
  return text;
}

// Reads the record's JSON into C++ values, stopping at the first fault, which
// it keeps with its place ("adParams[0].platform").
class Reader {
 public:
  bool Ok() const { return error_.empty(); }
  const std::string& Error() const { return error_; }

  void Fail(std::string_view where, std::string what) {
    if (error_.empty()) error_ = where.empty() ? std::move(what) : fmt::format("{}: {}", where, what);
  }

  // `j` is an object whose keys are all in `known`.
  bool Object(const json& j, std::string_view where, std::initializer_list<std::string_view> known) {
    if (!Ok()) return false;
    if (!j.is_object()) {
      Fail(where, fmt::format("expected an object, got {}", Describe(j)));
      return false;
    }
    for (const auto& item : j.items()) {
      bool found = false;
      for (std::string_view k : known) found = found || item.key() == k;
      if (found) continue;
      std::vector<std::string> names(known.begin(), known.end());
      std::string near = eng::NearestName(item.key(), names);
      Fail(Where(where, item.key()),
           near.empty() ? std::string("unknown field") : fmt::format("unknown field (did you mean \"{}\"?)", near));
      return false;
    }
    return true;
  }

  const json* Field(const json& obj, std::string_view key) {
    if (!Ok()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
  }

  void Bool(const json& obj, std::string_view where, std::string_view key, bool& out) {
    const json* v = Field(obj, key);
    if (!v) return;
    if (!v->is_boolean()) return Fail(Where(where, key), fmt::format("expected true or false, got {}", Describe(*v)));
    out = v->get<bool>();
  }

  void Int(const json& obj, std::string_view where, std::string_view key, std::int32_t& out) {
    if (const json* v = Field(obj, key)) IntValue(*v, Where(where, key), out);
  }

  void String(const json& obj, std::string_view where, std::string_view key, std::string& out) {
    const json* v = Field(obj, key);
    if (!v) return;
    if (!v->is_string()) return Fail(Where(where, key), fmt::format("expected a string, got {}", Describe(*v)));
    out = v->get<std::string>();
  }

  void StringList(const json& obj, std::string_view where, std::string_view key, std::vector<std::string>& out) {
    const json* v = Field(obj, key);
    if (!v) return;
    std::string here = Where(where, key);
    if (!v->is_array()) return Fail(here, fmt::format("expected a list of strings, got {}", Describe(*v)));
    out.clear();
    for (std::size_t i = 0; i < v->size(); ++i) {
      const json& e = (*v)[i];
      if (!e.is_string()) return Fail(fmt::format("{}[{}]", here, i), fmt::format("expected a string, got {}", Describe(e)));
      out.push_back(e.get<std::string>());
    }
  }

  void PlatformValue(const json& obj, std::string_view where, std::string_view key, Platform& out) {
    const json* v = Field(obj, key);
    if (!v) return;
    std::string here = Where(where, key);
    if (v->is_string()) {
      const std::string& name = v->get_ref<const std::string&>();
      for (std::size_t i = 0; i < std::size(kPlatformNames); ++i) {
        if (name == kPlatformNames[i]) {
          out = static_cast<Platform>(i);
          return;
        }
      }
    } else if (std::int32_t n = 0; v->is_number_integer() && IntValue(*v, here, n)) {
      if (n >= 0 && n < static_cast<std::int32_t>(std::size(kPlatformNames))) {
        out = static_cast<Platform>(n);
        return;
      }
    }
    if (Ok()) Fail(here, fmt::format("expected a platform (vivoApk .. xiaomiRpk, or 0..7), got {}", Describe(*v)));
  }

 private:
  bool IntValue(const json& v, const std::string& where, std::int32_t& out) {
    if (!v.is_number_integer()) {
      Fail(where, fmt::format("expected a whole number, got {}", Describe(v)));
      return false;
    }
    bool fits = v.is_number_unsigned() ? v.get<std::uint64_t>() <= std::numeric_limits<std::int32_t>::max()
                                       : v.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                                             v.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
    if (!fits) {
      Fail(where, fmt::format("{} does not fit a 32-bit signed number", Describe(v)));
      return false;
    }
    out = static_cast<std::int32_t>(v.get<std::int64_t>());
    return true;
  }

  std::string error_;
};

void ReadDateTime(Reader& r, const json& obj, std::string_view where, std::string_view key, SerializableDateTime& out) {
  const json* v = r.Field(obj, key);
  std::string here = Where(where, key);
  if (!r.Ok()) return;
  if (!v) return r.Fail(here, "missing (a date-time {\"year\", \"month\", \"day\", \"hour\", \"minute\", \"second\"})");
  if (!r.Object(*v, here, {"year", "month", "day", "hour", "minute", "second"})) return;
  r.Int(*v, here, "year", out.year);
  r.Int(*v, here, "month", out.month);
  r.Int(*v, here, "day", out.day);
  r.Int(*v, here, "hour", out.hour);
  r.Int(*v, here, "minute", out.minute);
  r.Int(*v, here, "second", out.second);
}

void ReadTime(Reader& r, const json& obj, std::string_view where, std::string_view key, time_h_m& out) {
  const json* v = r.Field(obj, key);
  if (!v) return;
  std::string here = Where(where, key);
  if (!r.Object(*v, here, {"hour", "minute"})) return;
  r.Int(*v, here, "hour", out.hour);
  r.Int(*v, here, "minute", out.minute);
}

void ReadStartAllData(Reader& r, const json& obj, std::string_view where, StartAllData& out) {
  const json* v = r.Field(obj, "startAllData");
  if (!v) return;
  std::string here = Where(where, "startAllData");
  if (!r.Object(*v, here, {"YSCompany", "company", "accession", "age"})) return;
  r.String(*v, here, "YSCompany", out.YSCompany);
  r.String(*v, here, "company", out.company);
  r.String(*v, here, "accession", out.accession);
  r.Int(*v, here, "age", out.age);
}

void ReadAdParam(Reader& r, const json& j, std::string_view where, AdParam& out) {
  if (!r.Object(j, where,
                {"adName", "platform", "appID", "startAllData", "BannerIDS", "NativeIDS", "RewardVideoIDS"})) {
    return;
  }
  r.String(j, where, "adName", out.adName);
  r.PlatformValue(j, where, "platform", out.platform);
  r.String(j, where, "appID", out.appID);
  ReadStartAllData(r, j, where, out.startAllData);
  r.StringList(j, where, "BannerIDS", out.BannerIDS);
  r.StringList(j, where, "NativeIDS", out.NativeIDS);
  r.StringList(j, where, "RewardVideoIDS", out.RewardVideoIDS);
}

void ReadRecord(Reader& r, const json& fields, AdParamScriptObject& out) {
  if (!r.Object(fields, "fields",
                {"BlackWhiteOpen", "HasTreasure", "LimitLocationOpen", "LimitWorkingTimeOpen", "limitTime",
                 "limitTime_treasure", "limitStrategy", "adParams"})) {
    return;
  }
  r.Bool(fields, "", "BlackWhiteOpen", out.BlackWhiteOpen);
  r.Bool(fields, "", "HasTreasure", out.HasTreasure);
  r.Bool(fields, "", "LimitLocationOpen", out.LimitLocationOpen);
  r.Bool(fields, "", "LimitWorkingTimeOpen", out.LimitWorkingTimeOpen);
  ReadDateTime(r, fields, "", "limitTime", out.limitTime);
  ReadDateTime(r, fields, "", "limitTime_treasure", out.limitTime_treasure);
  if (const json* s = r.Field(fields, "limitStrategy"); s && r.Object(*s, "limitStrategy", {"start", "end"})) {
    ReadTime(r, *s, "limitStrategy", "start", out.limitStrategy.start);
    ReadTime(r, *s, "limitStrategy", "end", out.limitStrategy.end);
  }
  if (const json* list = r.Field(fields, "adParams")) {
    if (!list->is_array()) return r.Fail("adParams", fmt::format("expected a list of entries, got {}", Describe(*list)));
    out.adParams.assign(list->size(), AdParam{});
    for (std::size_t i = 0; i < list->size() && r.Ok(); ++i) {
      ReadAdParam(r, (*list)[i], fmt::format("adParams[{}]", i), out.adParams[i]);
    }
  }
}

std::string DateProblem(const SerializableDateTime& s) {
  return DateTimeProblem(DateTime{s.year, s.month, s.day, s.hour, s.minute, s.second});
}

}  // namespace

std::string PlatformName(Platform p) {
  auto i = static_cast<std::int32_t>(p);
  if (i >= 0 && i < static_cast<std::int32_t>(std::size(kPlatformNames))) return std::string(kPlatformNames[i]);
  return std::to_string(i);
}

std::string NativeTypeName(NativeType t) {
  auto i = static_cast<std::int32_t>(t);
  if (i >= 0 && i < static_cast<std::int32_t>(std::size(kNativeTypeNames))) return std::string(kNativeTypeNames[i]);
  return std::to_string(i);
}

std::string DateTimeProblem(const DateTime& t) {
  if (t.year < 1 || t.year > 9999) return fmt::format("year {} is not 1..9999", t.year);
  if (t.month < 1 || t.month > 12) return fmt::format("month {} is not 1..12", t.month);
  if (t.day < 1 || t.day > DaysInMonth(t.year, t.month)) {
    return fmt::format("day {} is not in {}-{:02}", t.day, t.year, t.month);
  }
  if (std::string p = TimeOfDayProblem(time_h_m(t.hour, t.minute)); !p.empty()) return p;
  if (t.second < 0 || t.second > 59) return fmt::format("second {} is not 0..59", t.second);
  return {};
}

SerializableDateTime::SerializableDateTime(const DateTime& t)
    : year(t.year), month(t.month), day(t.day), hour(t.hour), minute(t.minute), second(t.second) {}

DateTime SerializableDateTime::ToDateTime() const { return DateTime{year, month, day, hour, minute, second}; }

std::string AdParamScriptObject::Problem() const {
  if (std::string p = DateProblem(limitTime); !p.empty()) return "limitTime: " + p;
  if (std::string p = DateProblem(limitTime_treasure); !p.empty()) return "limitTime_treasure: " + p;
  if (std::string p = TimeOfDayProblem(limitStrategy.start); !p.empty()) return "limitStrategy.start: " + p;
  if (std::string p = TimeOfDayProblem(limitStrategy.end); !p.empty()) return "limitStrategy.end: " + p;
  if (adParams.empty()) return "adParams: no entry (the record needs at least one)";
  for (std::size_t i = 0; i < adParams.size(); ++i) {
    const AdParam& e = adParams[i];
    auto i32 = static_cast<std::int32_t>(e.platform);
    if (i32 < 0 || i32 >= static_cast<std::int32_t>(std::size(kPlatformNames))) {
      return fmt::format("adParams[{}].platform: {} is not a platform", i, i32);
    }
    if (e.BannerIDS.empty()) return fmt::format("adParams[{}].BannerIDS: no id (give at least one, \"\" will do)", i);
    if (e.NativeIDS.empty()) return fmt::format("adParams[{}].NativeIDS: no id (give at least one, \"\" will do)", i);
    int age = e.startAllData.age;
    if (age != 8 && age != 12 && age != 16) {
      return fmt::format("adParams[{}].startAllData.age: {} is not 8, 12 or 16", i, age);
    }
  }
  return {};
}

const AdParam* AdParamScriptObject::GetAdParam(std::size_t index) const {
  if (index < adParams.size()) return &adParams[index];
  eng::Log::Error("ad parameters: no entry {} (the record has {})", index, adParams.size());
  return nullptr;
}

std::shared_ptr<const AdParamScriptObject> AdParamScriptObject::Parse(std::string_view text,
                                                                      std::string_view source_name) {
  auto fail = [&](const std::string& why) {
    eng::Log::Error("ad parameters \"{}\": {}", source_name, why);
    return nullptr;
  };
  json doc = json::parse(text, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/true);
  if (doc.is_discarded()) return fail("not valid JSON");
  Reader r;
  if (!r.Object(doc, "", {"type", "fields"})) return fail(r.Error());
  auto type = doc.find("type");
  if (type == doc.end() || !type->is_string() || *type != "AdParamScriptObject") {
    return fail("\"type\" must be \"AdParamScriptObject\"");
  }
  auto record = std::make_shared<AdParamScriptObject>();
  auto fields = doc.find("fields");
  if (fields == doc.end()) return fail("fields: missing");
  ReadRecord(r, *fields, *record);
  if (!r.Ok()) return fail(r.Error());
  if (std::string p = record->Problem(); !p.empty()) return fail(p);
  return record;
}

std::shared_ptr<const AdParamScriptObject> AdParamScriptObject::Load(std::string_view name) {
  eng::Engine* engine = eng::Engine::CurrentOrNull();
  if (!engine) {
    eng::Log::Error("ad parameters \"{}\": no engine to load resources from", name);
    return nullptr;
  }
  if (std::string why = eng::Resources::CheckPath(name); !why.empty()) {
    eng::Log::Error("ad parameters \"{}\": bad resource name ({})", name, why);
    return nullptr;
  }
  std::string file = engine->GetResources().FileOf(name);
  std::string text, error;
  if (!eng::ReadTextFile(file, text, error, 1u << 20)) {
    eng::Log::Error("ad parameters \"{}\": {}: {}", name, file, error);
    return nullptr;
  }
  return Parse(text, name);
}

}  // namespace Vornak::ADParam
