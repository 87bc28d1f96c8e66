// The one guarded JSON reader: limits at parse time, typed reads, one error style.
#include "engine/core/json_input.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using nlohmann::json;

// Nested(2, "[", "]") gives "[[0]]": valid JSON at any depth, so a refusal can only come from the
// depth limit.
std::string Nested(int levels, const char* open, const char* close, const char* inner = "0") {
  std::string s;
  for (int i = 0; i < levels; ++i) s += open;
  s += inner;
  for (int i = 0; i < levels; ++i) s += close;
  return s;
}

struct ParseCase {
  const char* what;
  // Handed to ParseJson as raw bytes, so it may hold a byte order mark or bytes that are not
  // UTF-8.
  std::string text;
  std::string error;  // empty: parses
};

TEST(JsonInput, ParseRefusesHostileShapesWithOneErrorNamingTheSource) {
  // The positions can be checked by counting. In {"hp": 1e999} the number fills bytes 8 to 12, and
  // the error gives its last byte. In {"x": NaN} the N is column 7. The truncated text is 25
  // characters long, so its error is at column 26, one past the end. Depth is tried at the limit
  // and one above it, which pins the limit as inclusive.
  const ParseCase cases[] = {
      {"plain", R"({"a": [1, 2.5, "x", null, true]})", ""},
      {"comments", "{\"a\": 1 // one\n /* two */}", ""},
      {"UTF-8 BOM", "\xEF\xBB\xBF{\"a\": 1}", ""},
      {"at the depth limit", Nested(eng::kJsonMaxDepth, "[", "]"), ""},
      {"deep arrays", Nested(100000, "[", "]"), "src: [0][0][0][0][0]"},
      {"deep objects", Nested(100000, "{\"a\":", "}"), "src: a.a.a.a"},
      {"deep, with its path cut short", Nested(100000, "[", "]"), "]...[0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0]: nested more than 256 levels deep"},
      {"one level too deep", Nested(eng::kJsonMaxDepth + 1, "[", "]"), "nested more than 256 levels deep"},
      {"huge number", R"({"hp": 1e999})", "src: not valid JSON: number overflow parsing '1e999' (at byte 12)"},
      {"huge negative in a list", R"([0, -1e400])", "src: not valid JSON: number overflow parsing '-1e400'"},
      {"NaN", R"({"x": NaN})", "src: not valid JSON: parse error at line 1, column 7"},
      {"Infinity", R"([Infinity])", "src: not valid JSON: parse error at line 1, column 2"},
      {"invalid UTF-8", "{\"name\": \"\xC3\x28\"}", "src: not valid JSON: parse error at line 1"},
      {"invalid UTF-8 outside strings", "{\xFF}", "\\xFF"},
      {"UTF-16 BOM", "\xFF\xFE{}", "src: not valid JSON: parse error"},
      {"empty", "", "src: empty (expected a JSON document)"},
      {"only space and a BOM", "\xEF\xBB\xBF \n", "src: empty"},
      {"truncated", R"({"objects": [{"name": "A")", "src: not valid JSON: parse error at line 1, column 26"},
      {"trailing garbage", "{} x", "src: not valid JSON: parse error at line 1, column 4"},
      {"duplicate key", R"({"a": {"b": 1, "b": 2}})", "src: a.b: the key \"b\" appears twice"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh for each case, so neither a document nor an error can carry over from the one before.
    json doc;
    std::string error;
    const bool ok = eng::ParseJson(c.text, "src", doc, error);
    if (c.error.empty()) {
      EXPECT_TRUE(ok) << error;
    } else {
      EXPECT_FALSE(ok);
      // A refused text must leave no half-built document for a caller to use by mistake.
      EXPECT_TRUE(doc.is_null());
      // With a start position of 0, rfind can only match at the very beginning, so this is a
      // prefix test.
      EXPECT_EQ(error.rfind("src: ", 0), 0u) << error;
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      // The path to the depth limit alone, 256 times "[0]", would be 768 characters, so the
      // message has to shorten it. The cut-short case above shows the form: the start, "...", then
      // the last steps.
      EXPECT_LT(error.size(), 600u) << "errors stay short";
    }
  }
}

TEST(JsonInput, ParseRefusesTextOverTheSizeCap) {
  json doc;
  std::string error;
  // The text is 9 bytes long: a cap of 8 refuses it and a cap of 9, just below, lets it through,
  // so the cap is inclusive.
  EXPECT_FALSE(eng::ParseJson("[1, 2, 3]", "src", doc, error, {.max_bytes = 8}));
  EXPECT_EQ(error, "src: larger than 8 bytes");
  EXPECT_TRUE(eng::ParseJson("[1, 2, 3]", "src", doc, error, {.max_bytes = 9}));
  // Three nested arrays against a limit of two. The path [0][0] is the place of the third one, the
  // first that goes too deep.
  EXPECT_FALSE(eng::ParseJson("[[[1]]]", "src", doc, error, {.max_depth = 2}));
  EXPECT_EQ(error, "src: [0][0]: nested more than 2 levels deep");
}

TEST(JsonInput, ReadFileRefusesWhatIsNotARegularFileWithoutWaiting) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "json_input_test";
  // Clears what an interrupted run may have left; mkfifo would fail on a path that already exists.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "a_dir.json");
  // No writer ever opens this FIFO, so a reader that opened it the ordinary way would hang here
  // instead of failing.
  ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
  // 102 bytes of valid JSON, over the 64-byte cap used below, so its size is the only reason to
  // refuse it.
  std::ofstream(dir / "big.json") << "[" << std::string(100, ' ') << "]";
  std::ofstream(dir / "ok.json") << R"({"a": 1})";
  struct {
    const char* name;
    std::string error;
  } cases[] = {
      {"missing.json", ": no such file"},
      {"a_dir.json", ": not a regular file (a directory)"},
      {"fifo.json", ": not a regular file"},
      {"big.json", ": larger than 64 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json doc;
    std::string error;
    const std::string path = (dir / c.name).string();
    EXPECT_FALSE(eng::ReadJsonFile(path, doc, error, {.max_bytes = 64}));
    // Compared whole, so the message must be the path and the reason with nothing added.
    EXPECT_EQ(error, path + c.error);
  }
  json doc;
  std::string error;
  EXPECT_TRUE(eng::ReadJsonFile((dir / "ok.json").string(), doc, error));
  EXPECT_EQ(doc["a"], 1);
  std::filesystem::remove_all(dir);
}

TEST(JsonInput, ReaderChecksTypesAndRangesAndNamesThePlace) {
  // The values sit where a conversion could go wrong unnoticed: 3000000000 is above the int32
  // maximum of 2147483647, -1 would wrap in an unsigned type, and 2.0 is a whole number written as
  // a float.
  json doc = json::parse(R"({"scenes": [{"name": "A", "hp": 5, "big": 3000000000, "speed": 1.5,
                                          "on": true, "neg": -1, "float": 2.0}]})");
  // A reference into doc, which the lambdas below capture as well, so doc must stay unchanged
  // while the cases run.
  const json& s = doc["scenes"][0];
  struct {
    const char* what;
    // Returns true only if the read succeeded and, where the case checks it, gave the right value.
    // The optional case starts from 7 and expects 7 back: a missing member leaves the variable
    // alone. In the unknown key case the allowed list is the side that says "flaot", which makes
    // the document's "float" the stranger.
    std::function<bool(eng::JsonReader&)> read;
    std::string error;  // empty: succeeds
  } cases[] = {
      {"int in range", [&](eng::JsonReader& r) { std::int32_t v; return r.ReadMember(s, "hp", v, eng::JsonNeed::Required, 1, 10) && v == 5; }, ""},
      {"int below its range", [&](eng::JsonReader& r) { std::int32_t v; return r.ReadMember(s, "hp", v, eng::JsonNeed::Required, 6, 10); },
       "f: scenes[0].hp: 5 is out of range (6 to 10)"},
      {"int32 overflow", [&](eng::JsonReader& r) { std::int32_t v; return r.ReadMember(s, "big", v, eng::JsonNeed::Required); },
       "f: scenes[0].big: 3000000000 is out of range (-2147483648 to 2147483647)"},
      {"negative into unsigned", [&](eng::JsonReader& r) { std::uint16_t v; return r.ReadMember(s, "neg", v, eng::JsonNeed::Required); },
       "f: scenes[0].neg: -1 is out of range (0 to 65535)"},
      {"a float is no integer", [&](eng::JsonReader& r) { int v; return r.ReadMember(s, "float", v, eng::JsonNeed::Required); },
       "f: scenes[0].float: expected an integer, got 2.0"},
      {"a string is no integer", [&](eng::JsonReader& r) { int v; return r.ReadMember(s, "name", v, eng::JsonNeed::Required); },
       "f: scenes[0].name: expected an integer, got \"A\""},
      {"float", [&](eng::JsonReader& r) { float v; return r.ReadMember(s, "speed", v, eng::JsonNeed::Required, 0, 2) && v == 1.5f; }, ""},
      {"float out of range", [&](eng::JsonReader& r) { float v; return r.ReadMember(s, "speed", v, eng::JsonNeed::Required, 0, 1); },
       "f: scenes[0].speed: 1.5 is out of range (0 to 1)"},
      {"bool", [&](eng::JsonReader& r) { bool v = false; return r.ReadMember(s, "on", v, eng::JsonNeed::Required) && v; }, ""},
      {"string", [&](eng::JsonReader& r) { std::string v; return r.ReadMember(s, "name", v, eng::JsonNeed::Required) && v == "A"; }, ""},
      {"string too long", [&](eng::JsonReader& r) { std::string v; return r.ReadMember(s, "name", v, eng::JsonNeed::Required, std::size_t{0}); },
       "f: scenes[0].name: a string longer than 0 bytes"},
      {"missing, optional", [&](eng::JsonReader& r) { int v = 7; return r.ReadMember(s, "none", v, eng::JsonNeed::Optional) && v == 7; }, ""},
      {"missing, required", [&](eng::JsonReader& r) { int v; return r.ReadMember(s, "none", v, eng::JsonNeed::Required); },
       "f: scenes[0].none: missing (required)"},
      {"unknown key", [&](eng::JsonReader& r) { return r.ExpectObject(s, {"name", "hp", "big", "speed", "on", "neg", "flaot"}, "a scene"); },
       "f: scenes[0].float: unknown key \"float\" (did you mean \"flaot\"?)"},
      {"array size", [&](eng::JsonReader& r) { eng::JsonReader::Step up(r, "up"); return r.ExpectArray(doc["scenes"], 2, 4, "scenes"); },
       "f: scenes[0].up: expected at least 2 scenes, got 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new reader for each case, so an earlier error cannot satisfy a later check.
    eng::JsonReader r("f");
    // The steps build up the path that errors print, here scenes[0]. They must be named variables
    // that live through the read, as the path is taken from the steps in force at that moment. The
    // array size case adds one more, giving scenes[0].up.
    eng::JsonReader::Step list(r, "scenes");
    eng::JsonReader::Step at(r, std::size_t{0});
    EXPECT_EQ(c.read(r), c.error.empty());
    if (!c.error.empty()) {
      EXPECT_NE(r.Error().find(c.error), std::string::npos) << r.Error();
    }
  }
}

}  // namespace
