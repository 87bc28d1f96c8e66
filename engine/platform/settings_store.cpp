#include "engine/platform/settings_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>
#include <variant>
#include <vector>

#include "engine/core/log.h"
#include "engine/platform/data_dir.h"

namespace eng {
namespace {

namespace fs = std::filesystem;

// The file's one table. SQLite keeps "CREATE TABLE " + this text in the
// schema; an existing file whose table reads otherwise is not ours.
constexpr std::string_view kTableDefinition =
    "settings(key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value) WITHOUT ROWID";
// PRAGMA user_version of a file with the table above.
constexpr int kSchemaVersion = 1;
// How long a statement at open waits for another process's lock before
// failing; opening tries kOpenAttempts times.
constexpr int kBusyTimeout_ms = 1000;
constexpr int kOpenAttempts = 5;
// Once open, a write waits this long (a few frames) for another program's
// write to end; then it is kept and written later (see Impl::pending).
constexpr int kWriteWait_ms = 50;
// At close, how long the changes still kept wait for the file.
constexpr int kCloseWait_ms = 3000;

enum class ValueType { Int, Float, String };

// Names stored in the `type` column, also used in log lines.
constexpr std::string_view TypeName(ValueType type) {
  switch (type) {
    case ValueType::Int: return "int";
    case ValueType::Float: return "float";
    case ValueType::String: return "string";
  }
  return "?";
}

std::optional<ValueType> ParseType(std::string_view name) {
  for (ValueType t : {ValueType::Int, ValueType::Float, ValueType::String}) {
    if (name == TypeName(t)) return t;
  }
  return std::nullopt;
}

std::string_view ColumnText(sqlite3_stmt* st, int column) {
  const unsigned char* text = sqlite3_column_text(st, column);
  int bytes = sqlite3_column_bytes(st, column);
  if (!text) return {};
  return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(bytes)};
}

// Binds text without copying; `text` must outlive the statement's next step.
// An empty view with no data still binds the empty text, never NULL.
int BindText(sqlite3_stmt* st, int index, std::string_view text) {
  return sqlite3_bind_text64(st, index, text.data() ? text.data() : "", text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

// Result codes that mean the file itself is broken, not merely busy or full.
bool IsDamage(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool PathExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

bool IsBusy(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// One change to the store, as a value: what a busy file keeps until it is free.
struct Change {
  enum Kind { kSet, kDelete, kDeleteAll };
  Kind kind = kSet;
  std::string key;
  ValueType type = ValueType::Int;
  std::variant<std::int32_t, float, std::string> value;
};

// Why opening failed, and what follows from it.
struct OpenError {
  enum Kind {
    kDamaged,     // the file is unreadable as a store of ours: moved aside, a fresh one made
    kUnwritable,  // intact but cannot be written (read-only, a log that cannot be made, a newer schema)
    kBusy,        // another program holds it longer than we wait
    kOther,       // anything else (no directory, a full disk): memory only
  };
  std::string reason;
  Kind kind;
};

bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::status(path, ec));
}

// `path` as an SQLite URI path: the characters URIs give a meaning escaped.
std::string UriPath(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

struct SettingsStore::Impl {
  enum Stmt { kGet, kSet, kHas, kDelete, kDeleteAll, kCheckpoint, kStmtCount };

  std::string path;
  bool in_memory = false;
  sqlite3* db = nullptr;
  std::array<sqlite3_stmt*, kStmtCount> stmts{};
  int lock_fd = -1;  // "<path>.lock", held (flock) while this store is open
  // Changes another program's write kept from the file, oldest first, at most
  // one a key (after the last kDeleteAll). Reads see them; every later write,
  // Save and the close write them out once the file is free.
  std::vector<Change> pending;
  bool told_busy = false;  // the busy warning was logged for the current `pending`

  explicit Impl(std::string p) : path(std::move(p)) {}
  ~Impl() {
    if (!pending.empty() && db) {
      sqlite3_busy_timeout(db, kCloseWait_ms);
      if (!FlushPending()) {
        Log::Error("settings store \"{}\": {} changes were not saved: another program kept the file busy", path,
                   pending.size());
      }
    }
    Close();
    if (lock_fd >= 0) ::close(lock_fd);  // releases the lock
  }

  std::string ErrorText(int rc) const {
    const char* msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return fmt::format("{} (code {})", msg, rc);
  }

  // Runs a statement of fixed text to completion; `first` receives the first
  // column of its first row.
  int Exec(const char* sql, std::string* first = nullptr) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    bool got_row = false;
    while (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
      if (first && !got_row) *first = std::string(ColumnText(st, 0));
      got_row = true;
      rc = SQLITE_OK;
    }
    sqlite3_finalize(st);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
  }

  OpenError Failure(int rc, std::string_view what) const {
    const int primary = rc & 0xff;
    OpenError::Kind kind = OpenError::kOther;
    if (IsDamage(rc)) {
      kind = OpenError::kDamaged;
    } else if (IsBusy(rc)) {
      kind = OpenError::kBusy;
    } else if (primary == SQLITE_READONLY || (primary == SQLITE_CANTOPEN && IsRegularFile(path))) {
      kind = OpenError::kUnwritable;  // e.g. its -wal cannot be made
    } else if (primary == SQLITE_CANTOPEN && PathExists(path)) {
      kind = OpenError::kDamaged;  // a directory or a device in the file's place
    }
    return {fmt::format("{}: {}", what, ErrorText(rc)), kind};
  }

  // Takes the lock that marks this store as open in a running program. False
  // when another holds it; true also when no lock file can be made (then
  // nothing can be written next to it either, and opening says so).
  bool LockInstance() {
    std::error_code ec;
    fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);
    lock_fd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock_fd < 0) return true;
    if (::flock(lock_fd, LOCK_EX | LOCK_NB) == 0) return true;
    ::close(lock_fd);
    lock_fd = -1;
    return false;
  }

  // Opens `path` (or memory) and checks it is an intact store of ours.
  std::optional<OpenError> TryOpen(bool memory) {
    Close();
    in_memory = memory;
    if (!memory) {
      std::error_code ec;
      fs::path parent = fs::path(path).parent_path();
      if (!parent.empty()) fs::create_directories(parent, ec);  // a failure shows at open
    }
    int rc = sqlite3_open_v2(memory ? ":memory:" : path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             nullptr);
    if (rc != SQLITE_OK) {
      OpenError err = Failure(rc, "open");
      Close();
      return err;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeout_ms);
    if (!memory) {
      if (sqlite3_db_readonly(db, "main") == 1) return OpenError{"the file is read-only", OpenError::kUnwritable};
      std::string mode;
      if ((rc = Exec("PRAGMA journal_mode=WAL", &mode)) != SQLITE_OK) return Failure(rc, "journal mode");
      if (mode != "wal") Log::Warning("settings store \"{}\": journal mode is {}, not wal", path, mode);
      // In WAL mode FULL syncs the log at every commit: a returned write is on disk.
      if ((rc = Exec("PRAGMA synchronous=FULL")) != SQLITE_OK) return Failure(rc, "synchronous");
      std::string check;
      if ((rc = Exec("PRAGMA quick_check", &check)) != SQLITE_OK) return Failure(rc, "integrity check");
      if (check != "ok") return OpenError{fmt::format("integrity check: {}", check), OpenError::kDamaged};
    }
    if (auto err = CheckSchema()) return err;
    if (!memory) sqlite3_busy_timeout(db, kWriteWait_ms);
    static constexpr std::array<const char*, kStmtCount> kSql = {
        "SELECT type, value FROM settings WHERE key = ?1",
        "INSERT OR REPLACE INTO settings(key, type, value) VALUES(?1, ?2, ?3)",
        "SELECT 1 FROM settings WHERE key = ?1",
        "DELETE FROM settings WHERE key = ?1",
        "DELETE FROM settings",
        "PRAGMA wal_checkpoint(PASSIVE)",
    };
    for (int i = 0; i < kStmtCount; ++i) {
      rc = sqlite3_prepare_v3(db, kSql[i], -1, SQLITE_PREPARE_PERSISTENT, &stmts[i], nullptr);
      if (rc != SQLITE_OK) return Failure(rc, "prepare");
    }
    return std::nullopt;
  }

  // An empty file becomes a store; anything else must have our table.
  std::optional<OpenError> CheckSchema() {
    std::string objects;
    std::string version;
    int rc = Exec("SELECT count(*) FROM sqlite_schema", &objects);
    if (rc == SQLITE_OK) rc = Exec("PRAGMA user_version", &version);
    if (rc != SQLITE_OK) return Failure(rc, "schema");
    if (objects == "0" && version == "0") {
      std::string create =
          fmt::format("BEGIN IMMEDIATE; CREATE TABLE IF NOT EXISTS {}; PRAGMA user_version = {}; COMMIT",
                      kTableDefinition, kSchemaVersion);
      rc = sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
      if (rc != SQLITE_OK) {
        OpenError err = Failure(rc, "create table");
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return err;
      }
      return std::nullopt;
    }
    std::string table;
    rc = Exec("SELECT sql FROM sqlite_schema WHERE type = 'table' AND name = 'settings'", &table);
    if (rc != SQLITE_OK) return Failure(rc, "schema");
    const bool ours = table == fmt::format("CREATE TABLE {}", kTableDefinition);
    if (ours && std::atoi(version.c_str()) > kSchemaVersion) {
      return OpenError{fmt::format("written by a newer version of the game (schema {})", version),
                       OpenError::kUnwritable};
    }
    if (!ours || version != std::to_string(kSchemaVersion)) {
      return OpenError{fmt::format("unexpected schema (version {}, table \"{}\")", version, table),
                       OpenError::kDamaged};
    }
    return std::nullopt;
  }

  void Close() {
    for (sqlite3_stmt*& st : stmts) {
      sqlite3_finalize(st);
      st = nullptr;
    }
    sqlite3_close_v2(db);
    db = nullptr;
  }

  void OpenMemory() {
    if (auto err = TryOpen(true)) {
      Log::Error("settings store: cannot open an in-memory store either ({}); settings read as defaults", err->reason);
      Close();
    }
  }

  // Moves the file and its -wal/-shm to "<path>.damaged-<unix time>[-N]".
  // A -wal that stayed behind would be replayed into the fresh file, so one
  // that cannot be moved is deleted; failing that, the move fails.
  bool MoveAside(std::string* aside, std::string* why) {
    std::string base = fmt::format("{}.damaged-{}", path, static_cast<long long>(std::time(nullptr)));
    std::string target = base;
    for (int n = 2; PathExists(target) || PathExists(target + "-wal"); ++n) target = fmt::format("{}-{}", base, n);
    std::error_code ec;
    fs::rename(path, target, ec);
    if (ec) {
      *why = ec.message();
      return false;
    }
    for (const char* suffix : {"-wal", "-shm"}) {
      std::string from = path + suffix;
      if (!PathExists(from)) continue;
      fs::rename(from, target + suffix, ec);
      if (!ec) continue;
      std::error_code remove_ec;
      fs::remove(from, remove_ec);
      if (remove_ec) {
        *why = fmt::format("\"{}\" can be neither moved nor deleted: {}", from, remove_ec.message());
        return false;
      }
    }
    *aside = target;
    return true;
  }

  // The file at `path` is damaged: keep it for inspection, start empty.
  void Recover(const std::string& reason) {
    std::string aside;
    std::string why;
    // Moved while still open: closing the last connection deletes the -wal,
    // which may hold the newest values.
    bool moved = MoveAside(&aside, &why);
    Close();
    if (!moved) {
      Log::Error(
          "settings store \"{}\" is damaged ({}) and cannot be moved aside ({}); keeping settings in memory until exit",
          path, reason, why);
      OpenMemory();
      return;
    }
    Log::Error("settings store \"{}\" is damaged ({}); moved it to \"{}\" and started an empty store", path, reason,
               aside);
    if (auto err = TryOpen(false)) {
      Log::Error("cannot open settings store \"{}\" ({}); keeping settings in memory until exit", path, err->reason);
      OpenMemory();
    }
  }

  // Reads the values of the file at `path` into a store in memory, leaving
  // the file as it is: for a file this run must not write. A file that
  // cannot even be read leaves the memory store empty.
  void OpenReadOnlyCopy() {
    OpenMemory();
    if (!db) return;
    sqlite3* src = nullptr;
    // Read-only, then as an unchanging file (no -shm needed: a read-only
    // folder), which reads the main file without its -wal.
    for (std::string name : {path, "file:" + UriPath(path) + "?immutable=1"}) {
      const int flags = SQLITE_OPEN_READONLY | (name == path ? 0 : SQLITE_OPEN_URI);
      if (sqlite3_open_v2(name.c_str(), &src, flags, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(src, kBusyTimeout_ms);
        if (sqlite3_exec(src, "SELECT count(*) FROM settings", nullptr, nullptr, nullptr) == SQLITE_OK) break;
      }
      sqlite3_close_v2(src);
      src = nullptr;
    }
    if (!src) {
      Log::Warning("settings store \"{}\": its values cannot be read either; starting from defaults", path);
      return;
    }
    sqlite3_stmt* rows = nullptr;
    int rc = sqlite3_prepare_v2(src, "SELECT key, type, value FROM settings", -1, &rows, nullptr);
    sqlite3_stmt* put = stmts[kSet];
    while (rc == SQLITE_OK && (rc = sqlite3_step(rows)) == SQLITE_ROW) {
      rc = sqlite3_bind_value(put, 1, sqlite3_column_value(rows, 0));
      if (rc == SQLITE_OK) rc = sqlite3_bind_value(put, 2, sqlite3_column_value(rows, 1));
      if (rc == SQLITE_OK) rc = sqlite3_bind_value(put, 3, sqlite3_column_value(rows, 2));
      if (rc == SQLITE_OK && sqlite3_step(put) != SQLITE_DONE) rc = SQLITE_ERROR;
      sqlite3_reset(put);
      sqlite3_clear_bindings(put);
    }
    if (rc != SQLITE_DONE) Log::Warning("settings store \"{}\": reading its values stopped: {}", path, sqlite3_errmsg(src));
    sqlite3_finalize(rows);
    sqlite3_close_v2(src);
  }

  void Open() {
    if (!LockInstance()) {
      Log::Error(
          "settings store \"{}\" is in use by another running copy of the game; this copy reads its values and saves "
          "nothing",
          path);
      OpenReadOnlyCopy();
      return;
    }
    std::optional<OpenError> err;
    // A store another program holds (a backup, an editor) is waited for, a while.
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
      err = TryOpen(false);
      if (!err || err->kind != OpenError::kBusy) break;
    }
    if (!err) return;
    switch (err->kind) {
      case OpenError::kDamaged:
        if (PathExists(path)) {
          Recover(err->reason);
          return;
        }
        break;
      case OpenError::kUnwritable:
      case OpenError::kBusy:
        Close();
        Log::Error("settings store \"{}\" cannot be written ({}); its values are read and kept, but changes will not be "
                   "saved this run",
                   path, err->reason);
        OpenReadOnlyCopy();
        return;
      case OpenError::kOther: break;
    }
    Log::Error("cannot open settings store \"{}\" ({}); keeping settings in memory until exit", path, err->reason);
    OpenMemory();
  }

  // Handles a failed step of `action` ("writing key \"k\""). Returns true
  // when the file was damaged and a fresh store has replaced it.
  bool Failed(int rc, std::string_view action) {
    if (IsDamage(rc) && !in_memory) {
      Recover(fmt::format("{}: {}", action, ErrorText(rc)));
      return true;
    }
    Log::Error("settings store \"{}\": {} failed: {}", path, action, ErrorText(rc));
    return false;
  }

  // Binds and steps `change` once; SQLite's result code (SQLITE_DONE when written).
  int Step(const Change& change) {
    sqlite3_stmt* st = nullptr;
    int rc = SQLITE_OK;
    switch (change.kind) {
      case Change::kSet:
        st = stmts[kSet];
        rc = BindText(st, 1, change.key);
        if (rc == SQLITE_OK) rc = BindText(st, 2, TypeName(change.type));
        if (rc == SQLITE_OK) {
          // SQLite stores a NaN as NULL; GetFloat reads NULL back as NaN.
          if (auto* i = std::get_if<std::int32_t>(&change.value)) rc = sqlite3_bind_int(st, 3, *i);
          if (auto* f = std::get_if<float>(&change.value)) rc = sqlite3_bind_double(st, 3, static_cast<double>(*f));
          if (auto* t = std::get_if<std::string>(&change.value)) rc = BindText(st, 3, *t);
        }
        break;
      case Change::kDelete:
        st = stmts[kDelete];
        rc = BindText(st, 1, change.key);
        break;
      case Change::kDeleteAll: st = stmts[kDeleteAll]; break;
    }
    if (rc == SQLITE_OK) rc = sqlite3_step(st);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    return rc;
  }

  static std::string Describe(const Change& change) {
    switch (change.kind) {
      case Change::kSet: return fmt::format("writing key \"{}\"", change.key);
      case Change::kDelete: return fmt::format("deleting key \"{}\"", change.key);
      case Change::kDeleteAll: break;
    }
    return "deleting all keys";
  }

  // Keeps `change` for later, replacing what it makes moot.
  void Keep(Change change) {
    if (change.kind == Change::kDeleteAll) {
      pending.clear();
    } else {
      std::erase_if(pending, [&](const Change& c) { return c.kind != Change::kDeleteAll && c.key == change.key; });
    }
    pending.push_back(std::move(change));
    if (!told_busy) {
      told_busy = true;
      Log::Warning("settings store \"{}\" is busy (another program is writing it); changes are kept and saved once "
                   "it is free",
                   path);
    }
  }

  // Writes the kept changes in one transaction. False while the file is still busy.
  bool FlushPending() {
    if (pending.empty()) return true;
    int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (std::size_t i = 0; rc == SQLITE_OK && i < pending.size(); ++i) {
      rc = Step(pending[i]);
      if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (IsBusy(rc)) return false;
    if (rc == SQLITE_OK) {
      Log::Info("settings store \"{}\": {} kept changes saved", path, pending.size());
    } else {
      Failed(rc, fmt::format("saving {} kept changes", pending.size()));
    }
    pending.clear();
    told_busy = false;
    return true;
  }

  // Writes `change` now, or keeps it while another program holds the file.
  // One that meets a damaged file is repeated once on the fresh store, so the
  // caller's value is kept.
  void Apply(Change change) {
    if (!db || !stmts[kSet]) return;  // no database at all; logged at open
    if (!FlushPending()) {
      Keep(std::move(change));
      return;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
      int rc = Step(change);
      if (rc == SQLITE_DONE) return;
      if (IsBusy(rc)) {
        Keep(std::move(change));
        return;
      }
      if (!Failed(rc, Describe(change))) return;
    }
  }

  // The kept change that decides `key`, or null when the file does.
  const Change* PendingFor(std::string_view key) const {
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
      if (it->kind == Change::kDeleteAll || it->key == key) return &*it;
    }
    return nullptr;
  }

  // Reads `key` as `asked`; `read` converts the value column, returning false
  // when the stored value is malformed.
  template <class T, class Read>
  T Get(std::string_view key, ValueType asked, T default_value, Read read) {
    if (const Change* kept = PendingFor(key)) {
      if (kept->kind != Change::kSet) return default_value;
      if (kept->type != asked) {
        Log::Warning("settings key \"{}\" holds type {}, read as type {}; returning the default", key,
                     TypeName(kept->type), TypeName(asked));
        return default_value;
      }
      return std::get<T>(kept->value);
    }
    sqlite3_stmt* st = stmts[kGet];
    if (!st) return default_value;
    T result = default_value;
    int rc = BindText(st, 1, key);
    if (rc == SQLITE_OK) rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      rc = SQLITE_DONE;
      std::string_view type_name = ColumnText(st, 0);
      std::optional<ValueType> stored = ParseType(type_name);
      if (!stored) {
        Log::Warning("settings key \"{}\" has unknown type \"{}\"; returning the default", key, type_name);
      } else if (*stored != asked) {
        Log::Warning("settings key \"{}\" holds type {}, read as type {}; returning the default", key,
                     TypeName(*stored), TypeName(asked));
      } else if (!read(st, &result)) {
        Log::Warning("settings key \"{}\" holds a malformed {} value; returning the default", key, TypeName(asked));
        result = default_value;
      }
    }
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    // After a damaged file is replaced the store is empty: the default is right.
    if (rc != SQLITE_DONE) Failed(rc, fmt::format("reading key \"{}\"", key));
    return result;
  }
};

