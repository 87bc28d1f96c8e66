// Resources: data assets and prefabs by resource path, prefab instances with
// overrides in scene files, asset fields, bad paths and bad resource files.
#include "engine/core/resources.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/core/data_file.h"
#include "engine/core/json_input.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A data asset with one field of each plain kind the tests read: text, flag, number and list. The
// names given to Add are the keys under "fields" in the JSON, and an unknown key is an error that
// suggests the nearest of them.
struct RtAdParam : eng::Asset {
  std::string app_id;
  bool enabled = false;
  std::int32_t interval_s = 0;
  std::vector<std::string> placements;
  static void DescribeFields(eng::Fields<RtAdParam>& f) {
    f.Add("app_id", &RtAdParam::app_id)
        .Add("enabled", &RtAdParam::enabled)
        .Add("interval_s", &RtAdParam::interval_s)
        .Add("placements", &RtAdParam::placements);
  }
};
// Has no fields; it is there so that a load or an asset field can meet an asset of the wrong type.
struct RtOther : eng::Asset {};

// hp starts at 0, so the 100, 50, 10 and 1 that the tests expect can only have come from a file.
class RtHealth : public eng::Component {
 public:
  std::int32_t hp = 0;
  eng::Ref<eng::Object> attacker;
  static void DescribeFields(eng::Fields<RtHealth>& f) {
    f.Add("hp", &RtHealth::hp).Add("attacker", &RtHealth::attacker);
  }
};

// Its prefab points button at a child of the same prefab, so each instance must end up with its
// own child and not another instance's.
class RtWindow : public eng::Component {
 public:
  eng::Ref<eng::Object> button;
  static void DescribeFields(eng::Fields<RtWindow>& f) { f.Add("button", &RtWindow::button); }
};

// Covers three kinds of link from a scene: a prefab, a data asset, and a component on another
// object. The first two are shared pointers to loaded resources; the third is resolved among the
// objects being built.
class RtSpawner : public eng::Component {
 public:
  // The loaded prefab itself, not an instance of it; objects appear only when it is passed to
  // Instantiate.
  std::shared_ptr<const eng::DataFile> effect;
  std::shared_ptr<RtAdParam> params;
  eng::Ref<RtHealth> enemy_health;
  static void DescribeFields(eng::Fields<RtSpawner>& f) {
    f.Add("effect", &RtSpawner::effect).Add("params", &RtSpawner::params).Add("enemy_health", &RtSpawner::enemy_health);
  }
};

void RegisterOnce() {
  // A local static is initialized once per process, so the types are registered a single time
  // although SetUp runs for every test.
  static const bool done = [] {
    eng::RegisterAsset<RtAdParam>("RT_AdParam");
    eng::RegisterAsset<RtOther>("RT_Other");
    eng::RegisterComponent<RtHealth>("RT_Health");
    eng::RegisterComponent<RtWindow>("RT_Window");
    eng::RegisterComponent<RtSpawner>("RT_Spawner");
    return true;
  }();
  (void)done;
}

