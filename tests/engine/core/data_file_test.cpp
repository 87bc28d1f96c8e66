// Data files: load → build → dump, creation after every field is set, copies
// that remap references, and one clear error for each kind of bad file.
#include "engine/core/data_file.h"
#include "engine/core/json_input.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace {

using nlohmann::json;

// The values must agree with the numbers given to RegisterEnumNames, where Red is 0 and Blue is 1.
enum class Team { Red, Blue };

// The strings in DescribeFields are the keys used in files and dumps, so changing one breaks the
// JSON in these tests. A field left out of a file keeps the default written here.
class DfMover : public eng::Component {
 public:
  float speed = 1;
  eng::Vec3 dir;
  static void DescribeFields(eng::Fields<DfMover>& f) { f.Add("speed", &DfMover::speed).Add("dir", &DfMover::dir); }
};

// Has one field of each kind the loader must handle: integer, enum, text, object reference,
// component reference and a list of references. A component reference needs the component type in
// the file besides the object's id.
class DfPuppet : public eng::Component {
 public:
  std::int32_t hp = 100;
  Team team = Team::Red;
  std::string title;
  eng::Ref<eng::Object> target;
  eng::Ref<DfMover> mover;
  std::vector<eng::Ref<eng::Object>> friends;
  static void DescribeFields(eng::Fields<DfPuppet>& f) {
    f.Add("hp", &DfPuppet::hp)
        .Add("team", &DfPuppet::team)
        .Add("title", &DfPuppet::title)
        .Add("target", &DfPuppet::target)
        .Add("mover", &DfPuppet::mover)
        .Add("friends", &DfPuppet::friends);
  }
};

// Records, in OnCreate, what its references and fields read at that moment.
class DfProbe : public eng::Component {
 public:
  eng::Ref<eng::Object> other;
  eng::Ref<DfMover> other_mover;
  // This field and the two below are left out of DescribeFields, so neither files nor copies can
  // fill them. Whatever a test finds in them was written by this probe's own OnCreate.
  std::string seen_name;
  // Starts at -1, a speed no test uses, so a reference that was still null in OnCreate can be told
  // from one that was read.
  float seen_speed = -1;
  int created = 0;
  // The null checks let an unset reference pass quietly; the test then sees the untouched start
  // values instead of a crash.
  void OnCreate() override {
    ++created;
    if (other) seen_name = other->Name();
    if (other_mover) seen_speed = other_mover->speed;
  }
  static void DescribeFields(eng::Fields<DfProbe>& f) {
    f.Add("other", &DfProbe::other).Add("other_mover", &DfProbe::other_mover);
  }
};

// Left out of RegisterOnce on purpose: copying an object with this component must warn and leave
// the component behind.
class DfUnregistered : public eng::Component {};

// The fixture calls this for every test, but a static local is initialised only once per process,
// so each type is registered a single time.
void RegisterOnce() {
  static const bool done = [] {
    eng::RegisterComponent<DfMover>("DF_Mover");
    eng::RegisterComponent<DfPuppet>("DF_Puppet");
    eng::RegisterComponent<DfProbe>("DF_Probe");
    eng::RegisterEnumNames<Team>({{"Red", 0}, {"Blue", 1}});
    return true;
  }();
  (void)done;
}

class DataFiles : public ::testing::Test {
 protected:
  // Registration has to come before any Parse call, because component types in a file are looked
  // up by their registered names.
  DataFiles() { RegisterOnce(); }
  // The name "test.json" is what every error message starts with, and the bad-file tests compare
  // against it.
  std::shared_ptr<const eng::DataFile> Parse(const std::string& text) {
    return eng::DataFile::Parse(text, "test.json", &engine.GetResources());
  }
  eng::Engine engine;
};

