/*
 * Supplies the current time as Unix seconds or local date fields, and converts between Unix
 * seconds and local text. Two independent optional values steer it: set_s replaces the system
 * clock, and fixed_offset_s replaces the time zone in both conversion directions. Now chains
 * UnixSeconds through ToLocal, whose stored offset Format then prints.
 */
#include "engine/platform/wall_clock.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace eng::WallClock {
namespace {
std::optional<std::int64_t> set_s;  // the stopped clock, when set
std::optional<int> fixed_offset_s;  // local = UTC + this, when set

std::int64_t SystemSeconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}
}  // namespace

std::int64_t UnixSeconds() { return set_s ? *set_s : SystemSeconds(); }

LocalTime Now() { return ToLocal(UnixSeconds()); }

LocalTime ToLocal(std::int64_t unix_s) {
  tzset();  // TZ may have changed since the last call
  std::time_t t = static_cast<std::time_t>(unix_s + fixed_offset_s.value_or(0));
  std::tm tm{};
  LocalTime out;
  out.unix_s = unix_s;
  bool ok = fixed_offset_s ? gmtime_r(&t, &tm) != nullptr : localtime_r(&t, &tm) != nullptr;
  if (!ok) return out;  // out of the C library's range: the epoch's fields
  // gmtime_r leaves the offset at 0, so the fixed one is filled in for utc_offset_s.
  if (fixed_offset_s) tm.tm_gmtoff = *fixed_offset_s;
  out.year = tm.tm_year + 1900;
  out.month = tm.tm_mon + 1;
  out.day = tm.tm_mday;
  out.hour = tm.tm_hour;
  out.minute = tm.tm_min;
  out.second = tm.tm_sec;
  out.weekday = tm.tm_wday;
  out.utc_offset_s = static_cast<int>(tm.tm_gmtoff);
  return out;
}

std::optional<std::int64_t> ParseLocal(std::string_view text) {
  std::string s(text);
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, used = 0;
  char sep = 0;
  int n = std::sscanf(s.c_str(), "%4d-%2d-%2d%c%2d:%2d%n:%2d%n", &y, &mo, &d, &sep, &h, &mi, &used, &sec, &used);
  // The first %n records the length up to the minutes, the second overwrites it once seconds are
  // read, so trailing text fails the size check either way.
  if (n < 6 || (sep != ' ' && sep != 'T') || static_cast<std::size_t>(used) != s.size()) return std::nullopt;
  if (n == 6) sec = 0;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 59 || h < 0 || mi < 0 || sec < 0) {
    return std::nullopt;
  }
  tzset();
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = sec;
  // -1 lets mktime decide whether daylight saving applies on that date.
  tm.tm_isdst = -1;
  std::time_t t = fixed_offset_s ? timegm(&tm) : std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1) || tm.tm_mday != d) return std::nullopt;  // 31 February and the like
  // At +28800, 08:00 is first read as 08:00 UTC, then moved back to 00:00 UTC.
  return static_cast<std::int64_t>(t) - fixed_offset_s.value_or(0);
}

std::string Format(const LocalTime& t) {
  // For example, -12600 s gives -210 minutes, printed as -0330.
  int off_min = t.utc_offset_s / 60;
  char sign = off_min < 0 ? '-' : '+';
  if (off_min < 0) off_min = -off_min;
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} {}{:02}{:02}", t.year, t.month, t.day, t.hour, t.minute,
                     t.second, sign, off_min / 60, off_min % 60);
}

void Set(std::int64_t unix_s) { set_s = unix_s; }
void Advance(std::int64_t delta_s) { set_s = UnixSeconds() + delta_s; }
void UseSystem() { set_s.reset(); }
bool IsSet() { return set_s.has_value(); }
void SetUtcOffset(std::optional<int> offset_s) { fixed_offset_s = offset_s; }

}  // namespace eng::WallClock