class ResourcesTest : public ::testing::Test {
 protected:
  // The process id and the test's name keep tests that run in parallel, or in separate processes,
  // out of each other's files.
  fs::path dir = fs::temp_directory_path() / ("resources_test_" + std::to_string(::getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::unique_ptr<eng::Engine> engine;

  // Writes the resource tree before the engine is made. A resource path is the file's place under
  // "resources" without ".json", so "Effect/BloodFlow" is resources/Effect/BloodFlow.json. The
  // files under Bad, Loop and Two, and Broken.json, are wrong on purpose or fit only some uses;
  // each is matched by an error text in BadPathsAndBadFilesGiveOneError.
  void SetUp() override {
    RegisterOnce();
    // The name outside ASCII also checks that such paths survive loading, dumping and error
    // messages unchanged.
    Write("resources/Config/广告参数SO.json", R"({"type": "RT_AdParam", "fields": {
        "app_id": "vk-001", "enabled": true, "interval_s": 30, "placements": ["banner", "reward"]}})");
    Write("resources/Other/One.json", R"({"type": "RT_Other"})");
    Write("resources/Effect/BloodFlow.json",
          R"({"objects": [{"name": "BloodFlow", "components": [{"type": "RT_Health", "fields": {"hp": 1}}]}]})");
    // The window on the root refers to "ok" before the child with that id appears, so references
    // have to be resolved after the objects exist.
    Write("resources/UI/Wnd/PromptWnd.json", R"({"objects": [{"name": "PromptWnd",
        "components": [{"type": "RT_Window", "fields": {"button": {"ref": "ok"}}}],
        "children": [{"name": "OK", "id": "ok"}]}]})");
    // Root and child both have an RT_Health, with 100 and 10, so a test can tell which of the two
    // an override reached.
    Write("resources/Prefabs/Puppet.json", R"({"objects": [{"name": "Puppet",
        "components": [{"type": "RT_Health", "fields": {"hp": 100}}],
        "children": [{"name": "Model", "components": [{"type": "RT_Health", "fields": {"hp": 10}}]}]}]})");
    // Valid as a file, but an instance needs a single root, so this is refused only when it is
    // instantiated or used as a prefab entry.
    Write("resources/Two/Roots.json", R"({"objects": [{"name": "A"}, {"name": "B"}]})");
    // A holds B and B holds A, the second one level down among the children, so the cycle must be
    // found below the root objects too.
    Write("resources/Loop/A.json", R"({"objects": [{"prefab": "Loop/B"}]})");
    Write("resources/Loop/B.json", R"({"objects": [{"name": "B", "children": [{"prefab": "Loop/A"}]}]})");
    Write("resources/Broken.json", "{");
    Write("resources/Bad/UnknownType.json", R"({"type": "RT_AdPram"})");
    Write("resources/Bad/ComponentType.json", R"({"type": "RT_Health"})");
    Write("resources/Bad/Field.json", R"({"type": "RT_AdParam", "fields": {"interval": 3}})");
    // The scene part is correct; the fault lies in the asset it names, so the error has to carry
    // both files' names and positions.
    Write("resources/Bad/NestedAsset.json", R"({"objects": [{"name": "S", "components": [
        {"type": "RT_Spawner", "fields": {"params": {"asset": "Bad/Field"}}}]}]})");
    eng::EngineConfig config;
    // The folder above "resources", not "resources" itself.
    config.assets_dir = dir.string();
    engine = std::make_unique<eng::Engine>(config);
  }
  void TearDown() override {
    // The engine goes before its files are removed. The test that has already reset it is fine
    // here, since resetting an empty unique_ptr does nothing.
    engine.reset();
    fs::remove_all(dir);
  }
  // Makes missing folders and replaces a file that is already there, which the tests use to change
  // a resource between loads. The stream is a temporary, so the text is flushed and the file
  // closed by the end of the statement, before any load that follows.
  void Write(const std::string& rel, const std::string& text) {
    fs::create_directories((dir / rel).parent_path());
    std::ofstream(dir / rel) << text;
  }
  // Needs a live engine: it must not be called after a test has reset the engine.
  eng::Resources& Res() { return engine->GetResources(); }
};