// References point forward to "enemy", down to the child "hand" and back to the player itself, so
// they cannot all be resolved while reading from top to bottom. The ids differ from the names in
// case, which shows that lookups use the id.
const char* const kScene = R"({"objects": [
  // Comments are allowed, for hand editing.
  {"name": "Player", "id": "player", "tag": "Player", "position": [1, 2, 3],
   "rotation": {"euler": [0, 90, 0]}, "scale": [2, 2, 2], "keep_across_loads": true,
   "components": [
     {"type": "DF_Mover", "fields": {"speed": 1.5, "dir": [0, 0, 1]}},
     {"type": "DF_Puppet", "fields": {"hp": 80, "team": "Blue", "title": "勇者",
        "target": {"ref": "enemy"}, "mover": {"ref": "player", "component": "DF_Mover"},
        "friends": [{"ref": "hand"}, null, {"ref": "enemy"}]}}],
   "children": [
     {"name": "Hand", "id": "hand", "active": false,
      "components": [{"type": "DF_Mover", "enabled": false, "fields": {"speed": 0.25}}]}]},
  {"name": "Enemy", "id": "enemy", "components": [{"type": "DF_Puppet"}]}
]})";

TEST_F(DataFiles, LoadBuildsEveryPartOfTheFile) {
  auto file = Parse(kScene);
  ASSERT_NE(file, nullptr);
  // Counts top-level entries only; the Hand is a child of the Player and is not included.
  EXPECT_EQ(file->RootCount(), 2u);
  std::vector<eng::Object*> roots = eng::Instantiate(engine, *file);
  ASSERT_EQ(roots.size(), 2u);
  eng::Object* player = roots[0];
  eng::Object* enemy = roots[1];
  EXPECT_EQ(player->Name(), "Player");
  EXPECT_EQ(player->Tag(), "Player");
  EXPECT_EQ(player->LocalPosition(), eng::Vec3(1, 2, 3));
  // Compared as an angle with a small tolerance, because a rotation made from Euler angles goes
  // through rounding, and a quaternion and its negative stand for the same rotation.
  EXPECT_LT(eng::AngleBetween_deg(player->LocalRotation(), eng::Quat::Euler(0, 90, 0)), 0.01f);
  EXPECT_EQ(player->LocalScale(), eng::Vec3(2, 2, 2));
  EXPECT_TRUE(player->KeptAcrossLoads());
  EXPECT_FALSE(enemy->KeptAcrossLoads());

  auto* mover = player->GetComponent<DfMover>();
  auto* puppet = player->GetComponent<DfPuppet>();
  ASSERT_TRUE(mover && puppet);
  EXPECT_EQ(mover->speed, 1.5f);
  EXPECT_EQ(mover->dir, eng::Vec3(0, 0, 1));
  EXPECT_EQ(puppet->hp, 80);
  EXPECT_EQ(puppet->team, Team::Blue);
  EXPECT_EQ(puppet->title, "勇者");
  // The enemy comes after the player in the file, so this reference must have been connected once
  // both existed.
  EXPECT_EQ(puppet->target.Get(), enemy);
  EXPECT_EQ(puppet->mover.Get(), mover);
  EXPECT_TRUE(puppet->IsCreated());

  ASSERT_EQ(player->Children().size(), 1u);
  eng::Object* hand = player->Children()[0];
  EXPECT_FALSE(hand->ActiveSelf());
  auto* hand_mover = hand->GetComponent<DfMover>();
  ASSERT_NE(hand_mover, nullptr);
  EXPECT_FALSE(hand_mover->Enabled());
  EXPECT_EQ(hand_mover->speed, 0.25f);
  // The null entry keeps its place in the list, so the enemy stays at index 2.
  ASSERT_EQ(puppet->friends.size(), 3u);
  EXPECT_EQ(puppet->friends[0].Get(), hand);
  EXPECT_FALSE(puppet->friends[1]);
  EXPECT_EQ(puppet->friends[2].Get(), enemy);
  EXPECT_EQ(enemy->GetComponent<DfPuppet>()->hp, 100);  // no fields: the type's defaults

  // A second build of the same file is a separate set of objects.
  std::vector<eng::Object*> again = eng::Instantiate(engine, *file);
  // The second build's reference must lead to its own enemy, not to the one from the first build.
  EXPECT_EQ(again[0]->GetComponent<DfPuppet>()->target.Get(), again[1]);
}

