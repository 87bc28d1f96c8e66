// The game's real window on a real X server: a private Xvfb started by the
// test (any free display number; nothing of the caller's display is used),
// real X input events sent with xdotool (XTest), and what happened read from
// the game's --log-file: the lines app/window_session.h documents.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The window's size at start (WindowOptions' default): the canvas's reference
// resolution, so canvas units are window pixels.
constexpr int kWindowWidth_px = 1334;
constexpr int kWindowHeight_px = 750;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// `name` on PATH, or empty.
std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    fs::path candidate = fs::path(dir) / name;
    if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

// A child process; killed and reaped when the object goes.
class Child {
 public:
  // Starts `argv` with this process's environment and `env` ("NAME=VALUE",
  // replacing NAME), stdin from /dev/null, stdout and stderr to the given files
  // (or inherited when empty). Open file descriptors are inherited.
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& out,
             const fs::path& err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (!out.empty()) posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!err.empty()) posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // This process's environment, less the names `env` sets (the caller's DISPLAY above all).
    std::vector<std::string> env_strings = env;
    for (char** e = environ; *e; ++e) {
      std::string_view entry(*e);
      bool overridden = false;
      for (const std::string& set : env) {
        overridden = overridden || entry.substr(0, entry.find('=') + 1) == set.substr(0, set.find('=') + 1);
      }
      if (!overridden) env_strings.emplace_back(entry);
    }
    std::vector<char*> envp, args;
    for (std::string& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_copy = argv;
    for (std::string& a : argv_copy) args.push_back(a.data());
    args.push_back(nullptr);
    int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) pid_ = -1;
    return rc == 0;
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // The wait status once it ended within `limit`; nullopt while it runs.
  std::optional<int> Wait(std::chrono::milliseconds limit) {
    auto until = Clock::now() + limit;
    while (pid_ > 0) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return status;
      }
      if (Clock::now() > until) return std::nullopt;
      std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
  }
  bool Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    return true;
  }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// A private X server and the game on it, in a temporary folder.
