/*
 * Exercises a typed key-value store kept in a SQLite file: what it returns, what survives closing,
 * killing and reopening, and how it carries on when the file is damaged, unwritable or in use.
 * Each test works in its own temporary directory and often opens the store twice, in nested
 * scopes, because a second store on a path still in use would only get a copy in memory. Damage is
 * made by writing raw bytes or through a separate SQLite connection. Other programs are played by
 * forked children, which report back through pipes and exit codes. The last part covers the
 * process-wide default store and the directory it lives in.
 */
#include "engine/platform/settings_store.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/log.h"
#include "engine/platform/data_dir.h"

namespace eng {
namespace {

namespace fs = std::filesystem;

// A fresh directory under the system temp dir, removed with its contents.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the X characters in place with a unique ending, so it needs a writable
    // buffer. The unique name keeps parallel runs apart.
    std::string pattern = (fs::temp_directory_path() / "settings_store_test.XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    // Some tests take the write permission off the directory, and its entries could not be deleted
    // without it. Errors go into `ec` so that the destructor does not throw.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Overwrites `bytes.size()` bytes at `offset` in place, as a bad sector or a
// stray write would.
void Overwrite(const std::string& path, std::size_t offset, const std::string& bytes) {
  // Opened without truncation, so the file keeps its length and all bytes outside the written
  // range.
  int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

// The files a damaged store was moved to ("settings.db.damaged-..."), without
// their -wal/-shm companions.
std::vector<std::string> AsideFiles(const TempDir& dir) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir.Path())) {
    std::string name = entry.path().filename().string();
    // SQLite keeps its write-ahead log and shared memory in files named after the database. They
    // move along with it and would otherwise be counted as further damaged stores.
    bool companion = name.ends_with("-wal") || name.ends_with("-shm");
    if (name.starts_with("settings.db.damaged-") && !companion) found.push_back(entry.path().string());
  }
  return found;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Stream buffer iterators copy each byte, whitespace included, which the byte-for-byte
  // comparison relies on.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs `body` in a child process as an unprivileged user, so that file
// permissions apply: as "nobody" when the tests run as root (CI does), which
// is handed `dir` first. The child's failed expectations fail the test.
void AsUnprivileged(const std::string& dir, const std::function<void()>& body) {
  uid_t uid = geteuid();
  gid_t gid = getegid();
  // Root ignores permission bits, so a read-only file or directory would have no effect on it.
  // When already unprivileged, the body runs in the child under the current user.
  if (uid == 0) {
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr) << "no user \"nobody\" to drop to";
    uid = nobody->pw_uid;
    gid = nobody->pw_gid;
    ASSERT_EQ(chown(dir.c_str(), uid, gid), 0);
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      // lchown changes a link itself rather than the file it points to, so nothing outside the
      // directory is handed over.
      ASSERT_EQ(lchown(entry.path().c_str(), uid, gid), 0) << entry.path();
    }
  }
  // Output still in the buffer would be copied by the fork and printed twice, once by each
  // process.
  std::fflush(stdout);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The order matters: after setuid the process may no longer change its groups. Exit code 3
    // separates a failed drop of privileges from a failed expectation, which gives 1.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) _exit(3);
    body();
    std::fflush(stdout);
    // Failures recorded in the child exist only in its own memory, so the exit code is what
    // carries them to the parent.
    _exit(::testing::Test::HasFailure() ? 1 : 0);  // no exit handlers: the parent's state is the parent's
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the unprivileged part failed (status " << status << ")";
}

// A pipe for a child process to say it got somewhere (one byte).
class Signal {
 public:
  // Must be created before the fork, so that both processes hold the same pipe.
  Signal() { EXPECT_EQ(pipe(fds_), 0); }
  ~Signal() {
    close(fds_[0]);
    close(fds_[1]);
  }
  void Raise() { EXPECT_EQ(write(fds_[1], "x", 1), 1); }
  // Blocks until the byte arrives. The pipe keeps it, so it does not matter whether Raise or Await
  // comes first.
  void Await() {
    char c;
    EXPECT_EQ(read(fds_[0], &c, 1), 1);
  }

 private:
  int fds_[2] = {-1, -1};
};

using Value = std::variant<std::int32_t, float, std::string>;

struct Entry {
  std::string key;
  Value value;
};