TEST_F(DataFiles, DumpLoadsBackToTheSameObjects) {
  auto file = Parse(kScene);
  ASSERT_NE(file, nullptr);
  // Taking an element from the temporary vector is fine: it holds plain pointers, and the objects
  // themselves live on in the engine.
  eng::Object* player = eng::Instantiate(engine, *file)[0];
  json dump = json::parse(eng::Dump(*player));
  // Inside references get ids; the enemy is outside this subtree.
  EXPECT_EQ(dump["objects"][0]["components"][1]["fields"]["mover"],
            (json{{"ref", "Player"}, {"component", "DF_Mover"}}));
  // Only the player's subtree is dumped, so the enemy has no id to refer to and is written by name
  // as external. The loader refuses such an entry, which is why it is replaced by null below.
  EXPECT_EQ(dump["objects"][0]["components"][1]["fields"]["target"], (json{{"external", "Enemy"}}));
  EXPECT_EQ(dump["objects"][0]["components"][1]["fields"]["team"], "Blue");
  EXPECT_EQ(dump["objects"][0]["components"][0]["fields"]["speed"], 1.5);

  // Without the outside reference it loads, builds and dumps the same again.
  dump["objects"][0]["components"][1]["fields"]["target"] = nullptr;
  // The third friend is the enemy too, so it has to go for the same reason as the target.
  dump["objects"][0]["components"][1]["fields"]["friends"][2] = nullptr;
  auto reloaded = eng::DataFile::Parse(dump.dump(), "dump", &engine.GetResources());
  ASSERT_NE(reloaded, nullptr);
  eng::Object* copy = eng::Instantiate(engine, *reloaded)[0];
  // Compares parsed JSON, so spacing and key order do not matter. This also requires that the ids
  // written for inside references come out the same on the second dump.
  EXPECT_EQ(json::parse(eng::Dump(*copy)), dump);
  // The reloaded references must reach the new object's own mover and child, not those of the
  // original player.
  EXPECT_EQ(copy->GetComponent<DfPuppet>()->mover.Get(), copy->GetComponent<DfMover>());
  EXPECT_EQ(copy->GetComponent<DfPuppet>()->friends[0].Get(), copy->Children()[0]);
}

TEST_F(DataFiles, CreationRunsAfterEveryFieldAndReferenceIsSet) {
  // The probe comes first in the file; what it points at is made after it.
  auto file = Parse(R"({"objects": [
    {"name": "Probe", "components": [{"type": "DF_Probe", "fields": {
        "other": {"ref": "later"}, "other_mover": {"ref": "later", "component": "DF_Mover"}}}]},
    {"name": "Later", "id": "later", "components": [{"type": "DF_Mover", "fields": {"speed": 7}}]}]})");
  ASSERT_NE(file, nullptr);
  eng::Object* probe_obj = eng::Instantiate(engine, *file)[0];
  auto* probe = probe_obj->GetComponent<DfProbe>();
  // Exactly one call: creation must neither be skipped nor be repeated once the references are
  // connected.
  EXPECT_EQ(probe->created, 1);
  EXPECT_EQ(probe->seen_name, "Later");
  // The speed 7 comes from the later object's fields, so those were filled in before the earlier
  // object's OnCreate ran. A default mover would have shown 1.
  EXPECT_EQ(probe->seen_speed, 7.0f);
}

