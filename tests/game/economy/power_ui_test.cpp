// The power display's wall-clock refill: start-up, the 300 s refill, the
// hour boundary, closed and suspended games, the stopped game clock, a clock
// set back, bad stored values, and the Unix conversion.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "engine/core/clock.h"
#include "engine/platform/wall_clock.h"
#include "game/economy/PowerUI.h"
#include "tests/game/economy/economy_fixture.h"

namespace {

class PowerUITest : public EconomyFixture {
 protected:
  // A display with a label (or none), started by one frame.
  PowerUI* Start(bool with_label = true) {
    engine.BeginBatch();
    eng::Object* obj = engine.CreateObject("PowerUI");
    label = with_label ? obj->AddComponent<eng::Label>() : nullptr;
    PowerUI* ui = obj->AddComponent<PowerUI>();
    ui->power = label;
    engine.EndBatch();
    Frames(1);
    return ui;
  }
  // One tick's worth of game time (the tick is 1 s of game time).
  void Tick() { Frames(4, 0.25f); }
  static std::int64_t Now() { return eng::WallClock::UnixSeconds(); }
  static int Counter() { return LocalPrefs::GetInt("power", -1); }
  static std::string Next() { return LocalPrefs::GetString("nextPowerUp", "?"); }
  std::string Shown() const { return label ? label->Text() : "?"; }

  eng::Label* label = nullptr;
};

TEST_F(PowerUITest, EmptyStoreStartsAtFiveAndRefillsEveryFiveMinutesFromTheTick) {
  eng::LogCapture log;
  const std::int64_t t0 = Now();
  Start();
  EXPECT_EQ(Counter(), 5);
  EXPECT_EQ(Shown(), "5");
  EXPECT_EQ(Next(), std::to_string(t0 + 300));
  EXPECT_TRUE(log.Has(eng::LogLevel::Info, "创建新的体力补充时间====" + std::to_string(t0 + 300)));
  EXPECT_TRUE(log.Has(eng::LogLevel::Info, "体力5"));
  EXPECT_FALSE(LocalPrefs::HasKey("CurrentPowerNum"));  // not the match's power balance

  eng::WallClock::Advance(299);
  Tick();
  EXPECT_EQ(Counter(), 5);
  for (int n = 6; n <= 8; ++n) {
    SCOPED_TRACE(n);
    eng::WallClock::Advance(n == 6 ? 1 : 300);
    Tick();
    EXPECT_EQ(Counter(), n);
    EXPECT_EQ(Shown(), std::to_string(n - 1));  // the label catches up one tick later
    EXPECT_EQ(Next(), std::to_string(Now() + 300));
    Tick();
    EXPECT_EQ(Shown(), std::to_string(n));
  }
}

TEST_F(PowerUITest, AStartAfterTheRefillTimeGivesOnePointHoweverLongTheGameWasClosed) {
  for (std::int64_t closed_s : {300, 7200, 30 * 86400}) {
    SCOPED_TRACE(closed_s);
    LocalPrefs::SetInt("power", 3);
    LocalPrefs::SetString("nextPowerUp", std::to_string(Now() - closed_s + 300));
    eng::LogCapture log;
    PowerUI* ui = Start();
    EXPECT_EQ(Counter(), 4);
    EXPECT_EQ(Next(), std::to_string(Now() + 300));
    EXPECT_TRUE(log.Has(eng::LogLevel::Info, "设定下一次体力补充时间====" + std::to_string(Now() + 300)));
    EXPECT_TRUE(log.Has(eng::LogLevel::Info, "体力4"));
    Tick();
    EXPECT_EQ(Counter(), 4);
    engine.DestroyNow(ui->Owner());
  }
}

TEST_F(PowerUITest, AnOverdueOfAnHourTopsUpToTenWhileTheGameWasSuspended) {
  struct Row {
    int counter;
    std::int64_t overdue_s;
    int after;
  } rows[] = {
      {4, 3599, 5}, {4, 3600, 10}, {4, 5400, 10},  // a 90-minute suspension
      {12, 5400, 13}, {9, 3600, 10}, {10, 3600, 11}, {0, 86400, 10},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "counter " << row.counter << ", overdue " << row.overdue_s);
    LocalPrefs::SetInt("power", row.counter);
    LocalPrefs::SetString("nextPowerUp", std::to_string(Now() + 300));
    PowerUI* ui = Start();
    // Suspended: the wall clock moves, game time does not; the first frame
    // back is a short one (the frame pacer caps it).
    eng::WallClock::Advance(300 + row.overdue_s);
    Frames(1, 0.1f);
    Tick();
    EXPECT_EQ(Counter(), row.after);
    EXPECT_EQ(Next(), std::to_string(Now() + 300));
    engine.DestroyNow(ui->Owner());
  }
}

