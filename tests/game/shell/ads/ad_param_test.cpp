// The ad parameter record: the shipped file, and the faults a hand-edited one may carry.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/log.h"
#include "game/shell/ads/AdParam.h"
#include "tests/support/game_fixture.h"

namespace {

using namespace Vornak::ADParam;

// Tests the ad record from its defaults to its refusal of bad text. A record is built by the
// constructor, loaded by name from the resources or parsed from a string, and what the text leaves
// out keeps the constructor's value, except for the two dates, which must be given. A refused
// record comes back as a null pointer with the reason in the log, so most failure tests pair the
// result with a LogCapture. Date checking is also tested directly, as the parser reports the same
// messages.
TEST(AdParamRecord, ConstructorDefaults) {
  AdParamScriptObject record;
  EXPECT_TRUE(record.BlackWhiteOpen);
  EXPECT_TRUE(record.HasTreasure);
  EXPECT_FALSE(record.LimitLocationOpen);
  EXPECT_FALSE(record.LimitWorkingTimeOpen);
  EXPECT_EQ(record.limitStrategy.start.hour, 7);
  EXPECT_EQ(record.limitStrategy.end.hour, 19);
  ASSERT_EQ(record.adParams.size(), 1u);
  const AdParam& e = record.adParams[0];
  EXPECT_EQ(e.platform, Platform::vivoApk);
  EXPECT_EQ(e.BannerIDS, std::vector<std::string>{""});
  EXPECT_EQ(e.NativeIDS, std::vector<std::string>{""});
  EXPECT_EQ(e.startAllData.age, 12);
  EXPECT_FALSE(e.startAllData.company.empty());
  EXPECT_EQ(time_h_m().hour, 0);
  EXPECT_EQ(PlatformName(Platform::huaweiRpk), "huaweiRpk");
  EXPECT_EQ(NativeTypeName(NativeType::Result), "Result");
}

TEST(AdParamRecord, GetAdParamOutOfRangeIsAnErrorNotACrash) {
  AdParamScriptObject record;
  // The constructor leaves one entry, so the list is emptied to put even index 0 out of range.
  record.adParams.clear();
  eng::LogCapture logs;
  EXPECT_EQ(record.GetAdParam(0), nullptr);
  EXPECT_TRUE(logs.Contains(eng::LogLevel::Error, "no entry 0"));
}

// Apart from the valid rows, each breaks a single field. February shows the full leap year rule:
// 2024 has a 29th, 1900 has none because it divides by 100 but not by 400, and 2000 has one again.
// Second 60 is refused, so leap seconds cannot be entered.
TEST(AdParamRecord, DateTimeProblems) {
  struct Case {
    DateTime t;
    std::string problem;  // empty: valid
  } cases[] = {
      {{2024, 2, 29, 23, 59, 59}, ""},
      {{2023, 2, 29, 0, 0, 0}, "day 29 is not in 2023-02"},
      {{1900, 2, 29, 0, 0, 0}, "day 29 is not in 1900-02"},
      {{2000, 2, 29, 0, 0, 0}, ""},
      {{0, 1, 1, 0, 0, 0}, "year 0 is not 1..9999"},
      {{2026, 13, 1, 0, 0, 0}, "month 13 is not 1..12"},
      {{2026, 4, 31, 0, 0, 0}, "day 31 is not in 2026-04"},
      {{2026, 1, 1, 25, 0, 0}, "hour 25 is not 0..23"},
      {{2026, 1, 1, 23, 61, 0}, "minute 61 is not 0..59"},
      {{2026, 1, 1, 0, 0, 60}, "second 60 is not 0..59"},
  };
  // Compares the whole message, unlike the parser tests below, which look for a part of it.
  for (const Case& c : cases) EXPECT_EQ(DateTimeProblem(c.t), c.problem) << c.t.year << "-" << c.t.month;
}

class AdParamFile : public GameFixture {};

TEST_F(AdParamFile, ShippedRecordLoads) {
  eng::LogCapture logs;
  auto record = AdParamScriptObject::Load();
  ASSERT_NE(record, nullptr);
  // A record could load and still log a complaint; the shipped one must do neither wrong.
  EXPECT_EQ(logs.Count(eng::LogLevel::Error), 0u);
  const AdParam* e = record->GetAdParam(0);
  ASSERT_NE(e, nullptr);
  // From here on only the form is checked, not the values, so the shipped data can be edited
  // without touching this test.
  EXPECT_FALSE(e->adName.empty());
  // at() throws on an empty list, which fails the test cleanly where plain indexing would be
  // undefined.
  EXPECT_FALSE(e->BannerIDS.at(0).empty());
  EXPECT_TRUE(DateTimeProblem(record->limitTime.ToDateTime()).empty());
}

TEST_F(AdParamFile, MissingRecordNamesIt) {
  eng::LogCapture logs;
  EXPECT_EQ(AdParamScriptObject::Load("NoSuchAdParams"), nullptr);
  // The caller passes a bare name; the message shows it with the extension added.
  EXPECT_TRUE(logs.Contains(eng::LogLevel::Error, "NoSuchAdParams.json"));
  // A name that leads out of the resource folder yields null as well.
  EXPECT_EQ(AdParamScriptObject::Load("../escape"), nullptr);
}

// A minimal valid record with `fields` spliced in before the required dates.
std::string Record(const std::string& extra_fields,
                   const std::string& dates =
                       R"("limitTime": {"year": 2026, "month": 1, "day": 1, "hour": 0, "minute": 0, "second": 0},
      "limitTime_treasure": {"year": 2026, "month": 1, "day": 1, "hour": 0, "minute": 0, "second": 0})") {
  // The two parts are joined with nothing between them, so extra_fields must end in a comma when
  // it is not empty. Passing an empty string for the dates gives a record without the required
  // ones.
  return R"({"type": "AdParamScriptObject", "fields": {)" + extra_fields + dates + "}}";
}

