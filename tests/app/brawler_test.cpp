// The brawler executable as a user runs it: stopped by SIGINT and SIGTERM in
// every mode that needs no display, and wrong uses refused before the first
// frame with one clear line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A temporary folder for one run: its data dir, output files and captured streams.
class Brawler : public ::testing::Test {
 protected:
  Brawler() : dir_(fs::temp_directory_path() / ("brawler_test_" + std::to_string(::getpid()))) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~Brawler() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Starts brawler with `args`, stdout and stderr to files; `env` entries
  // ("NAME" unsets, "NAME=VALUE" sets) apply to the child only.
  void Start(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      std::freopen((dir_ / "stdout").c_str(), "w", stdout);
      std::freopen((dir_ / "stderr").c_str(), "w", stderr);
      for (const std::string& e : env) {
        auto eq = e.find('=');
        if (eq == std::string::npos) {
          ::unsetenv(e.c_str());
        } else {
          ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
      }
      std::vector<char*> argv{const_cast<char*>(BRAWLER_BIN)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(BRAWLER_BIN, argv.data());
      std::_Exit(127);
    }
  }

  // Waits up to `limit` for the child; its wait status, or -1 when it is still running.
  int Wait(std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (true) {
      int status = 0;
      pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        pid_ = -1;
        return status;
      }
      if (std::chrono::steady_clock::now() > until) return -1;
      std::this_thread::sleep_for(10ms);
    }
  }

  // Waits until `path` exists (the child got that far); false after `limit`.
  static bool WaitFor(const fs::path& path, std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!fs::exists(path)) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

  std::string Stderr() const { return ReadAll(dir_ / "stderr"); }
  std::string Stdout() const { return ReadAll(dir_ / "stdout"); }

  fs::path dir_;
  pid_t pid_ = -1;
};

TEST_F(Brawler, SigintAndSigtermEndEveryModeWithinAFrameWithTheStoreClosed) {
  struct Case {
    const char* mode;
    std::vector<std::string> args;
  };
  const Case modes[] = {
      {"headless battle", {"--headless", "--frames", "99999999999999", "--start-scene", "2"}},
      {"headless entry scene", {"--headless", "--frames", "99999999999999"}},
      {"screenshot", {"--screenshot", "SHOT", "--frames", "99999999999999", "--start-scene", "2"}},
  };
  for (const Case& c : modes) {
    for (int signal_number : {SIGINT, SIGTERM}) {
      SCOPED_TRACE(testing::Message() << c.mode << ", signal " << signal_number);
      const fs::path data = dir_ / ("data_" + std::to_string(signal_number));
      const fs::path shot = dir_ / "shot.png";
      std::vector<std::string> args = c.args;
      for (std::string& a : args) {
        if (a == "SHOT") a = shot.string();
      }
      args.insert(args.end(), {"--data-dir", data.string()});
      Start(args);
      // The store is open (its write-ahead log exists) once start-up is past
      // the signal handlers; then let a few frames run.
      ASSERT_TRUE(WaitFor(data / "settings.db-wal", 60s)) << Stderr();
      std::this_thread::sleep_for(300ms);
      ASSERT_EQ(::kill(pid_, signal_number), 0);
      int status = Wait(20s);
      ASSERT_NE(status, -1) << "still running after the signal";
      ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
      EXPECT_EQ(WEXITSTATUS(status), 128 + signal_number);
      EXPECT_NE(Stderr().find("stopped by signal " + std::to_string(signal_number)), std::string::npos) << Stderr();
      // A store closed cleanly folds its write-ahead log back and removes it.
      EXPECT_TRUE(fs::exists(data / "settings.db"));
      EXPECT_FALSE(fs::exists(data / "settings.db-wal"));
      EXPECT_FALSE(fs::exists(shot));  // a stopped run writes no picture
    }
  }
}

TEST_F(Brawler, WrongUsesAreOneLineBeforeTheFirstFrame) {
  std::ofstream(dir_ / "a_file") << "not a folder\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::vector<std::string> said;  // parts of the one line on stderr
  };
  const std::string file = (dir_ / "a_file").string();
  const std::string missing_folder = (dir_ / "no_such_folder").string();
  const Case cases[] = {
      {"data dir is a file", {"--headless", "--frames", "1000000", "--data-dir", file}, {}, {"--data-dir", "is not a directory"}},
      {"screenshot into a missing folder",
       {"--screenshot", missing_folder + "/shot.png", "--frames", "1000000", "--data-dir", (dir_ / "d").string()},
       {},
       {"--screenshot", "no_such_folder", "does not exist"}},
      {"window without a display",
       {"--data-dir", (dir_ / "d").string()},
       {"DISPLAY", "WAYLAND_DISPLAY"},
       {"--start-scene 2", "--screenshot", "--headless"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.args, c.env);
    int status = Wait(30s);
    ASSERT_NE(status, -1) << "still running";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    const std::string err = Stderr();
    for (const std::string& part : c.said) EXPECT_NE(err.find(part), std::string::npos) << err;
    EXPECT_EQ(err.find("ran "), std::string::npos) << err;  // no frames ran
    EXPECT_TRUE(Stdout().empty());
  }
}

}  // namespace
