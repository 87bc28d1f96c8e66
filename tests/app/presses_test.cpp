// Scripted presses on the command line: a headless match played from a press
// file, and bad presses refused before the first frame with the place named.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class Presses : public ::testing::Test {
 protected:
  Presses() : dir_(fs::temp_directory_path() / ("brawler_presses_" + std::to_string(::getpid()))) {
    fs::create_directories(dir_);
  }
  ~Presses() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path Write(const char* name, const std::string& text) {
    std::ofstream(dir_ / name) << text;
    return dir_ / name;
  }
  // Runs brawler with `args` (already quoted for the shell); its exit status.
  int Run(const std::string& args) {
    std::string cmd = std::string("'") + BRAWLER_BIN + "' --data-dir '" + (dir_ / "data").string() + "' " + args +
                      " > '" + (dir_ / "out").string() + "' 2> '" + (dir_ / "err").string() + "'";
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Read(const char* name) const {
    std::ifstream in(dir_ / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
};

TEST_F(Presses, AHeadlessMatchPlayedFromAPressFileFellsAnOpponent) {
  std::string script = "# walk in, then club five times a second\n<Keyboard>/w@0+0.5\n";
  for (int i = 0; i < 300; ++i) script += "<Keyboard>/k@" + std::to_string(0.6 + 0.2 * i) + "\n";
  fs::path file = Write("match.txt", script);
  ASSERT_EQ(Run("--headless --frames 3600 --start-scene 2 --press-file '" + file.string() + "'"), 0) << Read("err");
  const std::string report = Read("out");
  EXPECT_EQ(report.find("living opponents: 3"), std::string::npos) << report;
  EXPECT_NE(report.find("puppet Player team=Team1"), std::string::npos) << report;
}

TEST_F(Presses, BadPressesAreRefusedNamingWhatIsWrong) {
  struct Case {
    std::string args, says;
  };
  fs::path file = Write("bad.txt", "<Keyboard>/w@0+1\n\n<Keyboard>/q@soon\n");
  const Case cases[] = {
      {"--headless --frames 1 --press '<Keyboard>/ww@0'", "unknown control path \"<Keyboard>/ww\""},
      {"--headless --frames 1 --press '<Keyboard>/w'", "CONTROL@START[+SECONDS]"},
      {"--headless --frames 1 --press '<Keyboard>/w@1+0'", "SECONDS \"0\""},
      {"--headless --frames 1 --press '<Gamepad>/leftStick@1'", "press one direction of it"},
      {"--headless --frames 1 --press '*/{Back}@1'", "names no single device"},
      {"--headless --frames 1 --press '<Keyboard>@1'", "names a device"},
      {"--headless --frames 1 --press-file '" + file.string() + "'", "bad.txt:3: START \"soon\""},
      {"--headless --frames 1 --press-file '" + (dir_ / "none.txt").string() + "'", "no such file"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args), 2) << c.args;
    EXPECT_NE(Read("err").find(c.says), std::string::npos) << c.args << "\n" << Read("err");
  }
}

}  // namespace