TEST_F(PowerUITest, TheTickStandsStillAtTimeScaleZero) {
  Start();
  engine.GetClock().SetTimeScale(0);
  eng::WallClock::Advance(600);
  for (int i = 0; i < 10; ++i) Tick();
  EXPECT_EQ(Counter(), 5);
  engine.GetClock().SetTimeScale(1);
  Tick();
  EXPECT_EQ(Counter(), 6);  // overdue 300 s: one point
}

TEST_F(PowerUITest, AClockSetBackGrantsNothingAndLeavesTheRefillTimeAlone) {
  Start();
  eng::WallClock::Advance(300);
  Tick();
  ASSERT_EQ(Counter(), 6);
  const std::string next = Next();
  eng::WallClock::Advance(-86400);
  for (int i = 0; i < 5; ++i) Tick();
  EXPECT_EQ(Counter(), 6);
  EXPECT_EQ(Next(), next);

  // Started again on the set-back clock: the same.
  Start();
  EXPECT_EQ(Counter(), 6);
  EXPECT_EQ(Next(), next);
  // Once the clock reaches the refill time again, refills go on.
  eng::WallClock::Advance(86400 + 300);
  Tick();
  EXPECT_EQ(Counter(), 7);
}

TEST_F(PowerUITest, WithoutALabelNothingHappensWithOneItResumesAPausedGame) {
  engine.GetClock().SetTimeScale(0);
  eng::LogCapture log;
  Start(/*with_label=*/false);
  EXPECT_EQ(TimeScale(), 0.0f);
  EXPECT_FALSE(LocalPrefs::HasKey("power"));
  EXPECT_FALSE(LocalPrefs::HasKey("nextPowerUp"));
  EXPECT_EQ(log.Lines().size(), 0u);

  Start();
  EXPECT_EQ(TimeScale(), 1.0f);
}

TEST_F(PowerUITest, BadStoredValuesAreMendedAtStartWithAWarning) {
  struct Row {
    const char* what;
    void (*store)();
    int counter;      // after the start
    bool next_anew;   // "nextPowerUp" made anew from now
  } rows[] = {
      {"counter as text", [] { LocalPrefs::SetString("power", "many"); }, 5, true},
      {"negative counter", [] { LocalPrefs::SetInt("power", -7); }, 5, true},
      {"huge counter", [] { LocalPrefs::SetInt("power", std::numeric_limits<std::int32_t>::max()); },
       ResourceMgr::kMaxBalance, true},
      {"refill time not a number", [] { LocalPrefs::SetString("nextPowerUp", "soon"); }, 5, true},
      {"refill time negative", [] { LocalPrefs::SetString("nextPowerUp", "-5"); }, 5, true},
      {"refill time too large", [] { LocalPrefs::SetString("nextPowerUp", "99999999999999999999"); }, 5, true},
      {"refill time as an integer", [] { LocalPrefs::SetInt("nextPowerUp", 12); }, 5, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    LocalPrefs::DeleteAll();
    row.store();
    eng::LogCapture log;
    PowerUI* ui = Start();
    EXPECT_EQ(Counter(), row.counter);
    if (row.next_anew) {
      EXPECT_EQ(Next(), std::to_string(Now() + 300));
    }
    EXPECT_GE(log.Count(eng::LogLevel::Warning), 1u);
    EXPECT_EQ(log.Count(eng::LogLevel::Error), 0u);
    // No warning on every tick after the mend.
    log.Clear();
    Tick();
    EXPECT_EQ(log.Count(eng::LogLevel::Warning), 0u);
    // The refill still works; a counter at the cap stays there.
    eng::WallClock::Advance(300);
    Tick();
    EXPECT_EQ(Counter(), std::min(row.counter + 1, ResourceMgr::kMaxBalance));
    engine.DestroyNow(ui->Owner());
  }
}

TEST(PowerUIClock, ToUnixEpochDateTakesTheLocalTimeWithItsOffset) {
  eng::LocalTime t;
  t.year = 1970, t.month = 1, t.day = 1, t.hour = 8, t.utc_offset_s = 8 * 3600;
  EXPECT_EQ(PowerUI::ToUnixEpochDate(t), 0);
  t = {};
  t.year = 2026, t.month = 12, t.day = 24, t.hour = 2, t.minute = 30, t.utc_offset_s = -5 * 3600;
  EXPECT_EQ(PowerUI::ToUnixEpochDate(t), 1798097400);  // 2026-12-24 07:30:00 UTC

  // The wall clock's local time in several zones converts back to its Unix time.
  const char* saved = std::getenv("TZ");
  const std::string saved_tz = saved ? saved : "";
  for (const char* tz : {"UTC0", "CST-8", "EST5", "NST3:30"}) {
    setenv("TZ", tz, 1);
    for (std::int64_t u : {std::int64_t{0}, std::int64_t{951782400}, std::int64_t{1798072938}}) {
      EXPECT_EQ(PowerUI::ToUnixEpochDate(eng::WallClock::ToLocal(u)), u) << tz << " " << u;
    }
  }
  if (saved)
    setenv("TZ", saved_tz.c_str(), 1);
  else
    unsetenv("TZ");
}

}  // namespace