class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    xvfb_ = FindProgram("Xvfb");
    if (xvfb_.empty()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb; scripts/install-deps)";
    xdotool_ = FindProgram("xdotool");
    ASSERT_FALSE(xdotool_.empty()) << "xdotool is missing (Debian package xdotool; scripts/install-deps)";
    dir_ = fs::temp_directory_path() / ("brawler_window_test_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data");
    StartXServer();
  }
  void TearDown() override {
    game_.reset();
    xserver_.reset();
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  // Xvfb picks a free display itself (-displayfd) and writes its number to a pipe.
  void StartXServer() {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    xserver_ = std::make_unique<Child>();
    const std::vector<std::string> argv = {xvfb_, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1600x900x24",
                                           "-nolisten", "tcp", "-noreset"};
    ASSERT_TRUE(xserver_->Start(argv, {}, {}, dir_ / "xvfb.log"));
    ::close(fds[1]);
    std::string number;
    char c = 0;
    auto until = Clock::now() + 30s;
    while (Clock::now() < until && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb gave no display number: " << ReadAll(dir_ / "xvfb.log");
    display_ = ":" + number;
  }

  // Starts the game's window on the private display; waits until its window is mapped.
  // `extra`: more of brawler's options.
  void StartGame(int start_scene, const std::vector<std::string>& extra = {}) {
    game_ = std::make_unique<Child>();
    window_id_.clear();
    fs::remove(LogPath());
    std::vector<std::string> argv = {BRAWLER_BIN, "--start-scene", std::to_string(start_scene), "--data-dir",
                                     (dir_ / "data").string(), "--log-file", LogPath().string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    // Sanitized builds: what system libraries keep until exit is not ours.
    const std::string suppressions = (fs::path(__FILE__).parent_path() / "window_test_leaks.supp").string();
    ASSERT_TRUE(game_->Start(argv, {"DISPLAY=" + display_, "LSAN_OPTIONS=suppressions=" + suppressions},
                             dir_ / "stdout", dir_ / "stderr"));
    auto until = Clock::now() + 60s;
    while (window_id_.empty() && Clock::now() < until) {
      ASSERT_TRUE(game_->Running()) << "the game ended before its window showed: " << ReadAll(dir_ / "stderr");
      std::string found = Xdo({"search", "--onlyvisible", "--pid", std::to_string(game_->Pid())});
      window_id_ = found.substr(0, found.find('\n'));
      if (window_id_.empty()) std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(window_id_.empty()) << "no window within 60 s: " << ReadAll(dir_ / "stderr");
    // With no window manager, keys go to the window under the pointer.
    Xdo({"mousemove", "--window", window_id_, "20", "20"});
    // A few frames drawn: the window is up and its first frames took their events.
    ASSERT_TRUE(WaitForLog("render: on-screen window", 30s));
    std::this_thread::sleep_for(500ms);
  }

  // Runs xdotool on the private display; its stdout.
  std::string Xdo(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {xdotool_};
    argv.insert(argv.end(), args.begin(), args.end());
    const fs::path out = dir_ / "xdotool.out";
    Child tool;
    if (!tool.Start(argv, {"DISPLAY=" + display_}, out, dir_ / "xdotool.err")) return {};
    tool.Wait(20s);
    return ReadAll(out);
  }

  // Escape, then the game's exit status (nullopt when it did not end in time).
  std::optional<int> PressEscapeAndWait() {
    Xdo({"key", "Escape"});
    return game_->Wait(60s);
  }

  fs::path LogPath() const { return dir_ / "game.log"; }
  std::string Log() const { return ReadAll(LogPath()); }
  bool WaitForLog(const std::string& part, std::chrono::milliseconds limit) {
    auto until = Clock::now() + limit;
    while (Log().find(part) == std::string::npos) {
      if (Clock::now() > until) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }

  // "window: ended after N frames of scene "NAME" at WxH px": NAME, W, H.
  struct Ended {
    std::string scene;
    int width_px = 0;
    int height_px = 0;
  };
  std::optional<Ended> EndLine() const {
    std::smatch m;
    const std::string log = Log();
    static const std::regex line("window: ended after [0-9]+ frames of scene \"([^\"]*)\" at ([0-9]+)x([0-9]+) px");
    if (!std::regex_search(log, m, line)) return std::nullopt;
    return Ended{m[1], std::stoi(m[2]), std::stoi(m[3])};
  }
  // The player's ground position from "window: player at X Z".
  std::optional<std::pair<double, double>> PlayerAt() const {
    std::smatch m;
    const std::string log = Log();
    static const std::regex line("window: player at (-?[0-9.]+) (-?[0-9.]+)");
    if (!std::regex_search(log, m, line)) return std::nullopt;
    return std::pair{std::stod(m[1]), std::stod(m[2])};
  }

  void ExpectCleanExit(const std::optional<int>& status) {
    ASSERT_TRUE(status.has_value()) << "still running a minute after it was told to end";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status) << ": " << ReadAll(dir_ / "stderr");
    EXPECT_EQ(WEXITSTATUS(*status), 0) << ReadAll(dir_ / "stderr");
  }

  // After Escape: the game ended cleanly in the battle, the player off its start.
  void ExpectPlayerWalked() {
    ExpectCleanExit(PressEscapeAndWait());
    std::optional<Ended> ended = EndLine();
    ASSERT_TRUE(ended) << Log();
    EXPECT_EQ(ended->scene, "Battle");
    std::optional<std::pair<double, double>> at = PlayerAt();
    ASSERT_TRUE(at) << Log();
    // The player starts at the origin; 2 s of walking take it well over a few
    // centimetres at any frame rate the sanitized builds reach.
    EXPECT_GT(std::hypot(at->first, at->second), 0.3) << Log();
  }

  std::string xvfb_, xdotool_, display_, window_id_;
  fs::path dir_;
  std::unique_ptr<Child> xserver_;
  std::unique_ptr<Child> game_;
};

TEST_F(Window, HeldWWalksThePlayerAndEscapeEndsTheGame) {
  StartGame(2);  // the battle
  Xdo({"keydown", "w"});
  std::this_thread::sleep_for(2s);
  Xdo({"keyup", "w"});
  ExpectPlayerWalked();
  // One line about the missing sound card at most, and no library chatter.
  EXPECT_EQ(ReadAll(dir_ / "stderr").find("ALSA lib"), std::string::npos) << ReadAll(dir_ / "stderr");
}

TEST_F(Window, TheMouseAsAFingerOnTheOnScreenStickWalksThePlayer) {
  StartGame(2);
  // The stick's knob sits at canvas (200, 200) (Input/TouchControls): window
  // (200, 750 - 200). Press on it and drag it up, towards the top of its range.
  const std::string x = "200";
  Xdo({"mousemove", "--window", window_id_, x, std::to_string(kWindowHeight_px - 200)});
  std::this_thread::sleep_for(200ms);
  Xdo({"mousedown", "1"});
  for (int up_px = 20; up_px <= 90; up_px += 20) {
    Xdo({"mousemove", "--window", window_id_, x, std::to_string(kWindowHeight_px - 200 - up_px)});
    std::this_thread::sleep_for(50ms);
  }
  std::this_thread::sleep_for(2s);
  Xdo({"mouseup", "1"});
  ExpectPlayerWalked();
}

TEST_F(Window, AClickOnTheMenusStartButtonStartsAMatch) {
  StartGame(1);  // the main menu
  // The start button: bottom centre, 360x120 canvas units from 170 up
  // (assets/scenes/main_menu.json); its middle in window pixels, y down.
  Xdo({"mousemove", "--window", window_id_, std::to_string(kWindowWidth_px / 2),
       std::to_string(kWindowHeight_px - (170 + 60))});
  std::this_thread::sleep_for(200ms);
  Xdo({"click", "1"});
  // The battle has loaded once its first sound source opened the audio device.
  EXPECT_TRUE(WaitForLog("audio: ", 60s)) << Log();
  std::this_thread::sleep_for(500ms);
  ExpectCleanExit(PressEscapeAndWait());
  std::optional<Ended> ended = EndLine();
  ASSERT_TRUE(ended) << Log();
  EXPECT_EQ(ended->scene, "Battle") << Log();
}

TEST_F(Window, SurvivesAResize) {
  StartGame(2);
  Xdo({"windowsize", window_id_, "800", "450"});
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(game_->Running()) << ReadAll(dir_ / "stderr");
  Xdo({"windowsize", window_id_, "1500", "850"});
  std::this_thread::sleep_for(1s);
  ExpectCleanExit(PressEscapeAndWait());
  std::optional<Ended> ended = EndLine();
  ASSERT_TRUE(ended) << Log();
  EXPECT_EQ(ended->width_px, 1500);
  EXPECT_EQ(ended->height_px, 850);
  EXPECT_EQ(Log().find("error:"), std::string::npos) << Log();
}

// The window's close button: what a window manager sends for it (a
// WM_DELETE_WINDOW client message, from tests/app/tools/x11_close_window)
// ends the game with exit 0, and what the match spent is still stored on the
// next run.
TEST_F(Window, TheCloseButtonEndsTheGameAndTheBalancesSurvive) {
  StartGame(1);  // the main menu; its start button spends one of the five power points
  Xdo({"mousemove", "--window", window_id_, std::to_string(kWindowWidth_px / 2),
       std::to_string(kWindowHeight_px - (170 + 60))});
  std::this_thread::sleep_for(200ms);
  Xdo({"click", "1"});
  ASSERT_TRUE(WaitForLog("audio: ", 60s)) << Log();  // the battle has loaded
  std::this_thread::sleep_for(500ms);

  Child close;
  ASSERT_TRUE(close.Start({X11_CLOSE_WINDOW_BIN, display_, window_id_}, {}, {}, dir_ / "close.err"));
  std::optional<int> sent = close.Wait(20s);
  ASSERT_TRUE(sent && WIFEXITED(*sent) && WEXITSTATUS(*sent) == 0) << ReadAll(dir_ / "close.err");
  ExpectCleanExit(game_->Wait(60s));
  std::optional<Ended> ended = EndLine();
  ASSERT_TRUE(ended) << Log();
  EXPECT_EQ(ended->scene, "Battle");

  // The next run reads the same store.
  std::ofstream(dir_ / "balances.scenario") << "expect store CurrentPowerNum 4\n";
  Child next;
  ASSERT_TRUE(next.Start({BRAWLER_BIN, "--headless", "--scenario", (dir_ / "balances.scenario").string(),
                          "--data-dir", (dir_ / "data").string()},
                         {}, dir_ / "next.out", dir_ / "next.err"));
  std::optional<int> status = next.Wait(60s);
  ASSERT_TRUE(status && WIFEXITED(*status)) << ReadAll(dir_ / "next.err");
  EXPECT_EQ(WEXITSTATUS(*status), 0) << ReadAll(dir_ / "next.err") << ReadAll(dir_ / "next.out");
}

TEST_F(Window, ClosingTheWindowOfADrawnScenarioEndsTheScript) {
  std::ofstream(dir_ / "long.scenario") << "run frames 1000000\nexpect scene 1\n";
  StartGame(1, {"--scenario", (dir_ / "long.scenario").string(), "--window"});
  Child close;
  ASSERT_TRUE(close.Start({X11_CLOSE_WINDOW_BIN, display_, window_id_}, {}, {}, dir_ / "close.err"));
  std::optional<int> sent = close.Wait(20s);
  ASSERT_TRUE(sent && WIFEXITED(*sent) && WEXITSTATUS(*sent) == 0) << ReadAll(dir_ / "close.err");
  std::optional<int> status = game_->Wait(60s);
  ASSERT_TRUE(status.has_value()) << "the script went on after its window was closed";
  ASSERT_TRUE(WIFEXITED(*status)) << ReadAll(dir_ / "stderr");
  EXPECT_EQ(WEXITSTATUS(*status), 1);  // it did not run to its end
  const std::string out = ReadAll(dir_ / "stdout");
  EXPECT_NE(out.find(": the window was closed at line 1, after "), std::string::npos) << out;
  EXPECT_NE(out.find("scene: "), std::string::npos) << out;  // the summary still comes
  EXPECT_EQ(Log().find("line 2: expect scene"), std::string::npos) << Log();
}

// The developer overlay (F12) takes the clicks on its panels: the battle's
// pause button (canvas 1266,682: window 1266,68) lies under its log panel.
TEST_F(Window, AClickOnTheDeveloperOverlayReachesNothingBelow) {
  for (bool overlay : {false, true}) {
    SCOPED_TRACE(overlay ? "overlay shown" : "no overlay");
    StartGame(2);
    // The pointer rests on the spot first. The overlay's panels take clicks
    // from their second drawn frame on (their places come from the frame
    // before), and a sanitized build on a busy machine draws a few frames a
    // second: the waits leave room for several frames.
    Xdo({"mousemove", "--window", window_id_, "1266", "68"});
    if (overlay) {
      Xdo({"key", "F12"});
      ASSERT_TRUE(WaitForLog("developer overlay: on", 30s)) << Log();
    }
    std::this_thread::sleep_for(1500ms);
    Xdo({"click", "1"});
    std::this_thread::sleep_for(1s);
    Xdo({"keydown", "w"});
    std::this_thread::sleep_for(2s);
    Xdo({"keyup", "w"});
    ExpectCleanExit(PressEscapeAndWait());
    std::optional<std::pair<double, double>> at = PlayerAt();
    ASSERT_TRUE(at) << Log();
    const double walked_m = std::hypot(at->first, at->second);
    if (overlay) {
      EXPECT_GT(walked_m, 0.3) << "the click went through the overlay and paused the game";
    } else {
      EXPECT_LT(walked_m, 0.05) << "the click did not pause the game (the pause button moved?)";
    }
  }
}

}  // namespace