SettingsStore::SettingsStore(std::string path) : impl_(std::make_unique<Impl>(std::move(path))) { impl_->Open(); }

SettingsStore::~SettingsStore() = default;

void SettingsStore::SetInt(std::string_view key, std::int32_t value) {
  impl_->Apply({Change::kSet, std::string(key), ValueType::Int, value});
}

void SettingsStore::SetFloat(std::string_view key, float value) {
  impl_->Apply({Change::kSet, std::string(key), ValueType::Float, value});
}

void SettingsStore::SetString(std::string_view key, std::string_view value) {
  impl_->Apply({Change::kSet, std::string(key), ValueType::String, std::string(value)});
}

std::int32_t SettingsStore::GetInt(std::string_view key, std::int32_t default_value) const {
  return impl_->Get(key, ValueType::Int, default_value, [](sqlite3_stmt* st, std::int32_t* out) {
    if (sqlite3_column_type(st, 1) != SQLITE_INTEGER) return false;
    sqlite3_int64 v = sqlite3_column_int64(st, 1);
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return false;
    *out = static_cast<std::int32_t>(v);
    return true;
  });
}

float SettingsStore::GetFloat(std::string_view key, float default_value) const {
  return impl_->Get(key, ValueType::Float, default_value, [](sqlite3_stmt* st, float* out) {
    switch (sqlite3_column_type(st, 1)) {
      case SQLITE_NULL: *out = std::numeric_limits<float>::quiet_NaN(); return true;
      case SQLITE_FLOAT: break;
      default: return false;
    }
    double v = sqlite3_column_double(st, 1);
    // A double beyond float's range does not convert (undefined behaviour).
    if (std::isfinite(v) && std::fabs(v) > static_cast<double>(FLT_MAX)) return false;
    *out = static_cast<float>(v);
    return true;
  });
}

