// Every loader of JSON files, planted with each hostile shape: each is one
// error log naming the file, never a crash or a hang.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/animation/animation.h"
#include "engine/core/data_file.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"

namespace {

namespace fs = std::filesystem;

// Registered as "JE_Unit", the component type the scene and prefab documents name. Its fields give
// those documents an integer, a float and a string to read, so a planted value meets more than one
// kind of typed read.
class JeUnit : public eng::Component {
 public:
  std::int32_t hp = 1;
  float speed = 1;
  std::string label;
  // The key strings here must match the "fields" keys in the documents below, or the good file
  // would fail to load as well.
  static void DescribeFields(eng::Fields<JeUnit>& f) {
    f.Add("hp", &JeUnit::hp).Add("speed", &JeUnit::speed).Add("label", &JeUnit::label);
  }
};

// Registered as "JE_Params", the type the data asset documents name. The list lets a bad value sit
// inside an array, after an element that is good.
class JeParams : public eng::Asset {
 public:
  std::int32_t count = 0;
  std::vector<float> weights;
  static void DescribeFields(eng::Fields<JeParams>& f) {
    f.Add("count", &JeParams::count).Add("weights", &JeParams::weights);
  }
};

// The static is initialised once per process. SetUp runs before each test and again between entry
// points, so without it the same names would be registered repeatedly.
void RegisterOnce() {
  static const bool done = [] {
    eng::RegisterComponent<JeUnit>("JE_Unit");
    eng::RegisterAsset<JeParams>("JE_Params");
    eng::RegisterAnimationTypes();
    return true;
  }();
  (void)done;
}

// A document with one "@" where a value goes, and a good value for it.
struct Document {
  // Put replaces the "@", and the truncated shape cuts the text there, so every document must hold
  // one.
  std::string text;
  // Raw JSON text, not a C++ value: a string brings its own quotes, as in "\"scenes/s.json\"".
  std::string good;
};

// One loader: the file it reads (below the assets folder), its documents, and the load itself.
struct EntryPoint {
  const char* name;
  std::string file;
  std::vector<Document> documents;
  // Returns whether the load succeeded. It finds the file through the engine it is given, so the
  // table needs no knowledge of the fixture's folder.
  std::function<bool(eng::Engine&)> load;
};

// The result is balanced, well-formed JSON, so only its depth can be at fault. With "[" and "]" it
// is 100000 + 1 + 100000 = 200001 bytes, and with "{\"a\":" and "}" it is 600001, both under the
// 1048576 bytes the build list allows.
std::string Bomb(const char* open, const char* close) {
  std::string s;
  for (int i = 0; i < 100000; ++i) s += open;
  s += "0";
  for (int i = 0; i < 100000; ++i) s += close;
  return s;
}

const std::string kObject = R"({"name": "N"})";
const std::string kScene = R"({"objects": [{"name": "A", "components": [{"type": "JE_Unit", "fields": {"hp": @}}]}]})";

// The order of documents matters in one place: the byte order mark test uses documents[0] of each
// entry. In the override documents the prefab "P" is the file SetUp writes, so that file has to be
// good for them to load.
std::vector<EntryPoint> EntryPoints() {
  return {
      {"scene file",
       "scenes/s.json",
       {{kScene, "3"},
        {R"({"objects": [@]})", kObject},
        {R"({"objects": [{"name": "A", "children": [{"name": "B", "children": [@]}]}]})", kObject},
        {R"({"objects": [{"name": "A", "position": [0, @, 0]}]})", "1.5"},
        {R"({"objects": [{"name": "A", "components": [{"type": "JE_Unit", "fields": {"label": "x", "speed": @}}]}]})", "2"},
        {R"({"objects": [{"prefab": "P", "overrides": [{"component": "JE_Unit", "fields": {"hp": @}}]}]})", "4"}},
       [](eng::Engine& e) { return eng::DataFile::Load(e.Config().assets_dir + "/scenes/s.json") != nullptr; }},
      {"prefab",
       "resources/Pre.json",
       {{kScene, "3"},
        {R"({"objects": [{"name": "A", "children": [@]}]})", kObject},
        {R"({"objects": [{"prefab": "P", "overrides": [{"path": "", "component": "JE_Unit", "fields": {"speed": @}}]}]})",
         "2"}},
       [](eng::Engine& e) { return e.GetResources().LoadPrefab("Pre") != nullptr; }},
      {"data asset",
       "resources/Params.json",
       {{R"({"type": "JE_Params", "fields": {"count": @}})", "2"},
        {R"({"type": "JE_Params", "fields": {"weights": [1, @]}})", "2"}},
       [](eng::Engine& e) { return e.GetResources().Load<JeParams>("Params") != nullptr; }},
      {"build list",
       "build.json",
       {{R"({"scenes": [{"name": "A", "file": @}]})", "\"scenes/s.json\""},
        {R"({"scenes": [@]})", "{\"name\": \"A\", \"file\": \"scenes/s.json\"}"}},
       [](eng::Engine& e) { return e.Scenes().ReadBuildList(); }},
      {"animation controller",
       "resources/Anim/Ctrl.json",
       {{R"({"parameters": [{"name": "S", "type": "int", "default": @}], "state_parameter": "S",
             "states": [{"name": "A", "value": 0, "clip": "Anim/Clip"}]})",
         "0"},
        {R"({"parameters": [{"name": "S", "type": "int"}], "state_parameter": "S",
             "states": [{"name": "A", "value": 0, "clip": {"length_s": 1, "tracks": [{"bone": "", "position": [[0, 0, 0, @]]}]}}]})",
         "0"}},
       [](eng::Engine& e) {
         // The controller is read when the component is added, so a refused file shows as an
         // Animator without a controller. Its first document also needs the good clip from SetUp,
         // while the second carries its clip inline.
         return e.CreateObject("Puppet")->AddComponent<eng::Animator>("Anim/Ctrl")->HasController();
       }},
      {"animation clip",
       "resources/Anim/Clip.json",
       {{R"({"length_s": 1, "tracks": [{"bone": "", "rotation": [[0, 0, @, 0]]}]})", "0"},
        {R"({"length_s": 1, "tracks": [{"bone": "", "rotation": [[0, 0, 0, 0]]}], "events": [{"name": "E", "time_s": @}]})",
         "0.5"}},
       [](eng::Engine& e) {
         // The same load as for the controller, but here the planted file is the clip. The good
         // Ctrl.json names "Anim/Clip", so a refused clip must leave the Animator without a
         // controller too.
         return e.CreateObject("Puppet")->AddComponent<eng::Animator>("Anim/Ctrl")->HasController();
       }},
  };
}