// Values at the edges of each type, under keys that break naive SQL or C strings.
const std::vector<Entry>& Entries() {
  // Built once and shared by all callers. The string with a zero byte is given its length of 3
  // explicitly, since the plain constructor would stop after the "a".
  static const std::vector<Entry> entries = {
      {"CurrentCoinNum", std::int32_t{1000}},
      {"int min", std::numeric_limits<std::int32_t>::min()},
      {"int max", std::numeric_limits<std::int32_t>::max()},
      {"int negative", std::int32_t{-1}},
      {"float half", 0.5f},
      {"float negative zero", -0.0f},
      {"float max", FLT_MAX},
      {"float denormal", std::numeric_limits<float>::denorm_min()},
      {"float infinity", -std::numeric_limits<float>::infinity()},
      {"float nan", std::numeric_limits<float>::quiet_NaN()},
      {"nextPowerUp", std::string("1700000300")},
      {"string empty", std::string()},
      {"string with nul", std::string("a\0b", 3)},
      {"string long", std::string(100000, 'x')},
      {"金币数量", std::string("一千 🪙")},
      {"", std::int32_t{7}},
      {"'; DROP TABLE settings; --", std::string("?1 %s \"")},
      {"key\nwith newline", 2.25f},
  };
  return entries;
}

// get_if gives null for every type but the one held, so exactly one of the three setters runs.
void Write(SettingsStore& store, const Entry& e) {
  if (auto* i = std::get_if<std::int32_t>(&e.value)) store.SetInt(e.key, *i);
  if (auto* f = std::get_if<float>(&e.value)) store.SetFloat(e.key, *f);
  if (auto* s = std::get_if<std::string>(&e.value)) store.SetString(e.key, *s);
}

// Checks every entry reads back exactly; floats bit for bit, NaN as any NaN.
void ExpectAll(const SettingsStore& store) {
  for (const Entry& e : Entries()) {
    SCOPED_TRACE("key \"" + e.key + "\"");
    EXPECT_TRUE(store.HasKey(e.key));
    if (auto* i = std::get_if<std::int32_t>(&e.value)) {
      // The default 12345 differs from every stored integer, so a value that was lost and replaced
      // by the default cannot pass unnoticed.
      EXPECT_EQ(store.GetInt(e.key, 12345), *i);
    }
    if (auto* s = std::get_if<std::string>(&e.value)) {
      EXPECT_EQ(store.GetString(e.key, "default"), *s);
    }
    if (auto* f = std::get_if<float>(&e.value)) {
      float got = store.GetFloat(e.key, 12345.0f);
      // NaN is unequal even to itself, so it can only be tested for being NaN.
      if (std::isnan(*f)) {
        EXPECT_TRUE(std::isnan(got));
      } else {
        // Comparing the bits tells -0.0 from 0.0, which are equal as floats.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(*f)) << got;
      }
    }
  }
}

class SettingsStoreTest : public ::testing::Test {
 protected:
  // Declared before path_, which is built from it: members are initialised in order of
  // declaration. The directory is also the last of the two to be destroyed.
  TempDir dir_;
  std::string path_ = dir_ / "settings.db";
};

TEST_F(SettingsStoreTest, ValuesRoundTripAndSurviveReopen) {
  {
    SettingsStore store(path_);
    ASSERT_FALSE(store.IsInMemory());
    for (const Entry& e : Entries()) Write(store, e);
    ExpectAll(store);
  }
  // Starts after the first store has closed, so the counts cover only reopening and reading.
  LogCapture log;
  SettingsStore reopened(path_);
  ExpectAll(reopened);
  EXPECT_EQ(log.Count(LogLevel::Warning) + log.Count(LogLevel::Error), 0u);
}

