// Scenario files that cannot run: refused before the first frame with exit
// status 2 and one line naming the file and the line; a step that fails
// stops the run with status 1, naming its line, and still prints the summary.
// (Scenarios that run are tests/app/scenarios/ and scenarios/, run by CTest.)
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "brawler_run.h"

namespace {

namespace fs = std::filesystem;

// Runs scenario files headless in the fixture's own folder; each run overwrites "out" and "err",
// so Read must follow the run it is meant to check.
class ScenarioFile : public BrawlerRun {
 protected:
  ScenarioFile() : BrawlerRun("scenario") {}
  // Runs brawler --headless --scenario FILE with `extra` (quoted for the shell); its exit status.
  int Run(const fs::path& file, const std::string& extra = "") {
    // The switch_file endpoint is pointed at the local machine, so these runs do not fetch it from
    // an outside service.
    return RunBrawler("--headless --scenario '" + file.string() + "' --endpoint switch_file=http://127.0.0.1:9/s " +
                      extra);
  }
};

// Each bad script must end with status 2, name the file and the fault, and leave both the frame
// log and stdout empty. The runs after the table cover a missing file, a directory, and a valid
// script that is refused because --frames is given as well.
TEST_F(ScenarioFile, UnreadableScriptsAreRefusedBeforeTheFirstFrameNamingTheLine) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string says;  // part of the message
  };
  const Case cases[] = {
      {"empty", "", "no steps"},
      {"comments only", "# nothing here\n\n   # nor here\n", "no steps"},
      {"binary", std::string("run frames 1\n\x7f" "ELF\x02\x01\x01\0\0\0", 22), ":2: not a text file"},
      {"not UTF-8", "run frames 1\nexpect log \"\xff\xfe\"\n", ":2: not UTF-8 text"},
      {"unknown step", "run frames 1\n\nrnu frames 2\n", ":3: rnu: unknown step \"rnu\" (did you mean \"run\"?)"},
      {"unknown check", "expect colour red\n", ":1: expect: unknown check \"expect colour\""},
      {"open quote", "expect log \"half\n", ":1: a quote is not closed"},
      {"bad escape", "expect log \"a\\nb\"\n", ":1: inside quotes a backslash"},
      {"bad number", "run frames 1\nrun frames lots\n", ":2: run: \"lots\" is not a number of frames"},
      {"missing operand", "press\n", ":1: press: expected \"press CONTROL [SECONDS]\""},
      {"extra operand", "click A B\n", ":1: click: expected \"click PATH\""},
      {"bad control", "press <Keyboard>/ww\n", ":1: press: unknown control path \"<Keyboard>/ww\""},
      {"stick pressed", "press <Gamepad>/leftStick\n", "press one direction of it"},
      {"one axis given two", "set <Keyboard>/w 1 1 for 2\n", "has one axis"},
      {"bad store type", "store coins double 2\n", ":1: store: type \"double\""},
      {"bad int", "store coins int 3000000000\n", "is not a 32-bit integer"},
      {"bad time", "clock set 2027-02-30T10:00:00+08:00\n", "is not a time"},
      {"bad channel", "platform channel=nokia server=public\n", "channel \"nokia\""},
      {"platform too late", "run frames 1\nplatform channel=oppo server=public\n", ":2: platform: comes before"},
      {"call without operation", "call InGameGroup\n", "is not TYPE.OPERATION"},
      {"host auto without delay", "host auto code=1\n", ":1: host: expected \"host auto code=N delay=SECONDS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file = Write("bad.scenario", c.bytes);
    EXPECT_EQ(Run(file), 2);
    const std::string err = Read("err");
    EXPECT_NE(err.find("bad.scenario"), std::string::npos) << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    // Frame-stamped log lines begin with this text, so finding none shows that the refusal came
    // before the game ran.
    EXPECT_EQ(err.find("[frame"), std::string::npos) << "the game started: " << err;
    EXPECT_TRUE(Read("out").empty());
  }
  EXPECT_EQ(Run(dir_ / "none.scenario"), 2);
  EXPECT_NE(Read("err").find("\"" + (dir_ / "none.scenario").string() + "\": no such file"), std::string::npos)
      << Read("err");
  EXPECT_EQ(Run(dir_), 2);  // a directory
  EXPECT_NE(Read("err").find("not a regular file"), std::string::npos) << Read("err");
  // The script itself is valid here, so the refusal can only come from the extra option.
  EXPECT_EQ(Run(Write("ok.scenario", "run frames 1\n"), "--frames 10"), 2);
  EXPECT_NE(Read("err").find("drop --frames"), std::string::npos) << Read("err");
}