std::string SettingsStore::GetString(std::string_view key, std::string_view default_value) const {
  return impl_->Get(key, ValueType::String, std::string(default_value), [](sqlite3_stmt* st, std::string* out) {
    if (sqlite3_column_type(st, 1) != SQLITE_TEXT) return false;
    *out = std::string(ColumnText(st, 1));
    return true;
  });
}

bool SettingsStore::HasKey(std::string_view key) const {
  if (const Change* kept = impl_->PendingFor(key)) return kept->kind == Change::kSet;
  sqlite3_stmt* st = impl_->stmts[Impl::kHas];
  if (!st) return false;
  int rc = BindText(st, 1, key);
  if (rc == SQLITE_OK) rc = sqlite3_step(st);
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) impl_->Failed(rc, fmt::format("testing key \"{}\"", key));
  return false;
}

SettingsStore::ValueKind SettingsStore::KindOf(std::string_view key) const {
  auto kind = [](ValueType t) {
    switch (t) {
      case ValueType::Int: return ValueKind::Int;
      case ValueType::Float: return ValueKind::Float;
      case ValueType::String: return ValueKind::String;
    }
    return ValueKind::None;
  };
  if (const Change* kept = impl_->PendingFor(key)) return kept->kind == Change::kSet ? kind(kept->type) : ValueKind::None;
  sqlite3_stmt* st = impl_->stmts[Impl::kGet];
  if (!st) return ValueKind::None;
  ValueKind result = ValueKind::None;
  int rc = BindText(st, 1, key);
  if (rc == SQLITE_OK) rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) {
    rc = SQLITE_DONE;
    if (std::optional<ValueType> stored = ParseType(ColumnText(st, 0))) result = kind(*stored);
  }
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  if (rc != SQLITE_DONE) impl_->Failed(rc, fmt::format("reading the type of key \"{}\"", key));
  return result;
}