TEST_F(ResourcesTest, DataAssetsLoadByPathAndAreShared) {
  auto ads = Res().Load<RtAdParam>("Config/广告参数SO");
  ASSERT_NE(ads, nullptr);
  EXPECT_EQ(ads->app_id, "vk-001");
  EXPECT_TRUE(ads->enabled);
  EXPECT_EQ(ads->interval_s, 30);
  EXPECT_EQ(ads->placements, (std::vector<std::string>{"banner", "reward"}));
  EXPECT_EQ(ads->ResourcePath(), "Config/广告参数SO");
  // Compares pointers, not contents: the second load must give the very same object.
  EXPECT_EQ(Res().Load<RtAdParam>("Config/广告参数SO"), ads);  // cached

  // A copy has equal field values but is a new object with no resource path, as it no longer
  // stands for a file.
  auto copy = eng::CopyAsset(*ads);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, ads);
  EXPECT_EQ(copy->placements, ads->placements);
  EXPECT_EQ(copy->ResourcePath(), "");

  // Another assets dir: the cache is emptied and files come from there.
  fs::path other = dir / "other";
  // Sets interval_s alone, to a value unlike the first file's 30, so a result of 5 shows that the
  // cached asset was not handed out again under the same path.
  Write("other/resources/Config/广告参数SO.json", R"({"type": "RT_AdParam", "fields": {"interval_s": 5}})");
  Res().SetAssetsDir(other.string());
  auto from_other = Res().Load<RtAdParam>("Config/广告参数SO");
  ASSERT_NE(from_other, nullptr);
  EXPECT_EQ(from_other->interval_s, 5);
}

// One instance goes under a parent and one is made as a root, from the same loaded prefab.
TEST_F(ResourcesTest, InstantiateMakesIndependentCopiesOfThePrefabRoot) {
  eng::Object* canvas = engine->CreateObject("Canvas");
  eng::Object* a = Res().Instantiate("UI/Wnd/PromptWnd", canvas);
  eng::Object* b = Res().Instantiate("UI/Wnd/PromptWnd");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->Parent(), canvas);
  EXPECT_EQ(b->Parent(), nullptr);
  EXPECT_EQ(a->Name(), "PromptWnd");
  // Both buttons came from the same "ok" reference; each must point into its own instance, or
  // pressing one window's button would act on the other's.
  EXPECT_EQ(a->GetComponent<RtWindow>()->button.Get(), a->FindChild("OK"));
  EXPECT_EQ(b->GetComponent<RtWindow>()->button.Get(), b->FindChild("OK"));
  EXPECT_TRUE(a->GetComponent<RtWindow>()->IsCreated());
  // The instances are separate, but the prefab behind them is loaded once and shared.
  EXPECT_EQ(Res().LoadPrefab("UI/Wnd/PromptWnd"), Res().LoadPrefab("UI/Wnd/PromptWnd"));
}

