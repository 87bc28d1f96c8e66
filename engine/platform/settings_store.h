#pragma once
// SettingsStore: the persistent key-value store of the application's settings
// (balances, clocks, consent markers), kept in one SQLite file.
//
// Promises:
// - Each value keeps the type it was written with: 32-bit signed integer,
//   32-bit float or text. Keys are arbitrary UTF-8 text.
// - A write is committed when the call returns (unless another program is
//   writing the file, below): it is seen by every later read and survives the
//   process being killed right after it.
// - Nothing is cached; every read asks the database.
// - No operation fails towards the caller. A missing key, a key of another
//   type (a warning is logged) or a failing database yields the caller's
//   default; a failing write is logged.
// - A damaged file (one SQLite cannot read as a store of ours: corrupt,
//   truncated, not a database, another program's tables, a directory in its
//   place) is moved aside ("<file>.damaged-<unix time>", with its -wal/-shm)
//   with an error log naming both paths, and an empty store takes its place;
//   when even that fails the store keeps its values in memory for the rest of
//   the run.
// - Nothing else counts as damage. A file that is intact but cannot be
//   written (read-only, in a folder where its -wal cannot be made, written by
//   a newer version of the game) stays where it is untouched: its values are
//   read into memory, and one error line says why changes will not be saved.
// - A file another program holds is waited for at open (up to about 5 s),
//   then treated as one that cannot be written. Once open, a write that meets
//   another program's write waits a few frames at most, then is kept in
//   memory (reads see it; one warning) and written at the next write, Save or
//   close once the file is free; only what is still kept after waiting 3 s at
//   close is lost, with an error line.
// - One running program at a time owns the file (a lock on "<file>.lock").
//   A second copy of the game opening it is told so in one error line, reads
//   its values and saves nothing, so it never overwrites the first copy's.
//
// Main thread only. The process has one default store, opened lazily at
// DataDir()/settings.db; tests swap in their own with SetDefault.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace eng {

class SettingsStore {
 public:
  // Opens the store in the file at `path`, creating the file and its
  // directory when missing, recovering as described above when damaged.
  explicit SettingsStore(std::string path);
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  void SetInt(std::string_view key, std::int32_t value);
  void SetFloat(std::string_view key, float value);
  void SetString(std::string_view key, std::string_view value);

  // The stored value, or `default_value` when the key is absent or holds
  // another type.
  std::int32_t GetInt(std::string_view key, std::int32_t default_value) const;
  float GetFloat(std::string_view key, float default_value) const;
  std::string GetString(std::string_view key, std::string_view default_value) const;

  // True when the key holds a value of any type.
  bool HasKey(std::string_view key) const;
  // The type `key` holds, None when absent (for callers that show or compare
  // any key, such as the scenario runner; reads of the wrong type warn).
  enum class ValueKind { None, Int, Float, String };
  ValueKind KindOf(std::string_view key) const;
  void DeleteKey(std::string_view key);
  void DeleteAll();
  // Every write is already durable when it returns; Save also folds the
  // write-ahead log into the main file.
  void Save();

  // The file the store was opened at (also when it fell back to memory).
  const std::string& Path() const;
  // True when the values live in memory only and are lost at exit (also when
  // they were read from a file this run must not write).
  bool IsInMemory() const;

  // The process's default store, opened at DataDir()/settings.db by the
  // first call.
  static SettingsStore& Default();
  // Makes `store` the default and returns the previous one (null when none
  // was open). A null `store` makes the next Default() open the data dir's.
  static std::unique_ptr<SettingsStore> SetDefault(std::unique_ptr<SettingsStore> store);

  // The file name of the default store inside the data directory.
  static constexpr std::string_view kFileName = "settings.db";

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace eng
