/*
 * Loads two balances once, brought into range, and passes each later change through Assign, which
 * updates the member, the store and the listeners in that order.
 */
#include "game/economy/ResourceMgr.h"

#include <algorithm>
#include <limits>
#include <string>

#include "engine/core/log.h"
#include "game/framework/LocalPrefs.h"

namespace {
std::int32_t ReadStoredBalance(const std::string& key, std::int32_t defaultValue) {
  const std::int32_t value = LocalPrefs::GetInt(key, defaultValue);  // another type: the store warns
  if (value < 0) {
    eng::Log::Warning("stored balance \"{}\" is {}, below 0; read as {}", key, value, defaultValue);
    return defaultValue;
  }
  if (value > ResourceMgr::kMaxBalance) {
    eng::Log::Warning("stored balance \"{}\" is {}, above {}; read as {}", key, value, ResourceMgr::kMaxBalance,
                      ResourceMgr::kMaxBalance);
    return ResourceMgr::kMaxBalance;
  }
  return value;
}
}  // namespace

ResourceMgr::ResourceMgr()
    : coin(ReadStoredBalance(kCoinKey, kDefaultCoin)), power(ReadStoredBalance(kPowerKey, kDefaultPower)) {}

namespace {
void Assign(std::int32_t& field, std::int32_t value, const char* key, eng::Event<>& changed) {
  if (value == field) return;
  // Listeners such as RefreshUI read the balance back through the getters, so the member must hold
  // the new value before the event is raised.
  field = value;
  LocalPrefs::SetInt(key, value);
  changed.Invoke();
}
}  // namespace

void ResourceMgr::SetCoin(std::int32_t value) { Assign(coin, value, kCoinKey, OnCoinChange); }
void ResourceMgr::SetPower(std::int32_t value) { Assign(power, value, kPowerKey, OnPowerChange); }

std::int32_t ResourceMgr::Plus(std::int32_t balance, std::int32_t amount) {
  // Summed in 64 bits because two large int32 values could overflow. 999999500 plus 1000 comes
  // back as 999999999; there is no floor at 0, so 4 plus -5 gives -1.
  const std::int64_t sum = static_cast<std::int64_t>(balance) + amount;
  constexpr std::int64_t kLowest = std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, kLowest, kMaxBalance));
}