TEST_F(ResourcesTest, SceneFilesUsePrefabInstancesOverridesAndAssetFields) {
  // The references run both ways: the player names "enemy", which comes later in the file, and the
  // enemy's override names "player". The Resources passed at the end are what the prefab and asset
  // paths are looked up in.
  auto scene = eng::DataFile::Parse(R"({"objects": [
    {"name": "Player", "id": "player", "components": [{"type": "RT_Spawner", "fields": {
        "effect": {"asset": "Effect/BloodFlow"}, "params": {"asset": "Config/广告参数SO"},
        "enemy_health": {"ref": "enemy", "component": "RT_Health"}}}]},
    {"prefab": "Prefabs/Puppet", "id": "enemy", "name": "Enemy1", "position": [3, 0, 0],
     "overrides": [{"path": "Model", "component": "RT_Health", "fields": {"hp": 50, "attacker": {"ref": "player"}}}],
     "children": [{"name": "Extra"}]},
    {"prefab": "Prefabs/Puppet"}]})",
                                    "scene.json", &Res());
  ASSERT_NE(scene, nullptr);
  // The roots come back in file order, which the indexes below rely on.
  std::vector<eng::Object*> roots = eng::Instantiate(*engine, *scene);
  ASSERT_EQ(roots.size(), 3u);
  eng::Object* player = roots[0];
  eng::Object* enemy = roots[1];
  eng::Object* plain = roots[2];

  EXPECT_EQ(enemy->Name(), "Enemy1");
  EXPECT_EQ(enemy->LocalPosition(), eng::Vec3(3, 0, 0));
  // The override's path is "Model", so the root's own RT_Health keeps the prefab's 100 while the
  // child's goes from 10 to 50.
  EXPECT_EQ(enemy->GetComponent<RtHealth>()->hp, 100);
  EXPECT_EQ(enemy->FindChild("Model")->GetComponent<RtHealth>()->hp, 50);
  EXPECT_EQ(enemy->FindChild("Model")->GetComponent<RtHealth>()->attacker.Get(), player);
  EXPECT_NE(enemy->FindChild("Extra"), nullptr);
  EXPECT_EQ(plain->Name(), "Puppet");  // the prefab's own values where nothing is overridden
  EXPECT_EQ(plain->FindChild("Model")->GetComponent<RtHealth>()->hp, 10);
  // The attacker set on the first instance must not have leaked into the shared prefab or its
  // other instance.
  EXPECT_FALSE(plain->FindChild("Model")->GetComponent<RtHealth>()->attacker);

  auto* spawner = player->GetComponent<RtSpawner>();
  // The same pointers as a direct load gives, so a scene's asset fields go through the same cache
  // as code does.
  EXPECT_EQ(spawner->effect, Res().LoadPrefab("Effect/BloodFlow"));
  EXPECT_EQ(spawner->params, Res().Load<RtAdParam>("Config/广告参数SO"));
  EXPECT_EQ(spawner->enemy_health.Get(), enemy->GetComponent<RtHealth>());
  eng::Object* blood = eng::Instantiate(*engine, *spawner->effect)[0];
  EXPECT_EQ(blood->GetComponent<RtHealth>()->hp, 1);

  // Dumping writes an asset field back as its path, not as the asset's contents, so the output can
  // be read in again as a scene.
  json fields = json::parse(eng::Dump(*player))["objects"][0]["components"][0]["fields"];
  EXPECT_EQ(fields["effect"], (json{{"asset", "Effect/BloodFlow"}}));
  EXPECT_EQ(fields["params"], (json{{"asset", "Config/广告参数SO"}}));

  // The spawner copied: assets are shared, the outside reference kept.
  auto* spawner2 = eng::Copy(*player)->GetComponent<RtSpawner>();
  EXPECT_EQ(spawner2->params, spawner->params);
  EXPECT_EQ(spawner2->enemy_health.Get(), spawner->enemy_health.Get());
}

// An override may carry "enabled" with no "fields" at all. The second instance stays enabled,
// which shows that the switch was made on the instance and not on the prefab.
TEST_F(ResourcesTest, OverrideSwitchesAnInstanceComponentOnOrOff) {
  auto scene = eng::DataFile::Parse(R"({"objects": [
    {"prefab": "Prefabs/Puppet", "overrides": [{"path": "Model", "component": "RT_Health", "enabled": false}]},
    {"prefab": "Prefabs/Puppet"}]})",
                                    "scene.json", &Res());
  ASSERT_NE(scene, nullptr);
  std::vector<eng::Object*> roots = eng::Instantiate(*engine, *scene);
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_FALSE(roots[0]->FindChild("Model")->GetComponent<RtHealth>()->Enabled());
  EXPECT_TRUE(roots[1]->FindChild("Model")->GetComponent<RtHealth>()->Enabled());
}

// One refused call and the line it must log; the text is compared in full, so changing the wording
// of an error means changing it here.
struct BadResource {
  std::function<bool(eng::Resources&)> refused;  // true when the call gave nothing
  std::string error;                             // the whole error line
};

