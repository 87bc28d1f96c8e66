// The balances: store defaults, the setter's write-and-raise, read-back after
// a restart, stored values that cannot be a balance, and the grants' cap.
#include <gtest/gtest.h>

#include <limits>

#include "game/economy/ResourceMgr.h"
#include "game/framework/LocalPrefs.h"
#include "tests/game/shell/shell_fixture.h"

namespace {

// The balance manager is a process-wide singleton, so each test drops it at both ends; otherwise
// one test's balances would still be held when the next one starts.
class ResourceMgrTest : public ::testing::Test {
 protected:
  // The settings member is built before this body runs and destroyed after the destructor body, so
  // both resets happen while the test's own store is in place.
  ResourceMgrTest() { ResourceMgr::ResetInstanceForTests(); }
  ~ResourceMgrTest() override { ResourceMgr::ResetInstanceForTests(); }
  TempSettings settings;
};

TEST_F(ResourceMgrTest, FreshStoreGivesTheDefaultsWithoutWritingThem) {
  ResourceMgr& r = ResourceMgr::Instance();
  EXPECT_EQ(r.Coin(), 1000);
  EXPECT_EQ(r.Power(), 5);
  EXPECT_FALSE(LocalPrefs::HasKey("CurrentCoinNum"));
  EXPECT_FALSE(LocalPrefs::HasKey("CurrentPowerNum"));
}

TEST_F(ResourceMgrTest, AChangeIsStoredAndRaisedOnceTheSameValueNeither) {
  ResourceMgr& r = ResourceMgr::Instance();
  int coin_events = 0, power_events = 0;
  r.OnCoinChange.Add([&] { ++coin_events; });
  r.OnPowerChange.Add([&] { ++power_events; });

  // 1000 and 5 are what the fresh store already yields, so these calls change nothing and must
  // neither raise an event nor create a key.
  r.SetCoin(1000);
  r.SetPower(5);
  EXPECT_EQ(coin_events + power_events, 0);
  EXPECT_FALSE(LocalPrefs::HasKey("CurrentCoinNum"));
  EXPECT_FALSE(LocalPrefs::HasKey("CurrentPowerNum"));

  r.SetCoin(2000);
  // The first call takes power from 5 to 0 and raises the event; the second finds 0 already there,
  // which is why one event is expected from two calls.
  r.SetPower(0);
  r.SetPower(0);
  EXPECT_EQ(coin_events, 1);
  EXPECT_EQ(power_events, 1);
  EXPECT_EQ(LocalPrefs::GetInt("CurrentCoinNum", -1), 2000);
  EXPECT_EQ(LocalPrefs::GetInt("CurrentPowerNum", -1), 0);

  // Read back after the game starts again.
  TempSettings::Restart();
  // Without this reset the old instance would answer from memory and the test would not show that
  // the values were stored.
  ResourceMgr::ResetInstanceForTests();
  EXPECT_EQ(ResourceMgr::Instance().Coin(), 2000);
  EXPECT_EQ(ResourceMgr::Instance().Power(), 0);
}

TEST_F(ResourceMgrTest, StoredValuesThatCannotBeABalanceAreReadSafelyWithOneWarning) {
  struct Row {
    const char* what;
    void (*store)(const std::string& key);
    int coin;
    int power;
    std::size_t warnings;  // one for each balance that is bad
  } rows[] = {
      {"text", [](const std::string& k) { LocalPrefs::SetString(k, "lots"); }, 1000, 5, 2},
      {"float", [](const std::string& k) { LocalPrefs::SetFloat(k, 3.5f); }, 1000, 5, 2},
      {"negative", [](const std::string& k) { LocalPrefs::SetInt(k, -50); }, 1000, 5, 2},
      {"huge", [](const std::string& k) { LocalPrefs::SetInt(k, std::numeric_limits<std::int32_t>::max()); },
       ResourceMgr::kMaxBalance, ResourceMgr::kMaxBalance, 2},
      {"at the cap", [](const std::string& k) { LocalPrefs::SetInt(k, ResourceMgr::kMaxBalance); },
       ResourceMgr::kMaxBalance, ResourceMgr::kMaxBalance, 0},
      {"zero", [](const std::string& k) { LocalPrefs::SetInt(k, 0); }, 0, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    row.store("CurrentCoinNum");
    row.store("CurrentPowerNum");
    // The manager has to be dropped after the row is stored, so that the next access reads the new
    // values; the log capture opens before that access to count its warnings.
    ResourceMgr::ResetInstanceForTests();
    eng::LogCapture log;
    ResourceMgr& r = ResourceMgr::Instance();
    EXPECT_EQ(r.Coin(), row.coin);
    EXPECT_EQ(r.Power(), row.power);
    EXPECT_EQ(log.Count(eng::LogLevel::Warning), row.warnings);
    EXPECT_EQ(log.Count(eng::LogLevel::Error), 0u);
    // A grant on it never overflows into a negative balance.
    r.SetCoin(ResourceMgr::Plus(r.Coin(), 1000));
    // The smallest starting balance is the zero row, 0 + 1000 = 1000. The rows that start at the
    // cap stay there.
    EXPECT_GE(r.Coin(), 1000);
    EXPECT_LE(r.Coin(), ResourceMgr::kMaxBalance);
  }
}

TEST_F(ResourceMgrTest, GrantsStopAtTheCap) {
  // The cap bounds the sum from above only: -2 + 1 stays -1 and is not raised to zero. From ten
  // below the cap a grant of 1000 adds just 10. The last two rows have sums that do not fit in 32
  // bits, so the addition must not be done in plain int32.
  struct Row {
    std::int32_t balance, amount, sum;
  } rows[] = {
      {5, 1, 6},
      {-2, 1, -1},
      {ResourceMgr::kMaxBalance - 10, 1000, ResourceMgr::kMaxBalance},
      {std::numeric_limits<std::int32_t>::max(), 1000, ResourceMgr::kMaxBalance},
      {std::numeric_limits<std::int32_t>::min(), -1, std::numeric_limits<std::int32_t>::min()},
  };
  for (const Row& row : rows) EXPECT_EQ(ResourceMgr::Plus(row.balance, row.amount), row.sum) << row.balance;
}

}  // namespace