// What goes in the file's place.
struct Shape {
  const char* name;
  // Null for the directory and FIFO shapes, so check kind before calling it.
  std::function<std::string(const std::string& document)> text;  // the file's text
  enum Kind { kText, kDirectory, kFifo } kind = kText;
};

// Only the first "@" is replaced: {"scenes": [@]} with "true" gives {"scenes": [true]}. A document
// without one makes find return npos, and replace then throws std::out_of_range.
std::string Put(const std::string& document, const std::string& value) {
  std::string out = document;
  out.replace(out.find('@'), 1, value);
  return out;
}

class JsonEntryPoints : public ::testing::Test {
 protected:
  // The process id keeps test processes running side by side out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("json_entry_points_" + std::to_string(::getpid()));

  // Also called by the tests themselves, as a reset between entry points. It therefore starts from
  // an empty folder and writes a full set of good files that refer to each other: the build list
  // names the scene, and the controller names the clip.
  void SetUp() override {
    RegisterOnce();
    fs::remove_all(dir);
    fs::create_directories(dir / "scenes");
    fs::create_directories(dir / "resources/Anim");
    Write("build.json", R"({"scenes": [{"name": "A", "file": "scenes/s.json"}]})");
    Write("scenes/s.json", R"({"objects": [{"name": "A"}]})");
    Write("resources/P.json", R"({"objects": [{"name": "P", "components": [{"type": "JE_Unit"}]}]})");
    Write("resources/Anim/Ctrl.json", R"({"parameters": [{"name": "S", "type": "int"}], "state_parameter": "S",
                                         "states": [{"name": "A", "value": 0, "clip": "Anim/Clip"}]})");
    Write("resources/Anim/Clip.json", R"({"length_s": 1, "tracks": [{"bone": "", "rotation": [[0, 0, 0, 0]]}]})");
  }
  void TearDown() override { fs::remove_all(dir); }

  // Whatever stands at the path goes first, since it may be a directory, which cannot be opened
  // for writing, or a FIFO, where the open would wait for a reader. The stream is a temporary, so
  // the file is flushed and closed before the function returns.
  void Write(const std::string& rel, const std::string& text) {
    fs::remove_all(dir / rel);
    std::ofstream(dir / rel, std::ios::binary) << text;
  }
  // A new engine for each load means nothing an earlier engine kept can stand in for reading the
  // file.
  std::unique_ptr<eng::Engine> NewEngine() {
    eng::EngineConfig config;
    config.assets_dir = dir.string();
    return std::make_unique<eng::Engine>(config);
  }
};