// All cases run on one engine, so what an earlier case loaded is still cached for later ones. A
// prefab that failed is not logged again, so a new case needs a path that no earlier case has
// already failed to load, or it would count 0 errors instead of 1.
TEST_F(ResourcesTest, BadPathsAndBadFilesGiveOneError) {
  // The loader's messages contain the full file path, which differs from run to run, so the
  // expected texts are put together from this.
  const std::string res = (dir / "resources").string();
  // The path is captured by value because the returned lambda is kept in the table and called long
  // after this call has ended.
  auto prefab = [](std::string path) { return [path](eng::Resources& r) { return r.LoadPrefab(path) == nullptr; }; };
  auto asset = [](std::string path) { return [path](eng::Resources& r) { return r.LoadAsset(path) == nullptr; }; };
  // "scene.json" is just the name given to the text; no such file is read. It heads the expected
  // messages, followed by the position within the JSON.
  auto scene = [](std::string text) {
    return [text](eng::Resources& r) { return eng::DataFile::Parse(text, "scene.json", &r) == nullptr; };
  };
  // Malformed paths come first and are refused for their form alone, without a file name in the
  // message. Then come missing and faulty files, prefabs and assets asked for as each other, and
  // last the scenes that use them. Nested failures chain their texts: Loop/A reports the error of
  // Loop/B, which in turn reports that Loop/A includes itself.
  const std::vector<BadResource> cases = {
      {prefab("../x"), R"(cannot load prefab "../x": bad resource path (".." is not allowed))"},
      {prefab("a/../../x"), R"(cannot load prefab "a/../../x": bad resource path (".." is not allowed))"},
      {prefab("/etc/passwd"),
       R"(cannot load prefab "/etc/passwd": bad resource path (absolute paths are not allowed))"},
      {prefab("UI\\Wnd"), R"(cannot load prefab "UI\Wnd": bad resource path (backslashes are not allowed; use '/'))"},
      {prefab("C:/x"), R"(cannot load prefab "C:/x": bad resource path (':' is not allowed))"},
      {prefab("UI//Wnd"),
       R"(cannot load prefab "UI//Wnd": bad resource path (empty parts ("//" or a trailing '/') are not allowed))"},
      {prefab("UI/"),
       R"(cannot load prefab "UI/": bad resource path (empty parts ("//" or a trailing '/') are not allowed))"},
      {prefab("./UI"), R"(cannot load prefab "./UI": bad resource path ("." parts are not allowed))"},
      {prefab(""), R"(cannot load prefab "": bad resource path (it is empty))"},
      {prefab("Missing/Thing"), "cannot load prefab \"Missing/Thing\": " + res + "/Missing/Thing.json: no such file"},
      {prefab("Effect"), "cannot load prefab \"Effect\": " + res + "/Effect.json: no such file"},
      {prefab("Broken"),
       "cannot load prefab \"Broken\": " + res +
           "/Broken.json: not valid JSON: parse error at line 1, column 2: syntax error while parsing object key - "
           "unexpected end of input; expected string literal"},
      {prefab("Config/广告参数SO"),
       "cannot load prefab \"Config/广告参数SO\": " + res + "/Config/广告参数SO.json: a data asset, not a prefab"},
      {prefab("Loop/A"), "cannot load prefab \"Loop/A\": " + res +
                             "/Loop/A.json: objects[0].prefab: cannot load prefab \"Loop/B\": " + res +
                             "/Loop/B.json: objects[0].children[0].prefab: cannot load prefab \"Loop/A\": \"Loop/A\" "
                             "includes itself"},
      {prefab("Bad/NestedAsset"),
       "cannot load prefab \"Bad/NestedAsset\": " + res +
           "/Bad/NestedAsset.json: objects[0].components[0].fields.params: cannot load \"Bad/Field\": " + res +
           "/Bad/Field.json: fields.interval: RT_AdParam has no field \"interval\" (did you mean \"interval_s\"?)"},
      {asset("Effect/BloodFlow"),
       "cannot load asset \"Effect/BloodFlow\": " + res + "/Effect/BloodFlow.json: a prefab, not a data asset"},
      {asset("Bad/UnknownType"), "cannot load asset \"Bad/UnknownType\": " + res +
                                     "/Bad/UnknownType.json: type: unknown asset type \"RT_AdPram\" (did you mean "
                                     "\"RT_AdParam\"?)"},
      {asset("Bad/ComponentType"), "cannot load asset \"Bad/ComponentType\": " + res +
                                       "/Bad/ComponentType.json: type: \"RT_Health\" is a component type, not an "
                                       "asset type"},
      {asset("../Config/x"), R"(cannot load asset "../Config/x": bad resource path (".." is not allowed))"},
      {[](eng::Resources& r) { return r.Load<RtOther>("Config/广告参数SO") == nullptr; },
       "asset \"Config/广告参数SO\" is a RT_AdParam, not a RT_Other"},
      {[](eng::Resources& r) { return r.Instantiate("Two/Roots") == nullptr; },
       "cannot instantiate \"Two/Roots\": the prefab has 2 root objects, not one"},
      {scene(R"({"objects": [{"prefab": "Two/Roots"}]})"),
       "scene.json: objects[0].prefab: prefab \"Two/Roots\" has 2 root objects; an instance needs exactly one"},
      {scene(R"({"objects": [{"prefab": "Nope"}]})"),
       "scene.json: objects[0].prefab: cannot load prefab \"Nope\": " + res + "/Nope.json: no such file"},
      {scene(R"({"objects": [{"prefab": "Prefabs/Puppet", "overrides": [{"path": "Modle", "component": "RT_Health",
                 "fields": {}}]}]})"),
       "scene.json: objects[0].overrides[0].path: no object \"Modle\" in the instance at \"Modle\" (did you mean "
       "\"Model\"?)"},
      {scene(R"({"objects": [{"prefab": "Prefabs/Puppet", "overrides": [{"component": "RT_Window",
                 "fields": {}}]}]})"),
       "scene.json: objects[0].overrides[0].component: the instance root has no RT_Window component"},
      {scene(R"({"objects": [{"name": "S", "components": [{"type": "RT_Spawner", "fields": {
                 "params": {"asset": "Other/One"}}}]}]})"),
       "scene.json: objects[0].components[0].fields.params: \"Other/One\" is a RT_Other, not a RT_AdParam"},
      {scene(R"({"objects": [{"name": "S", "components": [{"type": "RT_Spawner", "fields": {
                 "effect": {"asset": "a/./b"}}}]}]})"),
       "scene.json: objects[0].components[0].fields.effect: bad resource path \"a/./b\" (\".\" parts are not "
       "allowed)"},
  };
  for (const BadResource& c : cases) {
    SCOPED_TRACE(c.error);
    // A new capture for each case, so the count of one error covers this call and nothing before
    // it.
    eng::LogCapture log;
    EXPECT_TRUE(c.refused(Res()));
    EXPECT_EQ(log.Count(eng::LogLevel::Error), 1u);
    EXPECT_TRUE(log.Has(eng::LogLevel::Error, c.error))
        << (log.Lines().empty() ? std::string("no log") : log.Lines().back().text);
  }
}