TEST_F(DataFiles, CopyRemapsReferencesInsideAndKeepsThoseOutside) {
  eng::Object* outside = engine.CreateObject("Outside");
  eng::Object* root = engine.CreateObject("Root");
  root->SetTag("Unit");
  root->SetLocalPosition({4, 5, 6});
  eng::Object* arm = engine.CreateObject("Arm", root);
  // Leg is made after Arm, so Arm's references point at a sibling that comes later in the copying
  // order as well.
  eng::Object* leg = engine.CreateObject("Leg", root);
  leg->SetActive(false);
  auto* leg_mover = leg->AddComponent<DfMover>();
  leg_mover->speed = 3;
  auto* puppet = arm->AddComponent<DfPuppet>();
  puppet->hp = 42;
  puppet->target = leg;
  puppet->mover = leg_mover;
  // Covers three cases in one list: an object outside the copied tree, the component's own owner,
  // and null.
  puppet->friends = {outside, arm, nullptr};
  puppet->SetEnabled(false);
  arm->AddComponent<DfUnregistered>();

  eng::LogCapture log;
  eng::Object* copy = eng::Copy(*root);
  EXPECT_TRUE(log.Contains(eng::LogLevel::Warning, "unregistered type"));
  ASSERT_NE(copy, root);
  EXPECT_EQ(copy->Name(), "Root");
  EXPECT_EQ(copy->Tag(), "Unit");
  EXPECT_EQ(copy->LocalPosition(), eng::Vec3(4, 5, 6));
  // Copy was given no parent, so the result is a root object.
  EXPECT_EQ(copy->Parent(), nullptr);
  ASSERT_EQ(copy->Children().size(), 2u);
  eng::Object* arm2 = copy->Children()[0];
  eng::Object* leg2 = copy->Children()[1];
  EXPECT_EQ(arm2->Name(), "Arm");
  EXPECT_FALSE(leg2->ActiveSelf());
  EXPECT_TRUE(arm2->ActiveSelf());
  // Only the component of the unregistered type is missing; the object and its other component are
  // copied as usual.
  EXPECT_EQ(arm2->GetComponent<DfUnregistered>(), nullptr);

  auto* puppet2 = arm2->GetComponent<DfPuppet>();
  ASSERT_NE(puppet2, nullptr);
  EXPECT_NE(puppet2, puppet);
  EXPECT_EQ(puppet2->hp, 42);
  EXPECT_FALSE(puppet2->Enabled());
  // The target moves to the copied leg because the original leg lies inside the copied tree.
  EXPECT_EQ(puppet2->target.Get(), leg2);
  EXPECT_EQ(puppet2->mover.Get(), leg2->GetComponent<DfMover>());
  EXPECT_EQ(leg2->GetComponent<DfMover>()->speed, 3.0f);
  ASSERT_EQ(puppet2->friends.size(), 3u);
  // The outside object was not copied, so the copy shares it with the original.
  EXPECT_EQ(puppet2->friends[0].Get(), outside);
  EXPECT_EQ(puppet2->friends[1].Get(), arm2);
  EXPECT_FALSE(puppet2->friends[2]);
  // The original is untouched.
  EXPECT_EQ(puppet->target.Get(), leg);
  // Guards against remapping that writes into the source: the original must still point at its own
  // leg and mover.
  EXPECT_EQ(puppet->mover.Get(), leg_mover);

  // Copying under its own subtree copies the original once, not the copy in progress.
  std::size_t before = engine.ObjectCount();
  // The new copy becomes a child of an object that is itself being copied. If children were read
  // while the copy grows, it would include itself, so exactly Root, Arm and Leg are added: three
  // objects.
  eng::Object* inner = eng::Copy(*root, arm);
  EXPECT_EQ(inner->Parent(), arm);
  EXPECT_EQ(engine.ObjectCount(), before + 3);
}

TEST_F(DataFiles, CopyCreatesAfterReferencesAreSet) {
  eng::Object* root = engine.CreateObject("Root");
  eng::Object* later = engine.CreateObject("Later", root);
  auto* probe = root->AddComponent<DfProbe>();
  probe->other = later;
  probe->other_mover = later->AddComponent<DfMover>();
  probe->other_mover->speed = 9;
  auto* probe2 = eng::Copy(*root)->GetComponent<DfProbe>();
  // The counter is not a described field, so 1 means that the copy ran its own OnCreate once.
  EXPECT_EQ(probe2->created, 1);
  // The reference leads to the copied child, whose parent is the copied root.
  EXPECT_EQ(probe2->other->Parent(), probe2->Owner());
  EXPECT_EQ(probe2->seen_speed, 9.0f);
}

// Holds std::string rather than char pointers, because several texts are joined together while the
// table is built.
struct BadFile {
  std::string text;
  std::string error;  // the whole message after "test.json: "
};

// Builds a chain of objects, each the only child of the one before, the last with an empty list.
// Nested(1) gives {"objects": [{"name": "n", "children": []}]}.
std::string Nested(int depth) {
  std::string text = R"({"objects": [)";
  for (int i = 0; i < depth; ++i) text += R"({"name": "n", "children": [)";
  for (int i = 0; i < depth; ++i) text += "]}";
  return text + "]}";
}