TEST_F(AdParamFile, MinimalRecordTakesConstructorDefaults) {
  auto record = AdParamScriptObject::Parse(Record(""), "t");
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(record->BlackWhiteOpen);
  EXPECT_EQ(record->limitStrategy.end.hour, 19);
  ASSERT_EQ(record->adParams.size(), 1u);
  EXPECT_EQ(record->adParams[0].NativeIDS.size(), 1u);

  // A platform may be written as a number or as a name: 5 becomes huaweiRpk. The list given
  // replaces the default entry instead of adding to it, which is why index 0 is huaweiRpk and not
  // the constructor's vivoApk.
  record = AdParamScriptObject::Parse(
      Record(R"("adParams": [{"platform": 5, "NativeIDS": ["a", "b"]}, {"platform": "oppoApk"}],)"), "t");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->adParams[0].platform, Platform::huaweiRpk);
  EXPECT_EQ(record->adParams[1].platform, Platform::oppoApk);
  EXPECT_EQ(record->adParams[0].NativeIDS, (std::vector<std::string>{"a", "b"}));
}

TEST_F(AdParamFile, BadRecordsAreRefusedWithTheirPlace) {
  // A valid date for the field a row is not about, so that the row's own fault is the only one to
  // report.
  const std::string date = R"({"year": 2026, "month": 1, "day": 1, "hour": 0, "minute": 0, "second": 0})";
  struct Case {
    std::string text;
    // Mostly the path to the faulty value followed by the complaint, as in
    // "adParams[1].NativeIDS[0]", where list positions count from 0.
    std::string error;  // part of the one error line
  } cases[] = {
      {"not json", "not valid JSON"},
      {"\xff\xfe{}", "not valid JSON"},
      {R"({"type": "Other", "fields": {}})", "type: expected \"AdParamScriptObject\", got \"Other\""},
      {R"({"type": "AdParamScriptObject"})", "广告参数SO: fields: missing"},
      {Record("", ""), "广告参数SO: limitTime: missing"},
      {Record(R"("BlackWhiteOpen": 1,)"), "BlackWhiteOpen: expected true or false, got 1"},
      {Record(R"("HasTresure": true,)"), "HasTresure: unknown key \"HasTresure\" (did you mean \"HasTreasure\"?)"},
      {Record("", R"("limitTime": {"year": 2026, "month": 2, "day": 30, "hour": 0, "minute": 0, "second": 0},
                   "limitTime_treasure": )" +
                      date),
       "limitTime: day 30 is not in 2026-02"},
      {Record("", R"("limitTime": )" + date + R"(, "limitTime_treasure": {"year": "2026"})"),
       "limitTime_treasure.year: expected an integer, got \"2026\""},
      {Record("", R"("limitTime": {"year": 99999999999}, "limitTime_treasure": )" + date),
       "limitTime.year: 99999999999 is out of range"},
      {Record(R"("limitStrategy": {"start": {"hour": 7, "minute": 0}, "end": {"hour": 25, "minute": 61}},)"),
       "limitStrategy.end: hour 25 is not 0..23"},
      {Record(R"("limitStrategy": {"start": {"hour": 7, "minute": 61}},)"),
       "limitStrategy.start: minute 61 is not 0..59"},
      {Record(R"("adParams": [],)"), "adParams: no entry"},
      {Record(R"("adParams": {},)"), "adParams: expected a list of entries"},
      {Record(R"("adParams": [{"platform": 8}],)"), "adParams[0].platform: 8 is out of range (0 to 7)"},
      {Record(R"("adParams": [{"platform": "harmonyApk"}],)"), "adParams[0].platform: expected a platform"},
      {Record(R"("adParams": [{"BannerIDS": []}],)"), "adParams[0].BannerIDS: no id"},
      {Record(R"("adParams": [{}, {"NativeIDS": [1]}],)"), "adParams[1].NativeIDS[0]: expected a string, got 1"},
      {Record(R"("adParams": [{"startAllData": {"age": 9}}],)"), "adParams[0].startAllData.age: 9 is not 8, 12 or 16"},
      {Record(R"("adParams": [{"startAllData": {"company": null}}],)"), "startAllData.company: expected a string"},
  };
  // Values are not converted to fit: 1 is no boolean and "2026" no integer. Numbers must also fit
  // their field, so 99999999999, beyond a 32-bit int, is reported as out of range and not cut
  // down.
  for (const Case& c : cases) {
    // A new capture for each row keeps the count below at that row's own errors.
    eng::LogCapture logs;
    // The second argument is a label for the source; the parser puts it in front of the path in
    // its messages.
    EXPECT_EQ(AdParamScriptObject::Parse(c.text, "广告参数SO"), nullptr) << c.text;
    // Exactly one line even when a row has two faults: the end time with hour 25 and minute 61
    // reports only the hour. The assertion also stops the test before Lines()[0] could be read
    // from an empty log.
    ASSERT_EQ(logs.Count(eng::LogLevel::Error), 1u) << c.text;
    EXPECT_TRUE(logs.Contains(eng::LogLevel::Error, "ad parameters: 广告参数SO")) << logs.Lines()[0].text;
    EXPECT_TRUE(logs.Contains(eng::LogLevel::Error, c.error)) << logs.Lines()[0].text;
  }
}

}  // namespace