TEST_F(JsonEntryPoints, EveryHostileShapeAtEveryEntryPointIsOneErrorNamingTheFile) {
  // 1e999 and -1e400 are beyond the range of a double, about 1.8e308. In the invalid UTF-8, C3
  // opens a two-byte sequence that 28 cannot continue, and FF never occurs in UTF-8. The mark
  // inside the text is written as two literals because "\xBF0" would be read as one longer hex
  // escape.
  const std::vector<Shape> shapes = {
      {"deep arrays", [](const std::string& d) { return Put(d, Bomb("[", "]")); }},
      {"deep objects", [](const std::string& d) { return Put(d, Bomb("{\"a\":", "}")); }},
      {"huge number", [](const std::string& d) { return Put(d, "1e999"); }},
      {"huge negative number", [](const std::string& d) { return Put(d, "-1e400"); }},
      {"integer beyond 64 bits", [](const std::string& d) { return Put(d, "1234567890123456789012345678901234567890"); }},
      {"NaN", [](const std::string& d) { return Put(d, "NaN"); }},
      {"wrong type", [](const std::string& d) { return Put(d, "true"); }},
      {"wrong type, a list", [](const std::string& d) { return Put(d, "[]"); }},
      {"invalid UTF-8", [](const std::string& d) { return Put(d, "\"\xC3\x28\xFF\""); }},
      {"UTF-16 BOM", [](const std::string& d) { return "\xFF\xFE" + Put(d, "0"); }},
      {"BOM inside", [](const std::string& d) { return Put(d, "\xEF\xBB\xBF" "0"); }},
      {"empty file", [](const std::string&) { return std::string(); }},
      {"truncated", [](const std::string& d) { return d.substr(0, d.find('@')); }},
      {"a directory in its place", nullptr, Shape::kDirectory},
      {"a FIFO in its place", nullptr, Shape::kFifo},
  };
  for (const EntryPoint& entry : EntryPoints()) {
    for (std::size_t d = 0; d < entry.documents.size(); ++d) {
      SCOPED_TRACE(fmt::format("{}, document {}", entry.name, d));
      const std::string path = (dir / entry.file).string();
      {  // the good file loads, so each failure below is the shape's
        Write(entry.file, Put(entry.documents[d].text, entry.documents[d].good));
        auto engine = NewEngine();
        // Capturing starts after the engine is built, so the counts below cover the load and not
        // the start-up.
        eng::LogCapture log;
        EXPECT_TRUE(entry.load(*engine));
        // The message is evaluated only when the check fails, and then at least one line was
        // logged, so front() has something to return.
        EXPECT_EQ(log.Count(eng::LogLevel::Error), 0u) << log.Lines().front().text;
      }
      for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        // mkfifo fails if the path exists, and a directory cannot be made where a file stands, so
        // the last shape has to go first.
        fs::remove_all(path);
        if (shape.kind == Shape::kDirectory) {
          fs::create_directories(path);
        } else if (shape.kind == Shape::kFifo) {
          // Nothing ever opens the other end, so a loader that simply opened this for reading
          // would wait forever.
          ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        } else {
          Write(entry.file, shape.text(entry.documents[d].text));
        }
        auto engine = NewEngine();
        eng::LogCapture log;
        EXPECT_FALSE(entry.load(*engine));
        // An assertion rather than an expectation, because the checks below call back() on the
        // lines.
        ASSERT_EQ(log.Count(eng::LogLevel::Error), 1u);
        EXPECT_NE(log.Lines().back().text.find(path + ": "), std::string::npos) << log.Lines().back().text;
        // The nested documents run to hundreds of thousands of bytes, so a message that quoted its
        // input would break this bound.
        EXPECT_LT(log.Lines().back().text.size(), 1000u) << "one short line";
      }
      // The last shape leaves a FIFO behind; the next document starts with the path clear.
      fs::remove_all(path);
    }
    // Put the entry's good file back for the next entry points (the controller names the clip).
    SetUp();
  }
}

