// The wall clock: local time in the process's time zone, and the seam that
// sets and moves it.
#include "engine/platform/wall_clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace eng {
namespace {

// The TZ variable, the set time and the fixed UTC offset all outlive a single test, so the
// destructor puts all three back and no case inherits another's clock.
class WallClockTest : public ::testing::Test {
 protected:
  WallClockTest() {
    const char* tz = std::getenv("TZ");
    // Copied into a string because a later setenv may invalidate the pointer that getenv returned.
    if (tz) saved_tz_ = tz;
    // Keeps an unset TZ apart from an empty one, so the destructor knows whether to restore or
    // unset it.
    had_tz_ = tz != nullptr;
  }
  ~WallClockTest() override {
    if (had_tz_) setenv("TZ", saved_tz_.c_str(), 1);
    else unsetenv("TZ");
    WallClock::UseSystem();
    WallClock::SetUtcOffset(std::nullopt);
  }
  // Changes only the environment and makes no tzset call, so the tests also check that WallClock
  // notices a new TZ by itself.
  static void Zone(const char* tz) { setenv("TZ", tz, 1); }

 private:
  std::string saved_tz_;
  bool had_tz_ = false;
};

TEST_F(WallClockTest, LocalTimeFollowsTheTimeZone) {
  struct Case {
    const char* tz;
    std::int64_t unix_s;
    LocalTime want;  // unix_s is copied from the case
  };
  // 2026-12-26 22:59:30 UTC is a Saturday; Sunday morning in UTC+8.
  const std::int64_t t = 1798325970;
  // POSIX TZ strings count hours west of UTC as positive, the reverse of utc_offset_s: "XYZ+5:30"
  // turns 22:59:30 into 17:29:30 with an offset of -19800. Weekdays run from 0 for Sunday to 6 for
  // Saturday.
  const Case cases[] = {
      {"UTC0", t, {t, 2026, 12, 26, 22, 59, 30, 6, 0}},
      {"CST-8", t, {t, 2026, 12, 27, 6, 59, 30, 0, 8 * 3600}},
      {"XYZ+5:30", t, {t, 2026, 12, 26, 17, 29, 30, 6, -(5 * 3600 + 1800)}},
      // Daylight saving time: 2026-07-01 12:00:00 UTC in a zone of UTC-5, summer UTC-4.
      {"EST5EDT,M3.2.0,M11.1.0", 1782907200, {1782907200, 2026, 7, 1, 8, 0, 0, 3, -4 * 3600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tz);
    Zone(c.tz);
    WallClock::Set(c.unix_s);
    LocalTime now = WallClock::Now();
    EXPECT_EQ(WallClock::UnixSeconds(), c.unix_s);
    EXPECT_EQ(now.unix_s, c.want.unix_s);
    EXPECT_EQ(now.year, c.want.year);
    EXPECT_EQ(now.month, c.want.month);
    EXPECT_EQ(now.day, c.want.day);
    EXPECT_EQ(now.hour, c.want.hour);
    EXPECT_EQ(now.minute, c.want.minute);
    EXPECT_EQ(now.second, c.want.second);
    EXPECT_EQ(now.weekday, c.want.weekday);
    EXPECT_EQ(now.utc_offset_s, c.want.utc_offset_s);
  }
  Zone("CST-8");
  // ToLocal converts its argument, not the set time, which is still the last case's 1782907200.
  EXPECT_EQ(WallClock::Format(WallClock::ToLocal(t)), "2026-12-27 06:59:30 +0800");
}

TEST_F(WallClockTest, ParsesLocalTimesAndRefusesImpossibleOnes) {
  Zone("CST-8");
  EXPECT_EQ(WallClock::ParseLocal("2026-12-27 06:59:30"), 1798325970);
  EXPECT_EQ(WallClock::ParseLocal("2026-12-27T06:59:30"), 1798325970);
  // Missing seconds count as zero, which gives 30 less than the value above.
  EXPECT_EQ(WallClock::ParseLocal("2026-12-27T06:59"), 1798325940);
  // Out-of-range fields must fail, not roll over as mktime would do, turning 30 February into 2
  // March.
  for (const char* bad : {"", "2026-12-27", "2026-12-27 25:61:00", "2026-02-30 10:00:00", "2026-13-01 10:00:00",
                          "2026-12-27 06:59:30 trailing", "tomorrow", "2026-12-27x06:59:30"}) {
    EXPECT_EQ(WallClock::ParseLocal(bad), std::nullopt) << bad;
  }
}

TEST_F(WallClockTest, SetAdvanceAndBackToTheSystem) {
  WallClock::Set(1000);
  EXPECT_TRUE(WallClock::IsSet());
  WallClock::Advance(3600);
  EXPECT_EQ(WallClock::UnixSeconds(), 4600);
  WallClock::Advance(-7200);  // the player set the date back
  // 4600 - 7200: times before 1970 stay negative and are not clamped to zero.
  EXPECT_EQ(WallClock::UnixSeconds(), -2600);
  WallClock::UseSystem();
  EXPECT_FALSE(WallClock::IsSet());
  // The two clocks are read at slightly different moments, hence the tolerance of two seconds.
  EXPECT_NEAR(static_cast<double>(WallClock::UnixSeconds()), static_cast<double>(std::time(nullptr)), 2.0);
}

TEST_F(WallClockTest, AFixedOffsetOverridesTheTimeZoneUntilCleared) {
  Zone("America/New_York");
  WallClock::SetUtcOffset(8 * 3600);
  // 2027-01-06 19:00 at UTC+8 is 11:00 UTC, whatever TZ says (and no daylight saving).
  EXPECT_EQ(WallClock::ParseLocal("2027-01-06T19:00:00"), 1799233200);
  WallClock::Set(1799233200);
  LocalTime t = WallClock::Now();
  EXPECT_EQ(t.hour, 19);
  EXPECT_EQ(t.utc_offset_s, 8 * 3600);
  EXPECT_EQ(WallClock::Format(t), "2027-01-06 19:00:00 +0800");
  // A new offset changes only the local view; the set instant stays 11:00 UTC, shown here as
  // 07:30.
  WallClock::SetUtcOffset(-(3 * 3600 + 30 * 60));  // UTC-03:30
  EXPECT_EQ(WallClock::Format(WallClock::Now()), "2027-01-06 07:30:00 -0330");
  EXPECT_EQ(WallClock::ParseLocal("2027-02-29 10:00:00"), std::nullopt);
  WallClock::SetUtcOffset(std::nullopt);
  EXPECT_EQ(WallClock::Now().hour, 6);  // New York, UTC-5 in January
}

}  // namespace
}  // namespace eng
