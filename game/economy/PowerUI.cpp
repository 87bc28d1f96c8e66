/*
 * Refills a stored counter against the wall clock and shows it in a label. OnFirstFrame repairs or
 * creates the two stored values, pays one overdue point and books the first tick; from there
 * ComputePower books its own successor. The store is the source of truth: each tick reads the
 * counter and the due time back from it.
 */
#include "game/economy/PowerUI.h"

#include <charconv>
#include <limits>

#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/economy/ResourceMgr.h"
#include "game/framework/LocalPrefs.h"

namespace {
// 9999-12-31 23:59:59 UTC: later stored times are no times this game wrote.
constexpr std::int64_t kLastUnix_s = 253402300799;

// Days from 1970-01-01 to the civil date y-m-d (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  // Years are counted from March, so the leap day falls at the end and one formula gives the month
  // starts. 1970-01-01 becomes month 10 of 1969: era 4, yoe 369, doy 306, doe 135080, and the
  // result is 584388 + 135080 - 719468 = 0.
  y -= m <= 2;
  // Integer division truncates towards zero, so negative years are shifted first: year -1 gives
  // era -1, not 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}
}  // namespace

std::int64_t PowerUI::ToUnixEpochDate(const eng::LocalTime& t) {
  const std::int64_t local_s = DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
  // 08:00 on 1970-01-01 at an offset of 28800 s gives 28800 - 28800 = 0.
  return local_s - t.utc_offset_s;
}

std::int64_t PowerUI::Now() { return ToUnixEpochDate(eng::WallClock::Now()); }

std::int32_t PowerUI::Counter() const { return LocalPrefs::GetInt(Player_Coins, 0); }

void PowerUI::StoreNextPowerUp(std::int64_t unix_s) {
  nextPowerUp = unix_s;
  LocalPrefs::SetString(kNextPowerUpKey, std::to_string(unix_s));
}

std::optional<std::int64_t> PowerUI::ParseUnix(const std::string& text) {
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so the end is compared too: "12x" and
  // "300 " are refused, as are an empty text and a number too large for 64 bits.
  if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > kLastUnix_s) return std::nullopt;
  return value;
}

std::optional<std::int64_t> PowerUI::StoredNextPowerUp() {
  if (!LocalPrefs::HasKey(kNextPowerUpKey)) return std::nullopt;
  return ParseUnix(LocalPrefs::GetString(kNextPowerUpKey, ""));  // another type: the store warns
}

void PowerUI::Show() {
  if (eng::Label* l = power.Get()) l->SetText(std::to_string(Counter()));
}

void PowerUI::OnFirstFrame() {
  if (!power) return;
  GetEngine().GetClock().SetTimeScale(1);

  if (!LocalPrefs::HasKey(Player_Coins)) {
    LocalPrefs::SetInt(Player_Coins, kStartCounter);
  } else {
    // The sentinel comes back for a value of another type, which the store has already warned about.
    constexpr std::int32_t kNotInt = std::numeric_limits<std::int32_t>::min();
    const std::int32_t stored = LocalPrefs::GetInt(Player_Coins, kNotInt);
    if (stored < 0) {
      if (stored != kNotInt) {
        eng::Log::Warning("power counter \"{}\" is {}, below 0; set to {}", Player_Coins, stored, kStartCounter);
      }
      LocalPrefs::SetInt(Player_Coins, kStartCounter);
    } else if (stored > ResourceMgr::kMaxBalance) {
      eng::Log::Warning("power counter \"{}\" is {}, above {}; set to it", Player_Coins, stored,
                        ResourceMgr::kMaxBalance);
      LocalPrefs::SetInt(Player_Coins, ResourceMgr::kMaxBalance);
    }
  }

  const std::int64_t now = Now();
  std::optional<std::int64_t> stored_next = StoredNextPowerUp();
  if (!stored_next && LocalPrefs::HasKey(kNextPowerUpKey)) {
    eng::Log::Warning("\"{}\" is not a Unix time; made anew", kNextPowerUpKey);
  }
  if (stored_next) {
    nextPowerUp = *stored_next;
    if (now >= nextPowerUp) {
      LocalPrefs::SetInt(Player_Coins, ResourceMgr::Plus(Counter(), 1));
      // The due time must move on before the first tick: with 3 stored and two hours overdue, the
      // start gives 4, and a tick that still saw the old time would top the counter up to 10.
      StoreNextPowerUp(now + kRefillInterval_s);
    }
    eng::Log::Info("设定下一次体力补充时间===={}", nextPowerUp);
  } else {
    StoreNextPowerUp(now + kRefillInterval_s);
    eng::Log::Info("创建新的体力补充时间===={}", nextPowerUp);
  }
  eng::Log::Info("体力{}", Counter());
  Show();
  CallLater([this] { ComputePower(); }, kTick_s);
}

void PowerUI::ComputePower() {
  Show();
  // Booked before the returns below, so none of them ends the loop. Each call books one successor;
  // an extra call from elsewhere would start a second loop. The label was set just before, so a
  // point granted in this tick shows at the next.
  CallLater([this] { ComputePower(); }, kTick_s);
  std::optional<std::int64_t> stored_next = StoredNextPowerUp();
  const std::int64_t now = Now();
  if (!stored_next) {
    // Only another writer of the store gets here (the start mended it): begin again from now.
    eng::Log::Warning("\"{}\" is gone or not a Unix time; the next point is due in {} s", kNextPowerUpKey,
                      kRefillInterval_s);
    StoreNextPowerUp(now + kRefillInterval_s);
    return;
  }
  nextPowerUp = *stored_next;
  if (nextPowerUp > now) return;  // not yet, or the clock was set back
  const std::int64_t overdue_s = now - nextPowerUp;
  const std::int32_t counter = Counter();
  std::int32_t next_counter = ResourceMgr::Plus(counter, 1);
  // At 3600 s overdue a counter of 2 or 9 becomes 10, and 10 becomes 11; at 3599 s, 2 becomes 3.
  if (overdue_s >= kOverdue_s && counter <= kTopUp - 1) next_counter = kTopUp;
  LocalPrefs::SetInt(Player_Coins, next_counter);
  StoreNextPowerUp(now + kRefillInterval_s);
}

void PowerUI::DescribeFields(eng::Fields<PowerUI>& f) {
  f.Add("power", &PowerUI::power).Add("Player_Coins", &PowerUI::Player_Coins);
}