TEST_F(SettingsStoreTest, AbsentKeyYieldsTheCallersDefault) {
  SettingsStore store(path_);
  store.SetInt("kept", 1);
  store.SetInt("gone", 2);
  store.DeleteKey("gone");
  // A deleted key must behave exactly like one never written, for all three types.
  for (std::string key : {"never written", "gone"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(store.HasKey(key));
    EXPECT_EQ(store.GetInt(key, 42), 42);
    EXPECT_EQ(store.GetFloat(key, 1.5f), 1.5f);
    EXPECT_EQ(store.GetString(key, "fallback"), "fallback");
  }
  EXPECT_EQ(store.GetInt("kept", 0), 1);
}

TEST_F(SettingsStoreTest, KindOfNamesTheStoredTypeWithoutAWarning) {
  using Kind = SettingsStore::ValueKind;
  SettingsStore store(path_);
  store.SetInt("coins", 3);
  store.SetFloat("volume", 0.5f);
  // An empty text is still a stored value: the key exists and its kind is String, not None.
  store.SetString("name", "");
  store.SetInt("gone", 1);
  store.DeleteKey("gone");
  LogCapture log;
  EXPECT_EQ(store.KindOf("coins"), Kind::Int);
  EXPECT_EQ(store.KindOf("volume"), Kind::Float);
  EXPECT_EQ(store.KindOf("name"), Kind::String);
  EXPECT_EQ(store.KindOf("gone"), Kind::None);
  EXPECT_EQ(store.KindOf("never written"), Kind::None);
  store.SetString("coins", "many");  // a write replaces the type too
  EXPECT_EQ(store.KindOf("coins"), Kind::String);
  EXPECT_EQ(log.Count(LogLevel::Warning) + log.Count(LogLevel::Error), 0u);
}

TEST_F(SettingsStoreTest, DeleteAllEmptiesTheFile) {
  {
    SettingsStore store(path_);
    for (const Entry& e : Entries()) Write(store, e);
    // Checked through a second store below, which shows that the deletion reached the file and not
    // just the open store's view.
    store.DeleteAll();
  }
  SettingsStore reopened(path_);
  for (const Entry& e : Entries()) EXPECT_FALSE(reopened.HasKey(e.key)) << e.key;
}

TEST_F(SettingsStoreTest, ReadingAnotherTypeYieldsDefaultAndWarns) {
  // Pairs a write with a read of another type; the two names are the words expected in the
  // warning.
  struct Case {
    std::function<void(SettingsStore&)> write;
    std::string written;
    std::function<bool(const SettingsStore&)> read_gives_default;
    std::string read;
  };
  auto set_int = [](SettingsStore& s) { s.SetInt("k", 3); };
  auto set_float = [](SettingsStore& s) { s.SetFloat("k", 3.0f); };
  auto set_string = [](SettingsStore& s) { s.SetString("k", "3"); };
  // The defaults are -9 in each type while the stored value is always 3, so a silent conversion
  // from int 3 to float 3.0 or to text "3" would be caught.
  auto get_int = [](const SettingsStore& s) { return s.GetInt("k", -9) == -9; };
  auto get_float = [](const SettingsStore& s) { return s.GetFloat("k", -9.0f) == -9.0f; };
  auto get_string = [](const SettingsStore& s) { return s.GetString("k", "-9") == "-9"; };
  const Case cases[] = {
      {set_int, "int", get_float, "float"},       {set_int, "int", get_string, "string"},
      {set_float, "float", get_int, "int"},       {set_float, "float", get_string, "string"},
      {set_string, "string", get_int, "int"},     {set_string, "string", get_float, "float"},
  };
  SettingsStore store(path_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written + " read as " + c.read);
    c.write(store);
    // A new capture for each pairing, so a warning from an earlier one cannot satisfy the check.
    LogCapture log;
    EXPECT_TRUE(c.read_gives_default(store));
    EXPECT_TRUE(log.Has(LogLevel::Warning, "settings key \"k\" holds type " + c.written + ", read as type " + c.read +
                                               "; returning the default"));
    // A read of the wrong type leaves the stored value in place.
    EXPECT_TRUE(store.HasKey("k"));
  }
}

TEST_F(SettingsStoreTest, WriteReplacesValueAndType) {
  SettingsStore store(path_);
  store.SetInt("k", 1);
  store.SetString("k", "one");
  EXPECT_EQ(store.GetString("k", ""), "one");
  store.SetFloat("k", 1.0f);
  EXPECT_EQ(store.GetFloat("k", 0.0f), 1.0f);
}

