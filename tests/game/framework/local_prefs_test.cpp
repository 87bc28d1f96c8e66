/*
 * Checks that the static settings calls work on the process's default store, clear it completely
 * and keep values across a restart. The fixture points the data directory at a new temporary
 * folder and drops the current default store, so the next access opens one there. Dropping the
 * store again stands for a restart: whatever is read afterwards must come from the file on disk.
 * The data directory therefore has to be set before the first settings call.
 */
#include "game/framework/LocalPrefs.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/platform/data_dir.h"
#include "engine/platform/settings_store.h"

namespace {

namespace fs = std::filesystem;

// Every test runs on a default store of its own in a fresh data directory.
class LocalPrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "local_prefs_test.XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so it needs the string's own writable
    // buffer.
    dir_ = mkdtemp(pattern.data());
    eng::SetDataDir(dir_);
    // The store in use before the test is handed back here and kept until TearDown reinstates it.
    previous_ = eng::SettingsStore::SetDefault(nullptr);
  }
  void TearDown() override {
    // Swapping the old store back destroys the test's own one, so its file is no longer in use
    // when the directory is removed.
    eng::SettingsStore::SetDefault(std::move(previous_));
    eng::SetDataDir("");
    // With an error code remove_all does not throw, so a failed cleanup cannot fail the test.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // As after the game exits and starts again.
  static void Restart() { eng::SettingsStore::SetDefault(nullptr); }

  std::string dir_;
  std::unique_ptr<eng::SettingsStore> previous_;
};

enum class Type { Int, String };

// The keys the game keeps, with the defaults their readers pass.
struct GameKey {
  const char* key;
  Type type;
  // Only the default that matches the type is read; the other one is filler.
  int32_t int_default;
  const char* string_default;
};
constexpr GameKey kGameKeys[] = {
    {"CurrentCoinNum", Type::Int, 1000, ""},
    {"CurrentPowerNum", Type::Int, 5, ""},
    {"power", Type::Int, 0, ""},
    {"nextPowerUp", Type::String, 0, ""},
    {"IsAgree", Type::Int, 0, ""},
    {"tavo", Type::Int, 0, ""},
};

TEST_F(LocalPrefsTest, DeleteAllClearsEveryKeyOfTheGame) {
  for (const GameKey& k : kGameKeys) {
    if (k.type == Type::Int) {
      // 1 differs from every integer default in the table, so a value that outlived DeleteAll
      // would show up below.
      LocalPrefs::SetInt(k.key, 1);
    } else {
      LocalPrefs::SetString(k.key, "1700000300");
    }
    EXPECT_TRUE(LocalPrefs::HasKey(k.key)) << k.key;
  }
  LocalPrefs::DeleteAll();
  for (const GameKey& k : kGameKeys) {
    SCOPED_TRACE(k.key);
    EXPECT_FALSE(LocalPrefs::HasKey(k.key));
    if (k.type == Type::Int) {
      EXPECT_EQ(LocalPrefs::GetInt(k.key, k.int_default), k.int_default);
    } else {
      EXPECT_EQ(LocalPrefs::GetString(k.key, k.string_default), k.string_default);
    }
  }
}

// The facade holds no state: what it writes any reader of the default store sees, and back.
TEST_F(LocalPrefsTest, OperationsGoToTheDefaultStore) {
  eng::SettingsStore& store = eng::SettingsStore::Default();
  LocalPrefs::SetInt("CurrentCoinNum", 990);
  LocalPrefs::SetString("nextPowerUp", "1700000300");
  LocalPrefs::SetFloat("volume", 0.25f);
  EXPECT_EQ(store.GetInt("CurrentCoinNum", 0), 990);
  EXPECT_EQ(store.GetString("nextPowerUp", ""), "1700000300");
  EXPECT_EQ(store.GetFloat("volume", 0), 0.25f);

  store.SetInt("CurrentCoinNum", 980);
  // Called without a default, the getters fall back to 0, 0.0 and the empty string, as the checks
  // on missing keys show.
  EXPECT_EQ(LocalPrefs::GetInt("CurrentCoinNum"), 980);
  EXPECT_EQ(LocalPrefs::GetString("nextPowerUp"), "1700000300");
  EXPECT_EQ(LocalPrefs::GetFloat("volume"), 0.25f);
  LocalPrefs::DeleteKey("volume");
  EXPECT_FALSE(store.HasKey("volume"));
  EXPECT_EQ(LocalPrefs::GetFloat("volume"), 0.0f);
  EXPECT_EQ(LocalPrefs::GetString("missing"), "");
  EXPECT_EQ(LocalPrefs::GetInt("missing"), 0);
}

TEST_F(LocalPrefsTest, BalanceSurvivesRestart) {
  EXPECT_EQ(LocalPrefs::GetInt("CurrentCoinNum", 1000), 1000);
  LocalPrefs::SetInt("CurrentCoinNum", 1250);
  Restart();
  // The fallback differs from the stored 1250, so a lost value would read as 1000 and fail here.
  EXPECT_EQ(LocalPrefs::GetInt("CurrentCoinNum", 1000), 1250);
  EXPECT_TRUE(fs::exists(dir_ + "/settings.db"));
}

}  // namespace