// Here the scripts parse and the game starts, so the expected status is 1 instead of 2, and the
// summary must be on stdout even though a step failed.
TEST_F(ScenarioFile, AStepThatFailsStopsTheRunNamingItsLineAndTheSummaryStillComes) {
  struct Case {
    const char* name;
    std::string script;
    std::string says;
  };
  const Case cases[] = {
      {"a failed check", "run frames 2\nexpect scene 0\n\nexpect scene 2   # the battle\n",
       "bad.scenario:4: expect scene 2   # the battle: the scene is 0 (Entry)"},
      {"a missing object", "run frames 2\nclick GameEntry/Canvas/NoSuchButton\n",
       ":2: click GameEntry/Canvas/NoSuchButton: no object at \"GameEntry/Canvas/NoSuchButton\""},
      {"an unknown type", "run frames 1\ncall PuppetControl.Attack\n", "no component type \"PuppetControl\""},
      {"an unknown operation", "run frames 1\ncall StartAll.Fly\n", "StartAll has no operation \"Fly\" (it has: "},
      {"a log line that never comes", "run until-log \"never said\" within 0.5\n",
       ":1: run until-log \"never said\" within 0.5: no log line with \"never said\" within 0.5 s"},
      {"a stored key that is not there", "expect store CurrentCoinNum 1000\n", "no key \"CurrentCoinNum\" is stored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run(Write("bad.scenario", c.script)), 1);
    EXPECT_NE(Read("err").find(c.says), std::string::npos) << Read("err");
    const std::string out = Read("out");
    EXPECT_NE(out.find("stopped at line"), std::string::npos) << out;
    // One expected text serves every case because none of these scripts leaves the entry scene or
    // changes coins or power. The leading newline ties the match to the start of a line.
    EXPECT_NE(out.find("\nscene: 0 Entry\ncoins: 1000\npower: 5\n"), std::string::npos) << out;
  }
}

TEST_F(ScenarioFile, WithoutADataDirTheRunGetsAFreshFolderAndRemovesIt) {
  // A stored value in the user's data dir must neither be seen nor changed.
  fs::path file = Write("s.scenario", "expect no-store marker\nstore marker int 7\nrun frames 1\nexpect store marker 7\n");
  // The script first expects no marker and then stores one, so the second run would fail at its
  // first step if anything from the first had survived.
  for (int run = 0; run < 2; ++run) {
    // The command is built by hand because RunBrawler always passes --data-dir. Both the user data
    // location and the temporary directory are redirected into the test folder, where anything the
    // run leaves behind can be seen.
    std::string cmd = std::string("XDG_DATA_HOME='") + (dir_ / "xdg").string() + "' TMPDIR='" + dir_.string() +
                      "' '" + BRAWLER_BIN + "' --headless --scenario '" + file.string() +
                      "' --endpoint switch_file=http://127.0.0.1:9/s > /dev/null 2> '" + (dir_ / "err").string() + "'";
    int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << Read("err");
  }
  // The xdg folder is never created by the test, so its existence would mean that the run had
  // written to the user's data location.
  EXPECT_FALSE(fs::exists(dir_ / "xdg"));
  for (const auto& entry : fs::directory_iterator(dir_)) {
    EXPECT_EQ(entry.path().filename().string().find("brawler-scenario-"), std::string::npos) << entry.path();
  }
}

}  // namespace
