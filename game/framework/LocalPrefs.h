#pragma once
// LocalPrefs: the game's static facade over the engine's default settings
// store (eng::SettingsStore::Default()). Everything the game remembers
// between runs goes through it; each operation passes its arguments
// unchanged to the store and returns the store's result.
//
// Keys in use (type, value when absent):
//   "CurrentCoinNum"    int     1000  coin balance
//   "CurrentPowerNum"   int     5     power balance
//   power display's Player_Coins setting ("power")  int  0
//   "nextPowerUp"       string  ""    Unix time [s] of the next power point
//   "IsAgree"           int, 1  (only its presence is tested)  consent given
//   start screen's StorageKey setting ("tavo")       int  0  first-run marker
//
// Writes reach permanent storage when the call returns; reads are never
// cached. No operation reports an error. Main thread only.
#include <cstdint>
#include <string>

class LocalPrefs {
 public:
  LocalPrefs() = delete;

  static void SetInt(const std::string& key, int32_t value);
  // The stored integer, or `defaultValue` when the key is absent.
  static int32_t GetInt(const std::string& key, int32_t defaultValue = 0);
  static void SetString(const std::string& key, const std::string& value);
  static std::string GetString(const std::string& key, const std::string& defaultValue = "");
  static void SetFloat(const std::string& key, float value);
  static float GetFloat(const std::string& key, float defaultValue = 0);
  // True when the key holds a value.
  static bool HasKey(const std::string& key);
  static void DeleteKey(const std::string& key);
  // Every key of the application becomes absent.
  static void DeleteAll();
  // Writes are already permanent when they return; kept for callers that ask.
  static void Save();
};