// Small files that multiply: each level holds four instances of the next.
TEST_F(ResourcesTest, ALoadThatWouldMakeTooManyObjectsIsRefusedWithOneError) {
  // L0 to L8 each hold four of the next level and L9 is the leaf. That makes 1 + 4 + 16 + ... +
  // 4^9 = 349525 objects, over the cap of 100000, while the 262144 components, one per leaf, stay
  // under theirs of 400000.
  constexpr int kLevels = 10;  // 4^9 = 262144 leaves
  for (int i = 0; i < kLevels; ++i) {
    // The last level has no next one, so it gets no entry and is written below as a plain leaf.
    // Doubled braces are fmt's way to write a single one; the leaf's text does not pass through
    // that inner format call, so its braces are single.
    std::string entry = i + 1 < kLevels ? fmt::format(R"({{"prefab": "Fan/L{}"}})", i + 1) : std::string();
    Write(fmt::format("resources/Fan/L{}.json", i),
          i + 1 < kLevels ? fmt::format(R"({{"objects": [{{"name": "L{}", "children": [{}, {}, {}, {}]}}]}})", i, entry,
                                        entry, entry, entry)
                          : R"({"objects": [{"name": "Leaf", "components": [{"type": "RT_Health"}]}]})");
  }
  eng::LogCapture log;
  EXPECT_EQ(Res().Instantiate("Fan/L0"), nullptr);
  ASSERT_EQ(log.Count(eng::LogLevel::Error), 1u);
  EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "/Fan/L0.json: objects: building it would make 349525 objects and 262144 "
                                                 "components; one load makes at most 100000 and 400000"))
      << log.Lines()[0].text;
  // The size is worked out before anything is built, so a refusal leaves no half-made tree behind.
  EXPECT_EQ(engine->ObjectCount(), 0u);  // nothing was built
  // Lower levels are within the cap and build every object.
  ASSERT_NE(Res().Instantiate("Fan/L3"), nullptr);
  // L3 to L9 are seven levels: (4^7 - 1) / 3 = 5461. It also shows that refusing L0 did not spoil
  // the smaller prefabs inside it.
  EXPECT_EQ(engine->ObjectCount(), 5461u);
}

