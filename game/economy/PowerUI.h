#pragma once
// PowerUI: a power counter of its own, shown in a label and refilled over
// wall-clock time. Not the match's power balance (ResourceMgr::Power): it
// neither reads nor changes that.
//
// Stored: the counter under the key in Player_Coins ("power"), 5 when absent
// at start; "nextPowerUp", the Unix time [s] of the next point as decimal
// text, now + 300 when absent at start.
//
// At its first frame (nothing at all without a label): time scale back to 1,
// the counter and "nextPowerUp" made when absent, one point when the refill
// time has passed (however long the game was closed), then ComputePower every
// 1 s of game time for as long as it lives. A tick shows the stored counter,
// then, once now >= nextPowerUp: overdue < 3600 s gives +1; an overdue of an
// hour or more tops a counter of 9 or less up to 10 (else +1); the next point
// is due 300 s after the tick. The tick runs on scaled game time: it stands
// still at time scale 0 and while the game is suspended, and the first tick
// after compares against the wall clock.
//
// Log lines: "设定下一次体力补充时间====<t>", "创建新的体力补充时间====<t>", "体力<n>".
// Bad stored values are mended at start with one warning: a counter that is
// not a non-negative integer is set to 5 again (above the balance cap: the
// cap); a "nextPowerUp" that is not a decimal Unix time is made anew. A clock
// set back (now < nextPowerUp) grants nothing and leaves "nextPowerUp" alone.
//
// "Now" is eng::WallClock::Now() through ToUnixEpochDate. Main thread only.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "engine/platform/wall_clock.h"
#include "engine/ui/widgets.h"

class PowerUI : public eng::Component {
 public:
  static constexpr std::int64_t kRefillInterval_s = 300;
  static constexpr std::int64_t kOverdue_s = 3600;
  static constexpr std::int32_t kTopUp = 10;
  static constexpr std::int32_t kStartCounter = 5;
  static constexpr float kTick_s = 1.0f;  // game time
  static constexpr const char* kNextPowerUpKey = "nextPowerUp";

  eng::Ref<eng::Label> power;          // field "power": shows the counter
  std::int64_t nextPowerUp = 0;        // Unix time [s] of the next point
  std::string Player_Coins = "power";  // field "Player_Coins": the counter's store key

  // One tick of the refill loop; schedules the next one first.
  void ComputePower();
  // A local date-time with its offset, as whole seconds since 1970-01-01 00:00:00 UTC.
  static std::int64_t ToUnixEpochDate(const eng::LocalTime& dateTime);

  void OnFirstFrame() override;
  static void DescribeFields(eng::Fields<PowerUI>& f);

 private:
  static std::int64_t Now();
  std::int32_t Counter() const;
  void StoreNextPowerUp(std::int64_t unix_s);
  // A decimal Unix time from 1970 to 9999, else nullopt.
  static std::optional<std::int64_t> ParseUnix(const std::string& text);
  // The stored "nextPowerUp", or nullopt when absent or not a Unix time.
  static std::optional<std::int64_t> StoredNextPowerUp();
  void Show();
};