TEST_F(DataFiles, BadFilesGiveOneErrorNamingThePlace) {
  // An unfinished file, open inside the component list. Each case adds one component and then
  // "]}]}", which closes the list, the object, the objects list and the file.
  const std::string obj = R"({"objects": [{"name": "A", "id": "a", "components": [)";
  // Each text has one mistake, and the expected message gives the path to it, what was expected
  // and the value found. A suggestion appears only when a known name is close: "b" suggests "a",
  // while "nobody" suggests nothing.
  const std::vector<BadFile> cases = {
      {"[1]", "expected {\"objects\": [...]}, got [1]"},
      {"{}", "missing \"objects\" (a list of object entries)"},
      {R"({"objects": [], "objets": 1})", "objets: unknown key \"objets\" (did you mean \"objects\"?)"},
      {R"({"objects": {}})", "objects: expected a list of object entries, got {}"},
      {R"({"objects": [3]})", "objects[0]: expected an object entry {\"name\": ...}, got 3"},
      {R"({"objects": [{}]})", "objects[0]: an object entry needs a \"name\""},
      {R"({"objects": [{"name": 5}]})", "objects[0].name: expected a string, got 5"},
      {R"({"objects": [{"name": "A", "postion": [0, 0, 0]}]})",
       "objects[0].postion: unknown key \"postion\" (did you mean \"position\"?)"},
      {R"({"objects": [{"name": "A", "position": [1, 2]}]})", "objects[0].position: expected [x, y, z], got [1,2]"},
      {R"({"objects": [{"name": "A", "active": "yes"}]})", "objects[0].active: expected true or false, got \"yes\""},
      {R"({"objects": [{"name": "A", "id": "x"}, {"name": "B", "id": "x"}]})",
       "objects[1].id: the id \"x\" is used twice in this file"},
      {R"({"objects": [{"name": "A", "children": [{"name": "B", "keep_across_loads": true}]}]})",
       "objects[0].children[0].keep_across_loads: only root objects can be kept across loads"},
      {R"({"objects": [{"name": "A", "overrides": []}]})",
       "objects[0].overrides: overrides belong to prefab instances (entries with \"prefab\")"},
      {obj + R"({"type": "DF_Mvoer"}]}]})",
       "objects[0].components[0].type: unknown component type \"DF_Mvoer\" (did you mean \"DF_Mover\"?)"},
      {obj + R"({"fields": {}}]}]})", "objects[0].components[0]: a component entry needs a \"type\""},
      {obj + R"({"type": "DF_Mover", "fields": {"sped": 1}}]}]})",
       "objects[0].components[0].fields.sped: DF_Mover has no field \"sped\" (did you mean \"speed\"?)"},
      {obj + R"({"type": "DF_Mover", "fields": {"speed": "fast"}}]}]})",
       "objects[0].components[0].fields.speed: expected a number, got \"fast\""},
      {obj + R"({"type": "DF_Mover", "fields": [1]}]}]})",
       "objects[0].components[0].fields: expected an object of field values, got [1]"},
      {obj + R"({"type": "DF_Puppet", "fields": {"target": {"ref": "b"}}}]}]})",
       "objects[0].components[0].fields.target: no object with id \"b\" in this file (did you mean \"a\"?)"},
      {obj + R"({"type": "DF_Puppet", "fields": {"friends": [null, {"ref": "nobody"}]}}]}]})",
       "objects[0].components[0].fields.friends[1]: no object with id \"nobody\" in this file"},
      {obj + R"({"type": "DF_Puppet", "fields": {"mover": {"ref": "a", "component": "DF_Mover"}}}]}]})",
       "objects[0].components[0].fields.mover: object \"a\" has no DF_Mover component"},
      {obj + R"({"type": "DF_Puppet", "fields": {"mover": {"ref": "a", "component": "DF_Puppet"}}}]}]})",
       "objects[0].components[0].fields.mover: a DF_Puppet does not fit this field (it takes a DF_Mover)"},
      {obj + R"({"type": "DF_Puppet", "fields": {"mover": {"ref": "a", "component": "DF_Mver"}}}]}]})",
       "objects[0].components[0].fields.mover.component: unknown component type \"DF_Mver\" (did you mean "
       "\"DF_Mover\"?)"},
      {obj + R"({"type": "DF_Puppet", "fields": {"mover": {"ref": "a"}}}]}]})",
       "objects[0].components[0].fields.mover: expected {\"ref\": \"<id>\", \"component\": \"<type>\"} or null, got "
       "{\"ref\":\"a\"}"},
      {obj + R"({"type": "DF_Puppet", "fields": {"target": {"external": "World/X"}}}]}]})",
       "objects[0].components[0].fields.target: a reference to outside the dumped objects cannot be loaded"},
      {R"({"objects": [{"name": "A", "children": [{"name": "B"}, {"name": "C", "components": [
           {"type": "DF_Mover", "fields": {"dir": 1}}]}]}]})",
       "objects[0].children[1].components[0].fields.dir: expected [x, y, z], got 1"},
      {R"({"objects": [{"prefab": "../evil"}]})",
       "objects[0].prefab: bad resource path \"../evil\" (\"..\" is not allowed)"},
      {R"({"objects": [{"prefab": 3}]})", "objects[0].prefab: expected a resource path, got 3"},
      {Nested(110), [] {
         std::string place = "objects[0]";
         // Nested(110) goes deeper than this: loading must stop at the first object too deep, 101
         // levels below the root, not at the innermost one. The full path has 10 + 101 * 12 = 1222
         // characters and is shortened to 60 + 3 + 60 = 123.
         for (int i = 0; i < 101; ++i) place += ".children[0]";
         // A long place keeps its first and last 60 characters.
         return place.substr(0, 60) + "..." + place.substr(place.size() - 60) + ": objects are nested more than 100 deep";
       }()},
  };
  for (const BadFile& c : cases) {
    // The cut keeps the deeply nested case from flooding the output of a failed test.
    SCOPED_TRACE(c.text.substr(0, 200));
    eng::LogCapture log;
    EXPECT_EQ(Parse(c.text), nullptr);
    // One mistake must give a single error, with no further ones following from it.
    EXPECT_EQ(log.Count(eng::LogLevel::Error), 1u);
    EXPECT_TRUE(log.Has(eng::LogLevel::Error, "test.json: " + c.error))
        << (log.Lines().empty() ? std::string("no log") : log.Lines().back().text);
  }
}

