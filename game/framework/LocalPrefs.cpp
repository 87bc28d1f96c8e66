/*
 * Forwards typed reads, writes, key tests and deletes to the engine's default settings store and
 * holds no state of its own, so all callers share that one store's contents.
 */
#include "game/framework/LocalPrefs.h"

#include "engine/platform/settings_store.h"

namespace {
// Asks for the default store at each call, so this code keeps no reference to it between calls.
eng::SettingsStore& Store() { return eng::SettingsStore::Default(); }
}  // namespace

void LocalPrefs::SetInt(const std::string& key, int32_t value) { Store().SetInt(key, value); }
int32_t LocalPrefs::GetInt(const std::string& key, int32_t defaultValue) { return Store().GetInt(key, defaultValue); }
void LocalPrefs::SetString(const std::string& key, const std::string& value) { Store().SetString(key, value); }
std::string LocalPrefs::GetString(const std::string& key, const std::string& defaultValue) {
  return Store().GetString(key, defaultValue);
}
void LocalPrefs::SetFloat(const std::string& key, float value) { Store().SetFloat(key, value); }
float LocalPrefs::GetFloat(const std::string& key, float defaultValue) { return Store().GetFloat(key, defaultValue); }
bool LocalPrefs::HasKey(const std::string& key) { return Store().HasKey(key); }
void LocalPrefs::DeleteKey(const std::string& key) { Store().DeleteKey(key); }
void LocalPrefs::DeleteAll() { Store().DeleteAll(); }
void LocalPrefs::Save() { Store().Save(); }