// A store's file edited by another program: rows our writes never produce.
TEST_F(SettingsStoreTest, MalformedRowsYieldDefault) {
  { SettingsStore store(path_); }
  // The store above was opened and closed only to create the table that the rows are now put into.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
  // Each row gives key, type name and value. 4294967296 is 2^32 and does not fit a 32-bit integer,
  // the second row holds text where a number belongs, 1e300 is beyond the float maximum of about
  // 3.4e38, the fourth is a blob, and "bool" is not a type the store knows.
  ASSERT_EQ(sqlite3_exec(db,
                         "INSERT INTO settings VALUES('big', 'int', 4294967296), ('text int', 'int', '5'),"
                         " ('huge float', 'float', 1e300), ('blob', 'string', x'00ff'), ('odd', 'bool', 1)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  SettingsStore store(path_);
  LogCapture log;
  EXPECT_EQ(store.GetInt("big", -1), -1);
  EXPECT_EQ(store.GetInt("text int", -1), -1);
  EXPECT_EQ(store.GetFloat("huge float", -1.0f), -1.0f);
  EXPECT_EQ(store.GetString("blob", "d"), "d");
  EXPECT_EQ(store.GetInt("odd", -1), -1);
  // One warning for each of the five reads: a malformed row is reported and never stops the store
  // from working.
  EXPECT_EQ(log.Count(LogLevel::Warning), 5u);
}

// The process dies right after the write returns: no close, no destructor.
TEST_F(SettingsStoreTest, WriteSurvivesKillRightAfterIt) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SettingsStore store(path_);
    store.SetInt("CurrentCoinNum", 1234);
    store.SetString("nextPowerUp", "1700000300");
    // SIGKILL cannot be caught, so neither the destructor nor any exit handler gets to save
    // something the setters had left undone.
    raise(SIGKILL);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Makes sure the child died by the signal; if it had ended normally, the test would prove
  // nothing about sudden death.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  // The write-ahead log was left unclosed, so reopening must recover from it.
  EXPECT_TRUE(fs::exists(path_ + "-wal"));

  LogCapture log;
  SettingsStore store(path_);
  EXPECT_EQ(store.GetInt("CurrentCoinNum", 0), 1234);
  EXPECT_EQ(store.GetString("nextPowerUp", ""), "1700000300");
  // Picking up the leftover log is routine and must not be reported as damage.
  EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

// One way to spoil a store: `make` prepares the file at the path before the store is opened, and
// the name becomes the suffix of the test's name.
struct Damage {
  const char* name;
  std::function<void(const std::string& path)> make;
};

class SettingsStoreDamageTest : public SettingsStoreTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(SettingsStoreDamageTest, DamagedFileIsMovedAsideAndStoreStartsEmpty) {
  GetParam().make(path_);
  // Noted before the store is opened, because opening moves the log away together with the file.
  const bool had_wal = fs::exists(path_ + "-wal");
  LogCapture log;
  {
    SettingsStore store(path_);
    std::vector<std::string> aside = AsideFiles(dir_);
    // An assertion, not an expectation, since the lines below index the first element.
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "settings store \"" + path_ + "\" is damaged"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "moved it to \"" + aside[0] + "\""));
    // A log left next to the fresh file would be replayed into it.
    if (had_wal) {
      EXPECT_TRUE(fs::exists(aside[0] + "-wal"));
    }
    // The replacement is a real file and not the fallback in memory; the value 5 written here is
    // what the second opening must find.
    EXPECT_FALSE(store.IsInMemory());
    EXPECT_FALSE(store.HasKey("CurrentCoinNum"));
    EXPECT_EQ(store.GetInt("CurrentCoinNum", 1000), 1000);
    store.SetInt("CurrentCoinNum", 5);
  }
  // The fresh file is a sound store.
  log.Clear();
  SettingsStore reopened(path_);
  EXPECT_EQ(reopened.GetInt("CurrentCoinNum", 1000), 5);
  EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

// A store of 300 keys, closed: several pages of table.
void WriteValidStore(const std::string& path) {
  // The 300 values alone take 12000 bytes, enough to reach past the first 4096 bytes that the
  // damage below leaves alone. Returning closes the store, so the file is complete before it is
  // damaged.
  SettingsStore store(path);
  for (int i = 0; i < 300; ++i) store.SetString("key " + std::to_string(i), std::string(40, 'v'));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SettingsStoreDamageTest,
    ::testing::Values(
        Damage{"Garbage",
               [](const std::string& path) {
                 // Nothing here resembles a database, and the log beside it is just as
                 // meaningless, so this case also covers moving the log aside.
                 WriteFile(path, std::string(10000, '#'));
                 WriteFile(path + "-wal", "not a log either");
               }},
        Damage{"CorruptPages",
               [](const std::string& path) {
                 WriteValidStore(path);
                 // Overwrites bytes 4096 to 16383. The SQLite header lies in the first 100 bytes
                 // and stays intact, so the file still looks like a database until its content is
                 // examined.
                 Overwrite(path, 4096, std::string(3 * 4096, '\x5a'));
               }},
        Damage{"Truncated",
               [](const std::string& path) {
                 WriteValidStore(path);
                 // Cuts the file off inside its second block of 4096 bytes, so the header
                 // describes more pages than are left.
                 fs::resize_file(path, 6000);
               }},
        Damage{"ForeignSchema",
               [](const std::string& path) {
                 // A perfectly sound SQLite file, but with another program's table in it. The
                 // store treats it like damage: it keeps the file aside and starts its own.
                 sqlite3* db = nullptr;
                 sqlite3_open(path.c_str(), &db);
                 sqlite3_exec(db, "CREATE TABLE scores(name TEXT, points INTEGER)", nullptr, nullptr, nullptr);
                 sqlite3_close(db);
               }},
        Damage{"DirectoryInTheWay", [](const std::string& path) { fs::create_directory(path); }}),
    [](const ::testing::TestParamInfo<Damage>& param_info) { return std::string(param_info.param.name); });

TEST_F(SettingsStoreTest, SecondDamageKeepsTheFirstCopy) {
  // The rounds follow directly on each other, so the two moves can happen almost at the same
  // moment and must still get different names. The store closes at the end of each round, before
  // the next garbage is written.
  for (int round = 0; round < 2; ++round) {
    WriteFile(path_, std::string(5000, '#'));
    SettingsStore store(path_);
  }
  EXPECT_EQ(AsideFiles(dir_).size(), 2u);
}

// Damage that appears while the store is open (another program or the disk):
// the next statement meets it, the file is moved aside, the store goes on.
TEST_F(SettingsStoreTest, DamageFoundLaterMovesFileAsideAndKeepsTheWrite) {
  // The damage may be met first by a read or by a write, and the two differ: a read can fall back
  // to its default, whereas a write has to be carried over into the fresh file.
  for (bool write_first : {false, true}) {
    SCOPED_TRACE(write_first ? "write first" : "read first");
    TempDir dir;
    std::string path = dir / "settings.db";
    WriteValidStore(path);
    SettingsStore store(path);
    // Shows the store to be sound and open before the damage is done, so what follows is not found
    // at opening.
    ASSERT_EQ(store.GetString("key 5", ""), std::string(40, 'v'));

    Overwrite(path, 4096, std::string(3 * 4096, '\x5a'));
    // A commit by another connection makes the store drop its page cache.
    sqlite3* other = nullptr;
    // The header page was left intact, which is why another connection can still open the file and
    // commit. Version 1 does not mark the file as newer; version 2 does, as the NewerSchema case
    // shows.
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA user_version = 1", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    LogCapture log;
    if (write_first) {
      // This call itself runs into the damage. The value read back at the end proves that it was
      // repeated on the new file and not lost with the old one.
      store.SetInt("CurrentCoinNum", 77);
    } else {
      EXPECT_EQ(store.GetString("key 5", "default"), "default");
      store.SetInt("CurrentCoinNum", 77);
    }
    EXPECT_TRUE(log.Contains(LogLevel::Error, "settings store \"" + path + "\" is damaged"));
    EXPECT_EQ(AsideFiles(dir).size(), 1u);
    EXPECT_FALSE(store.IsInMemory());
    EXPECT_EQ(store.GetInt("CurrentCoinNum", 0), 77);
    // The old content is not salvaged; it remains only in the file that was moved aside.
    EXPECT_FALSE(store.HasKey("key 5"));
  }
}

TEST_F(SettingsStoreTest, UncreatableLocationFallsBackToMemory) {
  // A regular file stands where the path needs a directory, so the location cannot be created
  // whatever rights the user has.
  WriteFile(dir_ / "not a dir", "");
  LogCapture log;
  SettingsStore store(dir_ / "not a dir/settings.db");
  EXPECT_TRUE(store.IsInMemory());
  EXPECT_TRUE(log.Contains(LogLevel::Error, "keeping settings in memory until exit"));
  store.SetInt("CurrentCoinNum", 10);
  EXPECT_EQ(store.GetInt("CurrentCoinNum", 0), 10);
  // In memory the store keeps its full behaviour: deleting works, and Save may be called although
  // there is no file behind it.
  store.DeleteAll();
  EXPECT_FALSE(store.HasKey("CurrentCoinNum"));
  store.Save();
}

TEST_F(SettingsStoreTest, DamagedFileInReadOnlyDirectoryFallsBackToMemory) {
  WriteFile(path_, std::string(5000, '#'));
  // The garbage is written by the parent and handed over, then the child takes away the write
  // permission and opens the store.
  AsUnprivileged(dir_.Path(), [&] {
    // Reading and entering the directory stay allowed but renaming inside it does not, so the
    // damage can be seen and yet not moved out of the way.
    fs::permissions(dir_.Path(), fs::perms::owner_read | fs::perms::owner_exec);
    LogCapture log;
    SettingsStore store(path_);
    EXPECT_TRUE(store.IsInMemory());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "cannot be moved aside"));
    // The damaged file is left where it was, neither deleted nor replaced.
    EXPECT_TRUE(fs::exists(path_));
    store.SetInt("k", 1);
    EXPECT_EQ(store.GetInt("k", 0), 1);
  });
}