TEST_F(DataFiles, MissingFilesAndBrokenJsonAreOneError) {
  // One capture spans all three failures, so the final count of 3 also shows that each logged
  // exactly one error.
  eng::LogCapture log;
  EXPECT_EQ(eng::DataFile::Load("/nonexistent/dir/scene.json"), nullptr);
  EXPECT_TRUE(log.Has(eng::LogLevel::Error, "/nonexistent/dir/scene.json: no such file"));
  EXPECT_EQ(Parse(R"({"objects": [ {"name": )"), nullptr);
  // Checks only the start of the message, as the rest is the JSON parser's own wording.
  EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "test.json: not valid JSON: parse error at line 1"));
  // Reading nested brackets with one function call per level could use up the stack at this depth,
  // so the text must be refused as an ordinary error.
  EXPECT_EQ(Parse(std::string(100000, '[') + std::string(100000, ']')), nullptr);  // deep, but not a crash
  EXPECT_EQ(log.Count(eng::LogLevel::Error), 3u);
}

// Every prefix and many one-character edits of a valid file: loaded or refused, never a crash.
TEST_F(DataFiles, DamagedFilesNeverCrash) {
  const std::string text = kScene;
  eng::LogCapture log;
  std::size_t refused = 0;
  // Starts with the empty text and stops one character short of the whole. Every such prefix lacks
  // at least the final brace, so all of them must be refused.
  for (std::size_t n = 0; n < text.size(); ++n) refused += Parse(text.substr(0, n)) == nullptr;
  EXPECT_EQ(refused, text.size());
  // Every third byte is replaced by five characters in turn. Each character of the title takes
  // three bytes in UTF-8, so some edits leave broken text encoding as well as broken JSON.
  for (std::size_t i = 0; i < text.size(); i += 3) {
    for (char c : {'"', '9', '{', ']', 'x'}) {
      std::string edited = text;
      edited[i] = c;
      // An edit inside a comment or a name can leave the file valid. Such files are built too, so
      // that damage the parser accepts is also tried on Instantiate.
      if (auto file = Parse(edited)) eng::Instantiate(engine, *file);
    }
  }
  // The refused prefixes account for one error each, text.size() in total, so a larger count means
  // that some of the edited files were refused and logged as well.
  EXPECT_GT(log.Count(eng::LogLevel::Error), text.size());
}

}  // namespace
