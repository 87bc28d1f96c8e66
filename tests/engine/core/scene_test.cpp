// Scene loading: build list, replacement, held-back activation, refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"

namespace {

namespace fs = std::filesystem;

// Runs the scene manager against real files in a temporary directory and steps frames by hand to
// move loads along. SetUp writes the build list and its scene files, creates an engine whose
// assets directory is that folder, and reads the list. LoadNow gives its result on return, while
// LoadAsync hands back an operation that is watched across calls to Frame. Tests judge a load by
// three things: the state of the operation, which objects Find still returns, and the errors
// captured from the log.
class Scenes : public ::testing::Test {
 protected:
  // The process id and the test name keep tests that run at the same time from writing into, or
  // deleting, each other's directory.
  fs::path dir = fs::temp_directory_path() / ("scene_test_" + std::to_string(::getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::unique_ptr<eng::Engine> engine;

  void SetUp() override {
    fs::create_directories(dir / "scenes");
    // List order gives the indices the tests use: A is 0, B is 1 and Broken is 2.
    Write("build.json", R"({"scenes": [{"name": "A", "file": "scenes/a.json"},
                                       {"name": "B", "file": "scenes/b.json"},
                                       {"name": "Broken", "file": "scenes/broken.json"}]})");
    Write("scenes/a.json", R"({"objects": [{"name": "InA"}]})");
    Write("scenes/b.json", R"({"objects": [{"name": "InB"}, {"name": "AlsoB"}]})");
    // Cut off in the middle of an object, so it cannot be parsed as JSON.
    Write("scenes/broken.json", R"({"objects": [ {"name": )");
    eng::EngineConfig config;
    config.assets_dir = dir.string();
    engine = std::make_unique<eng::Engine>(config);
    ASSERT_TRUE(engine->Scenes().ReadBuildList());
  }
  void TearDown() override {
    engine.reset();
    fs::remove_all(dir);
  }
  void Write(const std::string& rel, const std::string& text) { std::ofstream(dir / rel) << text; }
  void Frame() { engine->RunFrame(1.0f / 60.0f); }
};

TEST_F(Scenes, LoadReplacesAllButKeptObjects) {
  ASSERT_TRUE(engine->Scenes().LoadNow(0));
  eng::Object* kept = engine->CreateObject("Kept");
  kept->KeepAcrossLoads();
  // A Ref, not a plain pointer, because it is tested again after the load, when the object is gone
  // and the Ref must read as empty.
  eng::Ref<eng::Object> in_a = engine->Find("InA");
  ASSERT_TRUE(in_a);
  auto op = engine->Scenes().LoadAsync("B");
  ASSERT_TRUE(op);
  Frame();
  EXPECT_TRUE(op->IsDone());
  EXPECT_FALSE(in_a);
  EXPECT_NE(engine->Find("InB"), nullptr);
  // Compares addresses: the kept object is the same one, not a new object with the same name.
  EXPECT_EQ(engine->Find("Kept"), kept);
  EXPECT_EQ(engine->Scenes().ActiveIndex(), 1);
  EXPECT_EQ(engine->Scenes().ActiveName(), "B");
}

TEST_F(Scenes, HeldBackActivationStopsAtNinetyPercent) {
  ASSERT_TRUE(engine->Scenes().LoadNow(0));
  auto op = engine->Scenes().LoadAsync(1, /*allow_activation=*/false);
  float last = op->Progress();
  EXPECT_EQ(last, 0.0f);
  // Ten frames are more than a load needs, since the other tests finish one in a single frame.
  // Progress may stand still but must not fall, and the operation must not report done while it is
  // held back.
  for (int i = 0; i < 10; ++i) {
    Frame();
    EXPECT_GE(op->Progress(), last);
    last = op->Progress();
    EXPECT_FALSE(op->IsDone());
  }
  EXPECT_FLOAT_EQ(op->Progress(), 0.9f);
  EXPECT_NE(engine->Find("InA"), nullptr);  // the old scene is still there
  EXPECT_EQ(engine->Find("InB"), nullptr);
  // Lifting the hold changes nothing by itself. The next frame performs the replacement and takes
  // progress from 0.9 to 1.
  op->SetAllowActivation(true);
  Frame();
  EXPECT_TRUE(op->IsDone());
  EXPECT_FLOAT_EQ(op->Progress(), 1.0f);
  EXPECT_NE(engine->Find("InB"), nullptr);
}

TEST_F(Scenes, UnknownIndexOrNameIsRefusedWithAnError) {
  struct Case {
    const char* what;
    eng::AsyncOp (*load)(eng::SceneManager&);
  } cases[] = {
      {"index 3", [](eng::SceneManager& s) { return s.LoadAsync(3); }},
      {"index -1", [](eng::SceneManager& s) { return s.LoadAsync(-1); }},
      {"name", [](eng::SceneManager& s) { return s.LoadAsync("Nowhere"); }},
  };
  for (const auto& c : cases) {
    // Created anew for each case, so the expected count of one belongs to this load alone.
    eng::LogCapture logs;
    EXPECT_FALSE(c.load(engine->Scenes())) << c.what;
    EXPECT_EQ(logs.Count(eng::LogLevel::Error), 1u) << c.what;
  }
}

TEST_F(Scenes, UnusableSceneFileFailsTheLoadAndKeepsTheCurrentScene) {
  // A directory with a scene file's name: the path exists but has no text to read.
  fs::create_directories(dir / "scenes/dir.json");
  // Well-formed JSON, so this load fails over the component type and not in the parser.
  Write("scenes/unknown_type.json", R"({"objects": [{"name": "X", "components": [{"type": "NoSuchType"}]}]})");
  // Replaces the list read in SetUp. A stays at index 0, which the loads of the good scene rely
  // on.
  engine->Scenes().SetBuildList({{"A", "scenes/a.json"},
                                 {"Broken", "scenes/broken.json"},
                                 {"Missing", "scenes/missing.json"},
                                 {"Directory", "scenes/dir.json"},
                                 {"UnknownType", "scenes/unknown_type.json"}});
  struct Case {
    const char* scene;
    const char* file;
  } cases[] = {{"Broken", "broken.json"},
               {"Missing", "missing.json"},
               {"Directory", "dir.json"},
               {"UnknownType", "unknown_type.json"}};
  for (const Case& c : cases) {
    // Puts scene A in place before each case, so the checks for "InA" do not lean on the case
    // before.
    ASSERT_TRUE(engine->Scenes().LoadNow(0));
    eng::LogCapture logs;
    auto op = engine->Scenes().LoadAsync(c.scene);
    // A listed scene with an unusable file still yields an operation, and the failure shows up on
    // it after a frame. An unlisted scene yields none.
    ASSERT_TRUE(op) << c.scene;
    Frame();
    EXPECT_TRUE(op->IsDone()) << c.scene;
    EXPECT_TRUE(op->Failed()) << c.scene;
    EXPECT_FALSE(op->Succeeded()) << c.scene;
    EXPECT_LT(op->Progress(), 1.0f) << c.scene;
    // The error names the scene and the file, and carries the loader's reason.
    EXPECT_NE(op->Error().find(c.scene), std::string::npos) << op->Error();
    EXPECT_NE(op->Error().find(c.file), std::string::npos) << op->Error();
    // The text must run more than four characters past the file name. If "broken.json" (11
    // characters) starts at offset 20, the message must be longer than 35.
    EXPECT_GT(op->Error().size(), op->Error().find(c.file) + std::string(c.file).size() + 4) << op->Error();
    EXPECT_TRUE(logs.Contains(eng::LogLevel::Error, op->Error())) << c.scene;
    EXPECT_NE(engine->Find("InA"), nullptr) << c.scene;
    EXPECT_EQ(engine->Scenes().ActiveIndex(), 0) << c.scene;
    // The immediate load meets the same bad file and reports it through its return value, again
    // leaving scene A in place.
    EXPECT_FALSE(engine->Scenes().LoadNow(engine->Scenes().IndexOf(c.scene))) << c.scene;
    EXPECT_NE(engine->Find("InA"), nullptr) << c.scene;
  }
  // A good load still succeeds afterwards.
  auto op = engine->Scenes().LoadAsync(0);
  Frame();
  EXPECT_TRUE(op->Succeeded());
  EXPECT_TRUE(op->Error().empty());
  EXPECT_EQ(op->Progress(), 1.0f);
}

TEST_F(Scenes, MissingBuildListIsAnError) {
  // SetUp has already read the list once, so this shows that a second read goes back to the file.
  fs::remove(dir / "build.json");
  eng::LogCapture logs;
  EXPECT_FALSE(engine->Scenes().ReadBuildList());
  EXPECT_TRUE(logs.Contains(eng::LogLevel::Error, "build.json"));
}

}  // namespace
