// The advert gate: creation from the record, the limit check and its order,
// working hours and dates on the wall clock, the loops on game time, and what
// goes on to the dispatcher.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/resources.h"
#include "tests/game/shell/ads/adsdk_fixture.h"

namespace {

using namespace Vornak::ADParam;
using Strings = std::vector<std::string>;

// Most tests build the gate from a record with open limits, close one of them and read the effect
// from return values, statics and captured Info lines. Creation copies the record into statics and
// instance fields, the first frame starts the loops and the dispatch, and later frames drive the
// loops. Two clocks move apart: SetNow and Advance move the wall clock that dates and hours use,
// while Frames moves the game time that the loops use. The limits kept in statics are shared by
// all gates, so tests change them there and the fixture resets them.
class AdsdkTest : public AdsdkFixture {};

TEST_F(AdsdkTest, CreationCopiesTheRecordAndKeepsTheInstance) {
  auto record = OpenRecord();
  record->BlackWhiteOpen = false;
  record->HasTreasure = false;
  record->LimitWorkingTimeOpen = true;
  record->limitStrategy.start = time_h_m(9, 30);
  record->adParams[0].platform = Platform::oppoApk;
  record->adParams[0].appID = "app";
  // The capture starts before the gate is made, because the record is read and logged during
  // creation, before any frame runs.
  eng::LogCapture logs;
  ADSDK* sdk = MakeAdsdk(record);
  EXPECT_EQ(Infos(logs), (Strings{"获取广告参数，当前广告参数为：test，当前平台为：oppoApk", "设置参数"}));
  EXPECT_EQ(ADSDK::Instance(), sdk);
  EXPECT_TRUE(sdk->Owner()->KeptAcrossLoads());
  EXPECT_FALSE(ADSDK::BlackWhiteOpen);
  EXPECT_FALSE(ADSDK::HasTreasure);
  EXPECT_TRUE(ADSDK::LimitWorkingTimeOpen);
  EXPECT_EQ(ADSDK::platform, Platform::oppoApk);
  EXPECT_EQ(sdk->appID, "app");
  EXPECT_EQ(sdk->limit_start.hour, 9);
  EXPECT_EQ(sdk->limitTime, (DateTime{2026, 1, 1, 0, 0, 0}));
  EXPECT_EQ(eng::HttpRequestsPending(), 0u);  // region blocking off: no lookup
}

TEST_F(AdsdkTest, ShippedRecordLoadsByName) {
  eng::LogCapture logs;
  // A null record makes the gate warn and load the built-in one by name. That no error follows
  // shows that the shipped file was found and accepted.
  MakeAdsdk(nullptr);
  EXPECT_TRUE(logs.Has(eng::LogLevel::Warning, "广告参数为空，请检查ADSDK"));
  EXPECT_NE(ADSDK::Instance(), nullptr);
  EXPECT_EQ(logs.Count(eng::LogLevel::Error), 0u);
}

TEST_F(AdsdkTest, MissingOrEmptyRecordLeavesNoInstanceAndShowsNothing) {
  auto empty = OpenRecord();
  empty->adParams.clear();
  struct Case {
    std::shared_ptr<const Record> record;
    const char* assets_dir;
    std::string reason;
  } cases[] = {
      {nullptr, "/nonexistent", "广告参数SO.json: no such file"},
      {empty, nullptr, "ad parameters: adParams: no entry"},
  };
  for (const Case& c : cases) {
    // Only the row with a null record moves the assets directory: its load by name then finds no
    // file. The other row hands over a record, and its empty adParams is what gets refused.
    if (c.assets_dir) engine.GetResources().SetAssetsDir(c.assets_dir);
    eng::LogCapture logs;
    ADSDK* sdk = MakeAdsdk(c.record);
    EXPECT_TRUE(logs.Has(eng::LogLevel::Error, "广告参数SO没找到"));
    EXPECT_TRUE(logs.Contains(eng::LogLevel::Error, c.reason));
    // The instance is missing as soon as creation ends. The frames below then check that the
    // component, which still exists, starts nothing.
    EXPECT_EQ(ADSDK::Instance(), nullptr);
    Frames(2);
    EXPECT_TRUE(logs.Contains(eng::LogLevel::Error, "adverts stay off"));
    // A normal first frame turns isMiniGame false, as the loop test shows, so true here means the
    // start was not carried through.
    EXPECT_TRUE(ADSDK::isMiniGame);
    EXPECT_FALSE(logs.Contains(eng::LogLevel::Info, "调用banner"));
    EXPECT_EQ(ADSDK::InstanceOrLog("ResourceWnd"), nullptr);
    EXPECT_TRUE(logs.Contains(eng::LogLevel::Error, "ResourceWnd: no ADSDK instance"));
    // The failed gate goes and the assets directory is put back, so that the next row fails for
    // its own reason only.
    engine.DestroyNow(sdk->Owner());
    engine.GetResources().SetAssetsDir(BRAWLER_SOURCE_DIR "/assets");
  }
}

TEST_F(AdsdkTest, LimitCheckOrderAndReasons) {
  const char* kWhite = "屏蔽原因 : 当前为白包";
  const char* kNoAnswer = "当前地区被屏蔽原因 ： 广告初始化失败";
  const char* kRegion = "屏蔽原因 : 当前地区被屏蔽";
  const char* kHours = "屏蔽原因 : 当前工作时间被屏蔽";
  const char* kTime = "屏蔽原因 : 当前时间未到";
  const char* kTreasureTime = "宝箱屏蔽原因 : 当前时间未到";
  // The stopped clock stands at 23 December 2026, so these dates lie on either side of it.
  const DateTime future{2027, 1, 1, 0, 0, 0}, past{2026, 1, 1, 0, 0, 0};
  // Rows close several limits at once to pin the order: ad-free package, region, hours, date. The
  // first refusal ends the check, so row 1 has hours and dates closed too but logs only kWhite.
  // Row 2 gives two lines, because a missing region answer is reported before the region refusal.
  // Treasure uses its own date: row 6 passes although the advert date is still to come, and row 8
  // is the reverse.
  struct Case {
    bool white, region_on, region_answered, region_blocked, hours_on;
    DateTime limit, treasure;
    bool is_treasure;
    bool allowed;
    Strings logs;
  } cases[] = {
      {true, false, false, false, false, past, past, false, true, {}},
      {false, true, false, false, true, future, future, false, false, {kWhite}},
      {true, true, false, false, true, future, future, false, false, {kNoAnswer, kRegion}},
      {true, true, true, true, true, future, future, false, false, {kRegion}},
      {true, true, true, false, true, future, future, false, false, {kHours}},
      {true, false, false, false, false, future, past, false, false, {kTime}},
      {true, false, false, false, false, future, past, true, true, {}},
      {true, false, false, false, false, past, future, true, false, {kTreasureTime}},
      {true, false, false, false, false, past, future, false, true, {}},
  };
  // One gate serves all rows, since LimitCheck reads the statics and both dates anew on each call.
  // Every row therefore sets all of them, or a value from the row before would leak in.
  ADSDK* sdk = MakeAdsdk(OpenRecord());
  int row = 0;
  for (const Case& c : cases) {
    ADSDK::BlackWhiteOpen = c.white;
    ADSDK::LimitLocationOpen = c.region_on;
    ADSDK::isAdInit = c.region_answered;
    // The verdict is passed in as an argument. Rows 3 and 4 differ in it alone and stop at the
    // region and at the hours.
    ADSDK::IsLimitLocation(c.region_blocked);
    ADSDK::LimitWorkingTimeOpen = c.hours_on;
    sdk->limitTime = c.limit;
    sdk->limitTime_treasure = c.treasure;
    eng::LogCapture logs;
    EXPECT_EQ(sdk->LimitCheck(c.is_treasure), c.allowed) << "row " << row;
    EXPECT_EQ(Infos(logs), c.logs) << "row " << row;
    ++row;
  }
}

TEST_F(AdsdkTest, WorkingHoursOnTheWallClock) {
  ADSDK* sdk = MakeAdsdk(OpenRecord());
  ADSDK::LimitWorkingTimeOpen = true;
  // The default window runs from 7:00 to 19:00 on weekdays and is compared by the minute, with the
  // end minute included: 19:00:59 is still blocked and 19:01:00 is free.
  struct Case {
    const char* now;
    bool blocked;
  } cases[] = {
      {"2026-12-23 06:59:59", false}, {"2026-12-23 07:00:00", true},  {"2026-12-23 12:30:00", true},
      {"2026-12-23 19:00:00", true},  {"2026-12-23 19:00:59", true},  {"2026-12-23 19:01:00", false},
      {"2026-12-23 23:59:00", false}, {"2026-12-26 10:00:00", false},  // Saturday
      {"2026-12-27 10:00:00", false},                                  // Sunday
      {"2026-12-28 07:00:00", true},                                   // Monday
  };
  for (const Case& c : cases) {
    SetNow(c.now);
    EXPECT_EQ(sdk->IsWorkingHour(), c.blocked) << c.now;
  }
  // The start's minute is not read; the end's is.
  sdk->limit_start = time_h_m(7, 45);
  sdk->limit_end = time_h_m(18, 30);
  // 07:10 is before the 07:45 set above and is blocked all the same, because hour 7 is enough.
  // 18:31 is one minute past 18:30 and is free.
  SetNow("2026-12-23 07:10:00");
  EXPECT_TRUE(sdk->IsWorkingHour());
  SetNow("2026-12-23 18:31:00");
  EXPECT_FALSE(sdk->IsWorkingHour());
  // Noon on a Wednesday lies inside the window, so only the switch can make this false.
  ADSDK::LimitWorkingTimeOpen = false;
  SetNow("2026-12-23 12:00:00");
  EXPECT_FALSE(sdk->IsWorkingHour());
}

TEST_F(AdsdkTest, LimitTimeIsALocalMoment) {
  ADSDK* sdk = MakeAdsdk(OpenRecord());
  // 10:00 in UTC+8 is 02:00 UTC.
  EXPECT_EQ(ADSDK::ToUnixEpochDate({2026, 12, 23, 10, 0, 0}), 1797991200);
  // The limit is one second after the stopped clock's 10:00:00. Advancing by one second makes the
  // two equal, and the gate opens, so the limit moment itself counts as reached.
  sdk->limitTime = {2026, 12, 23, 10, 0, 1};
  eng::LogCapture logs;
  EXPECT_FALSE(sdk->LimitCheck(false));
  EXPECT_TRUE(logs.Has(eng::LogLevel::Info, "屏蔽原因 : 当前时间未到"));
  eng::WallClock::Advance(1);
  EXPECT_TRUE(sdk->LimitCheck(false));
  // A date that is no moment (set in code) keeps the gate closed.
  sdk->limitTime = {2026, 2, 30, 0, 0, 0};
  EXPECT_FALSE(sdk->IsLimitOver());
  EXPECT_TRUE(logs.Contains(eng::LogLevel::Error, "is no local time"));
}

TEST_F(AdsdkTest, LoopsRunEveryThirtySecondsOfGameTime) {
  // Capturing from before creation puts the whole start in one list, which pins the order:
  // parameters first, then native, then banner. Each advert is requested, passed by the limit
  // check and only then dispatched.
  eng::LogCapture logs;
  MakeAdsdk(OpenRecord());
  SetChannel(2);
  Frames(1);
  EXPECT_TRUE(logs.Has(eng::LogLevel::Info, "现在是ANDROID"));
  EXPECT_FALSE(ADSDK::isMiniGame);
  EXPECT_EQ(Infos(logs),
            (Strings{"获取广告参数，当前广告参数为：test，当前平台为：vivoApk", "设置参数", "现在是ANDROID",
                     "调用原生Other调用原生 - 当前NativeID===nt1", "显示原生Other调用原生 - 当前NativeID===nt1",
                     "KIVO_ANDROID 原生", "VIVO VIVOCommon =>10", "调用banner - 当前BannerID===bn1",
                     "显示banner - 当前BannerID===bn1", "KIVO_ANDROID banner", "VIVO VIVOCommon =>3"}));
  // After 29 seconds the wait of 30 is not over, so the count stays at 1. Two more frames bring it
  // to 31 seconds and the second run.
  Frames(29, 1.0f);
  EXPECT_EQ(CountInfo(logs, "调用banner - 当前BannerID===bn1"), 1u);
  Frames(2, 1.0f);
  EXPECT_EQ(CountInfo(logs, "调用banner - 当前BannerID===bn1"), 2u);
  EXPECT_EQ(CountInfo(logs, "KIVO_ANDROID 原生"), 2u);
  // Paused: the loops stand still.
  engine.GetClock().SetTimeScale(0);
  Frames(120, 1.0f);
  EXPECT_EQ(CountInfo(logs, "KIVO_ANDROID banner"), 2u);
  engine.GetClock().SetTimeScale(1);
  // The time gathered before the pause still counts. The loops stood at about 31 seconds, so 30
  // more reach 61 and pass the mark at 60 once, which gives the third run.
  Frames(30, 1.0f);
  EXPECT_EQ(CountInfo(logs, "KIVO_ANDROID banner"), 3u);
}

TEST_F(AdsdkTest, RefusedLoopsKeepRunning) {
  auto record = OpenRecord();
  record->BlackWhiteOpen = false;
  MakeAdsdk(record);
  eng::LogCapture logs;
  Frames(1);
  Frames(31, 1.0f);
  EXPECT_EQ(CountInfo(logs, "不显示banner - 被屏蔽 - 当前BannerID===bn1"), 2u);
  EXPECT_EQ(CountInfo(logs, "不显示原生 - 被屏蔽 - 当前NativeID===nt1"), 2u);
  // Two loops with two runs each make four checks. A refusal must not end a loop, or the count
  // would stop at 2.
  EXPECT_EQ(CountInfo(logs, "屏蔽原因 : 当前为白包"), 4u);
  EXPECT_EQ(CountInfo(logs, "KIVO_ANDROID banner"), 0u);
}

TEST_F(AdsdkTest, NativeIdsRotateThroughTheLoop) {
  auto record = OpenRecord();
  record->adParams[0].NativeIDS = {"a", "b"};
  MakeAdsdk(record);
  eng::LogCapture logs;
  Frames(1);
  Frames(30, 1.0f);
  Frames(30, 1.0f);
  Strings shown;
  // Only the request line starts with this text; the line for a shown advert begins differently,
  // so each run is counted once. Taking the last byte works because the ids are single letters.
  for (const std::string& line : Infos(logs))
    if (line.starts_with("调用原生Other")) shown.push_back(line.substr(line.size() - 1));
  // Three runs over two ids: the first one shown is the second in the list, then the order wraps
  // round.
  EXPECT_EQ(shown, (Strings{"b", "a", "b"}));
}

TEST_F(AdsdkTest, AdFreePackageRefusesGatedAdvertsOnly) {
  auto record = OpenRecord();
  record->BlackWhiteOpen = false;
  ADSDK* sdk = MakeAdsdk(record);
  SetChannel(2);
  Frames(1);
  // The capture starts after the first frame, so the refusals of the loops' first run stay out of
  // the counts.
  eng::LogCapture logs;
  EXPECT_FALSE(sdk->CanOpenTreasure());
  sdk->ShowBannerAd();
  sdk->ShowNativeAd(NativeType::Other);
  // One refusal each for the treasure, the banner and the native advert of type Other. Pause and
  // Result adverts below skip the check, and so does the video.
  EXPECT_EQ(CountInfo(logs, "屏蔽原因 : 当前为白包"), 3u);
  EXPECT_EQ(CountInfo(logs, "KIVO_ANDROID banner") + CountInfo(logs, "KIVO_ANDROID 原生"), 0u);
  sdk->ShowNativeAd(NativeType::Pause);
  sdk->ShowNativeAd(NativeType::Result);
  EXPECT_EQ(CountInfo(logs, "KIVO_ANDROID 原生"), 2u);
  int grants = 0;
  sdk->Reward([&grants] { ++grants; });
  HostReply(205, 1);
  EXPECT_EQ(grants, 1);
  EXPECT_EQ(CountInfo(logs, "屏蔽原因 : 当前为白包"), 3u);  // none of these was checked
}

TEST_F(AdsdkTest, HuaweiQuickGameRunsNoLoopsButServesRequests) {
  auto record = OpenRecord();
  record->adParams[0].platform = Platform::huaweiRpk;
  ADSDK* sdk = MakeAdsdk(record);
  SetChannel(3);
  eng::LogCapture logs;
  Frames(1);
  // 61 seconds would hold two more runs of a 30-second loop, so silence here means that no loop
  // was started, not that one is waiting.
  Frames(61, 1.0f);
  EXPECT_TRUE(logs.Has(eng::LogLevel::Info, "现在是ANDROID"));
  EXPECT_FALSE(logs.Contains(eng::LogLevel::Info, "调用banner"));
  EXPECT_FALSE(logs.Contains(eng::LogLevel::Info, "调用原生"));
  sdk->ShowNativeAd(NativeType::Pause);
  EXPECT_TRUE(logs.Has(eng::LogLevel::Info, "HUAWEI HUAWEICommon =>4"));
  int grants = 0;
  sdk->Reward([&grants] { ++grants; });
  HostReply(305, 1);
  EXPECT_EQ(grants, 1);
}

TEST_F(AdsdkTest, BeforeTheFirstFrameNothingGoesOut) {
  ADSDK* sdk = MakeAdsdk(OpenRecord());
  SetChannel(2);
  eng::LogCapture logs;
  int grants = 0;
  // Before the first frame the action is neither run on the spot nor passed to the dispatcher.
  // This differs from the case with isNative off, where it runs at once.
  sdk->Reward([&grants] { ++grants; });
  sdk->ShowNativeAd(NativeType::Pause);
  sdk->ShowBannerAd();  // logged and checked, but not dispatched
  EXPECT_EQ(grants, 0);
  EXPECT_FALSE(logs.Contains(eng::LogLevel::Info, "KIVO_ANDROID"));
  EXPECT_FALSE(logs.Has(eng::LogLevel::Info, "观看视频"));
  EXPECT_TRUE(logs.Has(eng::LogLevel::Info, "显示banner - 当前BannerID===bn1"));
}

TEST_F(AdsdkTest, RewardWithoutDispatchRunsAtOnceAndTreasureNeedsHasTreasure) {
  ADSDK* sdk = MakeAdsdk(OpenRecord());
  Frames(1);
  // With isNative off, Reward calls the action itself and needs no reply from the host. The empty
  // action adds nothing to the count and must not be called.
  sdk->isNative = false;
  int grants = 0;
  sdk->Reward([&grants] { ++grants; });
  sdk->Reward({});
  EXPECT_EQ(grants, 1);
  eng::LogCapture logs;
  EXPECT_TRUE(sdk->CanOpenTreasure());
  EXPECT_TRUE(logs.Has(eng::LogLevel::Info, "打开宝箱"));
  ADSDK::HasTreasure = false;
  logs.Clear();
  EXPECT_FALSE(sdk->CanOpenTreasure());
  // An empty log shows that HasTreasure is tested before the limits: even an open gate is not
  // asked.
  EXPECT_TRUE(logs.Lines().empty());
}

TEST_F(AdsdkTest, DuplicateOverwritesTheLiveStrategyAndGoes) {
  ADSDK* live = MakeAdsdk(OpenRecord());
  Frames(1);
  auto other = OpenRecord();
  other->HasTreasure = false;
  other->limitTime = SerializableDateTime({2026, 6, 1, 0, 0, 0});
  other->limitStrategy.end = time_h_m(18, 0);
  other->adParams[0].BannerIDS = {"dup-bn"};
  other->adParams[0].NativeIDS = {"dup-a", "dup-b"};
  eng::LogCapture logs;
  // A Ref turns false once its object is destroyed, so it can still be tested after the frame
  // below, where a plain pointer would dangle. The live gate has taken over the new values by the
  // time creation ends; the duplicate itself goes with the next frame.
  eng::Ref<ADSDK> dup = MakeAdsdk(other, "ADSDK (2)");
  EXPECT_EQ(ADSDK::Instance(), live);
  EXPECT_FALSE(ADSDK::HasTreasure);
  EXPECT_EQ(live->BannerIDS, Strings{"dup-bn"});
  EXPECT_EQ(live->NativeIDS, (Strings{"dup-a", "dup-b"}));
  EXPECT_EQ(live->limitTime, (DateTime{2026, 6, 1, 0, 0, 0}));
  EXPECT_EQ(live->limit_end.hour, 18);
  EXPECT_TRUE(logs.Has(eng::LogLevel::Info, "设置参数"));
  Frames(1);
  EXPECT_FALSE(dup);
  EXPECT_EQ(engine.Find("ADSDK (2)"), nullptr);
  EXPECT_EQ(ADSDK::Instance(), live);
}

TEST_F(AdsdkTest, InstanceSurvivesSceneLoads) {
  ADSDK* sdk = MakeAdsdk(OpenRecord());
  ASSERT_TRUE(engine.Scenes().LoadNow(1));
  // The frame after the load gives a pending destruction time to take effect before the instance
  // is compared.
  Frames(1);
  EXPECT_EQ(ADSDK::Instance(), sdk);
}

}  // namespace