// A UTF-8 BOM at the start (as some editors save) reads as if it were not there.
TEST_F(JsonEntryPoints, AUtf8ByteOrderMarkAtTheStartIsAccepted) {
  for (const EntryPoint& entry : EntryPoints()) {
    SCOPED_TRACE(entry.name);
    Write(entry.file, "\xEF\xBB\xBF" + Put(entry.documents[0].text, entry.documents[0].good));
    auto engine = NewEngine();
    eng::LogCapture log;
    EXPECT_TRUE(entry.load(*engine));
    EXPECT_EQ(log.Count(eng::LogLevel::Error), 0u);
    // The next entry starts from the fixture's own files, not from the one just written.
    SetUp();
  }
}

// The build list: its size cap, the line and reason of a syntax error, and scene paths inside the assets.
TEST_F(JsonEntryPoints, BuildListChecksSizeSyntaxAndScenePaths) {
  struct {
    const char* what;
    std::string text;
    std::string error;
  } cases[] = {
      {"over the size cap", "{\"scenes\": [" + std::string(2u << 20, ' ') + "]}", "build.json: larger than 1048576 bytes"},
      {"syntax error", "{\"scenes\": [\n  {\"name\": \"A\" \"file\": \"s.json\"}]}",
       "build.json: not valid JSON: parse error at line 2, column 21: syntax error while parsing object - unexpected string literal; expected '}'"},
      {"parent folder", R"({"scenes": [{"name": "A", "file": "../../etc/passwd"}]})",
       "build.json: scenes[0].file: bad scene path \"../../etc/passwd\" (\"..\" is not allowed)"},
      {"absolute", R"({"scenes": [{"name": "A", "file": "/tmp/x.json"}]})",
       "build.json: scenes[0].file: bad scene path \"/tmp/x.json\" (absolute paths are not allowed)"},
      {"empty", R"({"scenes": [{"name": "A", "file": ""}]})", "build.json: scenes[0].file: bad scene path \"\" (it is empty)"},
      {"unknown key", R"({"scenes": [{"name": "A", "flie": "s.json"}]})",
       "build.json: scenes[0].flie: unknown key \"flie\" (did you mean \"file\"?)"},
      {"missing file", R"({"scenes": [{"name": "A"}]})", "build.json: scenes[0].file: missing (required)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write("build.json", c.text);
    auto engine = NewEngine();
    eng::LogCapture log;
    EXPECT_FALSE(engine->Scenes().ReadBuildList());
    ASSERT_EQ(log.Count(eng::LogLevel::Error), 1u);
    // A substring search, since the folder in front of "build.json" changes with the process id.
    EXPECT_NE(log.Lines()[0].text.find(c.error), std::string::npos) << log.Lines()[0].text;
  }
}

}  // namespace