void SettingsStore::DeleteKey(std::string_view key) { impl_->Apply({Change::kDelete, std::string(key), {}, {}}); }

void SettingsStore::DeleteAll() { impl_->Apply({Change::kDeleteAll, {}, {}, {}}); }

void SettingsStore::Save() {
  if (impl_->in_memory) return;
  if (!impl_->FlushPending()) return;  // still busy: kept for later
  sqlite3_stmt* st = impl_->stmts[Impl::kCheckpoint];
  if (!st) return;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
  }
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) impl_->Failed(rc, "checkpoint");
}

const std::string& SettingsStore::Path() const { return impl_->path; }

bool SettingsStore::IsInMemory() const { return impl_->in_memory; }

namespace {
std::unique_ptr<SettingsStore>& DefaultSlot() {
  static std::unique_ptr<SettingsStore> store;
  return store;
}
}  // namespace

SettingsStore& SettingsStore::Default() {
  std::unique_ptr<SettingsStore>& slot = DefaultSlot();
  if (!slot) slot = std::make_unique<SettingsStore>(DataDir() + "/" + std::string(kFileName));
  return *slot;
}

std::unique_ptr<SettingsStore> SettingsStore::SetDefault(std::unique_ptr<SettingsStore> store) {
  std::swap(DefaultSlot(), store);
  return store;
}

}  // namespace eng
