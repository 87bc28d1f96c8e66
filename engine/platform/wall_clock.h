#pragma once
// The wall clock: the date and time of the world outside the game (the power
// refill, the advert gate's working hours and dates). Game time and real time
// are on eng::Clock; this is the only place that reads the system clock for
// "now", so tests and the headless runner can set it and move it.
//
// Local time follows the process's time zone (the TZ environment variable,
// else the system's), read again at each call.
//
// Main thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace eng {

struct LocalTime {
  std::int64_t unix_s = 0;  // whole seconds since 1970-01-01 00:00:00 UTC
  int year = 1970;
  int month = 1;            // 1..12
  int day = 1;              // 1..31
  int hour = 0;             // 0..23
  int minute = 0;           // 0..59
  int second = 0;           // 0..60
  int weekday = 4;          // 0 Sunday .. 6 Saturday
  int utc_offset_s = 0;     // local minus UTC, e.g. +28800 for UTC+8
};

namespace WallClock {

// Now, as Unix seconds and as local time.
std::int64_t UnixSeconds();
LocalTime Now();

// `unix_s` in the local time zone.
LocalTime ToLocal(std::int64_t unix_s);
// "2026-12-24 08:00:00", "2026-12-24T08:00:00" or "2026-12-24T08:00" read
// as local time; nullopt when the text is no such time.
std::optional<std::int64_t> ParseLocal(std::string_view text);
// "2026-12-24 08:00:00 +0800"
std::string Format(const LocalTime& t);

// The seam for tests and the headless runner: Set stops the clock at
// `unix_s`; Advance moves a set clock (or the system's, which it then sets)
// by `delta_s`, backwards too; UseSystem returns to the system clock.
void Set(std::int64_t unix_s);
void Advance(std::int64_t delta_s);
void UseSystem();
bool IsSet();
// Local time (Now, ToLocal, ParseLocal) at a fixed offset from UTC, in
// seconds east of Greenwich (+28800 for UTC+8), instead of the time zone's;
// nullopt goes back to the time zone.
void SetUtcOffset(std::optional<int> offset_s);

}  // namespace WallClock
}  // namespace eng
