// Scripted presses on the command line: a headless match played from a press
// file, and bad presses refused before the first frame with the place named.
#include <string>

#include "brawler_run.h"

namespace {

namespace fs = std::filesystem;

// Gives these tests their own folder tag, so the press files, output and data of a run stay
// together and go with the fixture.
class Presses : public BrawlerRun {
 protected:
  Presses() : BrawlerRun("presses") {}
};

// The walk ends at 0.5 s and the first strike comes at 0.6 s. Strikes follow every 0.2 s, the
// last, with i = 299, at 0.6 + 59.8 = 60.4 s. Because the first check looks for text that must be
// absent, an empty report would pass it; the check for the player's line rules that out.
TEST_F(Presses, AHeadlessMatchPlayedFromAPressFileFellsAnOpponent) {
  std::string script = "# walk in, then club five times a second\n<Keyboard>/w@0+0.5\n";
  for (int i = 0; i < 300; ++i) script += "<Keyboard>/k@" + std::to_string(0.6 + 0.2 * i) + "\n";
  fs::path file = Write("match.txt", script);
  ASSERT_EQ(RunBrawler("--headless --frames 3600 --start-scene 2 --press-file '" + file.string() + "'"), 0) << Read("err");
  const std::string report = Read("out");
  EXPECT_EQ(report.find("living opponents: 3"), std::string::npos) << report;
  EXPECT_NE(report.find("puppet Player team=Team1"), std::string::npos) << report;
}

TEST_F(Presses, BadPressesAreRefusedNamingWhatIsWrong) {
  struct Case {
    std::string args, says;
  };
  // The blank second line counts, which is why the bad start time is expected at bad.txt:3.
  fs::path file = Write("bad.txt", "<Keyboard>/w@0+1\n\n<Keyboard>/q@soon\n");
  // Controls stand in single quotes because the shell would otherwise take < as a redirection and
  // expand *.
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
    EXPECT_EQ(RunBrawler(c.args), 2) << c.args;
    EXPECT_NE(Read("err").find(c.says), std::string::npos) << c.args << "\n" << Read("err");
  }
}

}  // namespace