// A failed prefab is read and logged once, however often it is asked for.
TEST_F(ResourcesTest, AFailedLoadIsRememberedNotReadAndLoggedAgain) {
  // Replaces the good file from SetUp before its first load, so the failure is what gets
  // remembered.
  Write("resources/Effect/BloodFlow.json", "{");
  Write("resources/Uses.json", R"({"objects": [{"prefab": "Effect/BloodFlow"}]})");
  eng::LogCapture log;
  EXPECT_EQ(Res().Instantiate("Effect/BloodFlow"), nullptr);
  Write("resources/Effect/BloodFlow.json", R"({"objects": [{"name": "Fixed"}]})");  // not read again
  // 48 more requests, through both entry points, must still give null and add no error line, even
  // though the file on disk is valid by now.
  for (int i = 0; i < 24; ++i) {
    EXPECT_EQ(Res().Instantiate("Effect/BloodFlow"), nullptr);
    EXPECT_EQ(Res().LoadPrefab("Effect/BloodFlow"), nullptr);
  }
  EXPECT_EQ(log.Count(eng::LogLevel::Error), 1u);
  // Uses.json has not been asked for before, so its failure is a new one and adds a second line.
  // The reason in it is the remembered one, "not valid JSON", which the file no longer deserves.
  EXPECT_EQ(Res().LoadPrefab("Uses"), nullptr);  // another file's load names the remembered error
  EXPECT_EQ(log.Count(eng::LogLevel::Error), 2u);
  EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "cannot load prefab \"Effect/BloodFlow\": " +
                                                     (dir / "resources/Effect/BloodFlow.json").string() +
                                                     ": not valid JSON"));
  // Clearing the cache is what makes a corrected file count within the same engine; the next call
  // reads it and succeeds.
  Res().ClearCache();  // forgets failures too
  EXPECT_NE(Res().Instantiate("Effect/BloodFlow"), nullptr);
}

// Parsing works without an engine, but a prefab entry needs Resources to be looked up in. With a
// null pointer passed and no current engine to turn to, the load must fail with an error that says
// so.
TEST_F(ResourcesTest, ReferencesToResourcesNeedAnEngineWhenLoadedWithout) {
  engine.reset();  // no current engine now
  eng::LogCapture log;
  EXPECT_EQ(eng::DataFile::Parse(R"({"objects": [{"prefab": "Prefabs/Puppet"}]})", "free.json", nullptr), nullptr);
  EXPECT_TRUE(log.Has(eng::LogLevel::Error,
                      "free.json: objects[0].prefab: prefab \"Prefabs/Puppet\": prefab instances need an engine's "
                      "Resources"));
}

}  // namespace
