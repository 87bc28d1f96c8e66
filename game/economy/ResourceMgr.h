#pragma once
// ResourceMgr: the two persistent balances, coins and power (the match entry
// fee). Made on the first ResourceMgr::Instance(), which reads both from the
// settings store; kept for the process.
//
//   ResourceMgr& r = ResourceMgr::Instance();
//   r.OnPowerChange.Add(refresh);          // raised after Power changed
//   r.SetPower(r.Power() - 1);             // stored under "CurrentPowerNum" at once
//
// Stored keys: "CurrentCoinNum" (default 1000) and "CurrentPowerNum" (default
// 5). The defaults are not written back: a key exists only after its
// balance's first change. Writing the current value again stores nothing and
// raises nothing. The setters take any value; keeping power from going below
// 0 is the caller's duty (the menu checks Power() > 0 before it spends).
//
// Stored values that cannot be a balance (a damaged file, an older build, a
// player's edit) are read, with one warning each, as follows: another type ->
// the default (the store's warning); negative -> the default; above
// kMaxBalance -> kMaxBalance. Grants add with Plus, which stops at
// kMaxBalance, so a balance never overflows into a negative one.
//
// Main thread only.
#include <cstdint>

#include "engine/core/handler.h"
#include "game/framework/Singleton.h"

enum class ResourceTypeEnum : std::int32_t { Power = 0, Coin = 1 };

class ResourceMgr : public SingletonClass<ResourceMgr> {
 public:
  static constexpr const char* kCoinKey = "CurrentCoinNum";
  static constexpr const char* kPowerKey = "CurrentPowerNum";
  static constexpr std::int32_t kDefaultCoin = 1000;
  static constexpr std::int32_t kDefaultPower = 5;
  static constexpr std::int32_t kMaxBalance = 999'999'999;

  eng::Event<> OnCoinChange;
  eng::Event<> OnPowerChange;

  ResourceMgr();
  // The instance if it has been made, else nullptr; never makes one (for
  // listeners leaving at shutdown).
  static ResourceMgr* IfMade() { return instance.get(); }

  std::int32_t Coin() const { return coin; }
  std::int32_t Power() const { return power; }
  void SetCoin(std::int32_t value);
  void SetPower(std::int32_t value);

  // balance + amount, at most kMaxBalance (what every grant stores).
  static std::int32_t Plus(std::int32_t balance, std::int32_t amount);

 private:
  std::int32_t coin;
  std::int32_t power;
};