// Intact files this run cannot write: read, left exactly as they are, and the
// log says why changes will not be saved. None of them is damage.
TEST(SettingsStoreUnwritable, IntactFileIsReadAndKeptInPlace) {
  // Each case prepares an intact store so that it cannot be written, and names the part of the
  // error line that gives the reason.
  struct Case {
    const char* name;
    std::function<void(const TempDir& dir, const std::string& path)> make;  // as the unprivileged user
    const char* why;                                                       // part of the error line
  };
  // The ways differ in where writing fails: the file itself, the folder that must take the log, a
  // directory occupying the log's name, and a schema version above the one this store writes.
  const Case cases[] = {
      {"ReadOnlyFile", [](const TempDir&, const std::string& path) { fs::permissions(path, fs::perms::owner_read); },
       "read-only"},
      {"ReadOnlyFolder",
       [](const TempDir& dir, const std::string&) {
         fs::permissions(dir.Path(), fs::perms::owner_read | fs::perms::owner_exec);
       },
       "cannot be written"},
      {"WalCannotBeOpened", [](const TempDir&, const std::string& path) { fs::create_directory(path + "-wal"); },
       "cannot be written"},
      {"NewerSchema",
       [](const TempDir&, const std::string& path) {
         sqlite3* db = nullptr;
         ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
         ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 2", nullptr, nullptr, nullptr), SQLITE_OK);
         sqlite3_close(db);
       },
       "newer version"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "settings.db";
    {
      // Filled and closed by the parent, so the log has been merged into the main file and the
      // values are all in the one file that is compared later.
      SettingsStore store(path);
      store.SetInt("CurrentCoinNum", 1234);
      store.SetString("nextPowerUp", "1700000300");
    }
    // The child takes over ownership first; only then can it change the permissions itself, and
    // only there do they bind.
    AsUnprivileged(dir.Path(), [&] {
      c.make(dir, path);
      // Taken after `make`, which may change the file itself, as the schema case does.
      const std::string before = ReadBytes(path);
      LogCapture log;
      {
        SettingsStore store(path);
        // Exactly one line: the reason and its consequence are told together, and the word
        // "damaged" must not appear.
        EXPECT_EQ(log.Count(LogLevel::Error), 1u);
        EXPECT_TRUE(log.Contains(LogLevel::Error, c.why));
        EXPECT_TRUE(log.Contains(LogLevel::Error, "will not be saved"));
        EXPECT_FALSE(log.Contains(LogLevel::Error, "damaged"));
        EXPECT_EQ(store.GetInt("CurrentCoinNum", 0), 1234);
        EXPECT_EQ(store.GetString("nextPowerUp", ""), "1700000300");
        // The values come from the file, yet the store counts as being in memory, because from
        // here on it works on a copy.
        EXPECT_TRUE(store.IsInMemory());
        store.SetInt("CurrentCoinNum", 5);  // kept for this run only
        EXPECT_EQ(store.GetInt("CurrentCoinNum", 0), 5);
      }
      // Compared only after the store has closed, so a late save by the destructor would be
      // noticed too.
      EXPECT_EQ(ReadBytes(path), before);
      EXPECT_TRUE(AsideFiles(dir).empty());
    });
  }
}

// Another program holds the file exclusively for a while at start-up: the
// store waits for it instead of running from memory.
TEST_F(SettingsStoreTest, StoreHeldAtStartIsWaitedFor) {
  {
    SettingsStore store(path_);
    store.SetInt("CurrentCoinNum", 1);
  }
  // Created before the fork so that both sides share the pipe; the parent opens its store only
  // after the child reports that it holds the lock.
  Signal locked;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    sqlite3* db = nullptr;
    // The update is made but not committed, so the value 2 becomes visible to others only when the
    // hold ends.
    bool ok = sqlite3_open(path_.c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; "
                               "UPDATE settings SET value = 2 WHERE key = 'CurrentCoinNum'",
                           nullptr, nullptr, nullptr) == SQLITE_OK;
    // Raised even if the statements failed, so the parent is not left waiting; the failure reaches
    // it through the exit code.
    locked.Raise();
    // Holds the file for 1.5 s after the signal, so the parent's opening falls within that time.
    usleep(1500 * 1000);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    _exit(ok ? 0 : 1);
  }
  locked.Await();
  LogCapture log;
  {
    SettingsStore store(path_);
    EXPECT_FALSE(store.IsInMemory());
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    // Reading 2 instead of 1 proves that the store waited for the commit and did not start from an
    // older state.
    EXPECT_EQ(store.GetInt("CurrentCoinNum", 0), 2);  // what the other program wrote
    store.SetInt("CurrentCoinNum", 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The temporary store lives until the end of this statement, long enough to read what the first
  // one saved at its close.
  EXPECT_EQ(SettingsStore(path_).GetInt("CurrentCoinNum", 0), 3);
}

// Another program writes the file while the game does: the game's writes are
// neither dropped nor waited for; reads see them, and they reach the file
// once it is free (at the next write, at Save, or at the latest at close).
TEST_F(SettingsStoreTest, WritesWhileAnotherProgramWritesAreKeptAndSavedLater) {
  struct Case {
    const char* name;
    bool freed_before_close;
  };
  // The other program either lets go while the store is still open, so the next write brings the
  // kept ones along, or only just before the store closes, so the destructor has to save them.
  for (const Case& c : {Case{"freed, then a write", true}, Case{"freed only at close", false}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "settings.db";
    sqlite3* other = nullptr;
    {
      SettingsStore store(path);
      store.SetInt("CurrentCoinNum", 1);
      store.SetString("gone", "x");
      ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
      // Takes the write lock without changing anything; the store can still read the file, but its
      // own writes cannot go in.
      ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

      LogCapture log;
      store.SetInt("CurrentCoinNum", 9);
      store.SetFloat("volume", 0.5f);
      // A deletion must be remembered as well: the row is still in the file, so a read that looked
      // only there would find "x" again.
      store.DeleteKey("gone");
      EXPECT_EQ(log.Count(LogLevel::Error), 0u);
      EXPECT_EQ(log.Count(LogLevel::Warning), 1u);  // said once, not at every write
      EXPECT_TRUE(log.Contains(LogLevel::Warning, "is busy"));
      EXPECT_EQ(store.GetInt("CurrentCoinNum", 0), 9);
      EXPECT_FLOAT_EQ(store.GetFloat("volume", 0), 0.5f);
      EXPECT_FALSE(store.HasKey("gone"));
      EXPECT_EQ(store.GetString("gone", "default"), "default");
      // The kept value 9 is an int, so reading it as a float gives the default just as it would
      // from the file.
      EXPECT_EQ(store.GetFloat("CurrentCoinNum", -1), -1);  // still typed

      if (c.freed_before_close) {
        // The transaction changed nothing, so rolling it back only releases the lock.
        ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
        store.SetInt("wins", 3);  // writes the kept ones first
        EXPECT_TRUE(log.Contains(LogLevel::Info, "kept changes saved"));
      } else {
        sqlite3_close(other);  // ends its transaction; the store's close finds the file free
        other = nullptr;
      }
    }
    // In the first case the other connection stays open, without a lock, until the store has
    // closed; in the second it is already closed and null.
    if (other) sqlite3_close(other);
    SettingsStore reopened(path);
    // The file now holds the final state of all three kept changes: the replaced number, the new
    // one and the removed key.
    EXPECT_EQ(reopened.GetInt("CurrentCoinNum", 0), 9);
    EXPECT_FLOAT_EQ(reopened.GetFloat("volume", 0), 0.5f);
    EXPECT_FALSE(reopened.HasKey("gone"));
    if (c.freed_before_close) {
      EXPECT_EQ(reopened.GetInt("wins", 0), 3);
    }
  }
}

// A second copy of the game on the same store, on a fresh or an existing
// file: told so in one line, reads the values, and writes nothing over them.
TEST(SettingsStoreSecondCopy, IsToldAndSavesNothing) {
  for (bool fresh : {true, false}) {
    SCOPED_TRACE(fresh ? "fresh store" : "existing store");
    TempDir dir;
    const std::string path = dir / "settings.db";
    // The temporary store is destroyed at the end of the statement, so the file is free again
    // before the child opens it.
    if (!fresh) SettingsStore(path).SetInt("CurrentCoinNum", 100);
    // Two pipes give a fixed order: the first copy opens and writes, the second does all its work,
    // and only then may the first one finish.
    Signal first_open, second_done;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {  // the first copy
      SettingsStore store(path);
      store.SetInt("CurrentCoinNum", 500);
      first_open.Raise();
      // Keeps the first store open for as long as the second exists, which is what makes the
      // second one the extra copy.
      second_done.Await();
      const bool kept = store.GetInt("CurrentCoinNum", 0) == 500 && !store.IsInMemory();
      // Leaves without closing the store, so the 500 found at the end must have been in the files
      // since SetInt returned.
      _exit(kept ? 0 : 1);
    }
    first_open.Await();
    {
      LogCapture log;
      SettingsStore second(path);
      EXPECT_EQ(log.Count(LogLevel::Error), 1u);
      EXPECT_TRUE(log.Contains(LogLevel::Error, "is in use by another running copy of the game"));
      EXPECT_TRUE(second.IsInMemory());
      // The second copy sees what the first has written so far, although it is the first that
      // holds the store.
      EXPECT_EQ(second.GetInt("CurrentCoinNum", 0), 500);
      // Changing, deleting and saving affect only the second copy's own values; the child and the
      // final check both still expect 500.
      second.SetInt("CurrentCoinNum", 7);
      second.DeleteKey("CurrentCoinNum");
      second.Save();
    }
    // Sent after the second store has been destroyed, so its closing is covered as well.
    second_done.Raise();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the first copy lost its value";
    EXPECT_EQ(SettingsStore(path).GetInt("CurrentCoinNum", 0), 500);
  }
}

// The process default store and where it lives.
class DefaultStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"XDG_DATA_HOME", "HOME"}) {
      // The value is copied at once, because the pointer from getenv may become invalid when the
      // variable is set again. An unset variable is stored as no value, so TearDown can unset it
      // rather than set it to nothing.
      const char* v = std::getenv(name);
      saved_env_.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
    }
    // Takes the current default store out and keeps it. With none in place, the next call to
    // Default has to open a new one.
    previous_ = SettingsStore::SetDefault(nullptr);
  }
  void TearDown() override {
    // Putting the former store back also destroys the one the test left behind. This happens
    // before dir_ is removed, so no store is still open on a deleted file.
    SettingsStore::SetDefault(std::move(previous_));
    SetDataDir("");
    for (const auto& [name, value] : saved_env_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

  TempDir dir_;
  std::unique_ptr<SettingsStore> previous_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

// The folder name "brawler" is added below the two standard locations, while an override is used
// exactly as given.
TEST_F(DefaultStoreTest, DataDirFollowsOverrideThenXdgThenHome) {
  struct Case {
    const char* name;
    std::optional<std::string> xdg;
    std::string override_dir;
    std::string expected;
  };
  const std::string home = dir_ / "home";
  const Case cases[] = {
      {"xdg", dir_ / "xdg", "", dir_ / "xdg/brawler"},
      {"no xdg", std::nullopt, "", home + "/.local/share/brawler"},
      {"relative xdg is ignored", "relative/xdg", "", home + "/.local/share/brawler"},
      {"override wins", dir_ / "xdg", dir_ / "custom/data", dir_ / "custom/data"},
  };
  // Set once for all cases: it is the last choice and must show through whenever the others do not
  // apply.
  setenv("HOME", home.c_str(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.xdg) {
      setenv("XDG_DATA_HOME", c.xdg->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    SetDataDir(c.override_dir);
    EXPECT_EQ(DataDir(), c.expected);
    // None of these directories existed before, so asking for the path must also create it,
    // including the parents.
    EXPECT_TRUE(fs::is_directory(c.expected));
  }
}

TEST_F(DefaultStoreTest, DefaultOpensLazilyInDataDirAndCanBeSwapped) {
  // Must come before the first call to Default, since that call fixes the path of the store it
  // opens.
  SetDataDir(dir_ / "data");
  SettingsStore& lazy = SettingsStore::Default();
  EXPECT_EQ(lazy.Path(), dir_ / "data/settings.db");
  lazy.SetInt("CurrentCoinNum", 1);
  EXPECT_TRUE(fs::exists(dir_ / "data/settings.db"));

  auto own = std::make_unique<SettingsStore>(dir_ / "own.db");
  // Kept before the move, to recognise the store once the default owns it.
  SettingsStore* own_ptr = own.get();
  std::unique_ptr<SettingsStore> replaced = SettingsStore::SetDefault(std::move(own));
  // The former default is handed to the caller and not destroyed, so `lazy` remains a valid
  // reference as long as `replaced` lives.
  EXPECT_EQ(replaced.get(), &lazy);
  EXPECT_EQ(&SettingsStore::Default(), own_ptr);
  // The new default has its own file and shares no values with the old one, where this key was
  // set.
  EXPECT_FALSE(SettingsStore::Default().HasKey("CurrentCoinNum"));
}

}  // namespace
}  // namespace eng
