#pragma once
// The one way JSON from outside enters the engine and the game: data files,
// resources, animation files, the build list, config files, host replies and
// HTTP bodies. Parsing enforces a size cap and a nesting limit while it reads
// (too deep a document is refused before any of it is built, so nothing ever
// recurses over hostile nesting), refuses numbers no double holds and
// ill-formed UTF-8, and allows // and /* */ comments and a UTF-8 BOM.
// Reads are typed and range-checked. Every error names the source, the place
// (a JSON path) and the problem, in one style:
//
//   "assets/build.json: scenes[1].file: expected a string, got 3"
//   "assets/build.json: line 4, column 7: syntax error while parsing object - unexpected ']'"
//
//   nlohmann::json doc;
//   std::string error;
//   if (!eng::ReadJsonFile(path, doc, error)) { eng::Log::Error("{}", error); return; }
//   eng::JsonReader r(path);
//   std::string name;
//   std::int32_t hp = 0;
//   if (!r.ExpectObject(doc, {"name", "hp"}, "a unit {\"name\": ..., \"hp\": ...}") ||
//       !r.ReadMember(doc, "name", name, eng::JsonNeed::Required) ||
//       !r.ReadMember(doc, "hp", hp, eng::JsonNeed::Optional, 1, 10000)) {
//     eng::Log::Error("{}", r.Error());   // "units/a.json: hp: 0 is out of range (1 to 10000)"
//   }
#include <cfloat>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace eng {

// Default limits. A caller with smaller inputs (a host reply, an HTTP body) passes smaller ones.
inline constexpr std::size_t kJsonMaxBytes = 16u << 20;     // 16 MiB: largest text or file, in bytes
inline constexpr int kJsonMaxDepth = 256;                   // arrays and objects inside one another
inline constexpr std::size_t kJsonMaxStringBytes = 1u << 16;  // 64 KiB: longest string ReadString takes

struct JsonLimits {
  std::size_t max_bytes = kJsonMaxBytes;
  int max_depth = kJsonMaxDepth;
};

// Parses `text` into `out`. False with `error` ("<source>: <where>: <problem>";
// line and column for syntax errors, the JSON path for limits) otherwise;
// `out` is then null. `source` names the input in errors ("assets/build.json", "host reply").
bool ParseJson(std::string_view text, std::string_view source, nlohmann::json& out, std::string& error,
               const JsonLimits& limits = {});

// Reads the file at `path` (no larger than limits.max_bytes) and parses it as
// ParseJson does, `path` being the source. A missing file, a directory, a FIFO
// or device (refused without waiting on it), or a read error is an error too.
bool ReadJsonFile(const std::string& path, nlohmann::json& out, std::string& error, const JsonLimits& limits = {});

// A JSON value shortened for a message (at most about 40 bytes; nesting elided).
std::string JsonExcerpt(const nlohmann::json& j);

enum class JsonNeed : std::uint8_t { Required, Optional };

// Checked reads from a parsed document. It keeps the current place (a JSON
// path, extended by Step) and the first failure; each read returns false after
// Fail() when the value does not fit, so reads chain with &&.
// Error() is "<source>: <place>: <problem>" (the source left out when empty).
class JsonReader {
 public:
  explicit JsonReader(std::string source);
  virtual ~JsonReader();
  JsonReader(const JsonReader&) = delete;
  JsonReader& operator=(const JsonReader&) = delete;

  // Extends the place by ".key" or "[index]" while it lives.
  class Step {
   public:
    Step(JsonReader& reader, std::string_view key);
    Step(JsonReader& reader, std::size_t index);
    ~Step();
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

   private:
    JsonReader& reader_;
    std::size_t size_;
  };

  // Records the first failure at the current place; returns false.
  bool Fail(std::string_view problem);
  bool Failed() const { return failed_; }
  const std::string& Error() const { return error_; }  // empty until a failure
  const std::string& Source() const { return source_; }
  const std::string& Place() const { return place_; }  // "scenes[1].file"; empty at the top

  // --- shapes ---------------------------------------------------------------
  // An object whose keys are all in `keys` (an unknown key fails, naming the
  // nearest known one). `what` describes the expected value: "a scene {\"name\": ..., \"file\": ...}".
  bool ExpectObject(const nlohmann::json& j, std::initializer_list<std::string_view> keys, std::string_view what);
  // An array of `min` to `max` elements; `what` names them ("scenes").
  bool ExpectArray(const nlohmann::json& j, std::size_t min, std::size_t max, std::string_view what);
  // obj[key], or null when `obj` is not an object or lacks `key` (no failure).
  static const nlohmann::json* Find(const nlohmann::json& obj, std::string_view key);

  // --- values at the current place --------------------------------------------
  bool ReadBool(const nlohmann::json& j, bool& out);
  // Integers only (1.0 and 1e3 are not: "expected an integer"); outside min..max fails.
  bool ReadInt(const nlohmann::json& j, std::int64_t& out, std::int64_t min = std::numeric_limits<std::int64_t>::min(),
               std::int64_t max = std::numeric_limits<std::int64_t>::max());
  template <std::integral I>
    requires(!std::same_as<I, bool> && !std::same_as<I, std::int64_t>)
  bool ReadInt(const nlohmann::json& j, I& out, I min = std::numeric_limits<I>::min(),
               I max = std::numeric_limits<I>::max());
  // Any finite number in min..max.
  bool ReadNumber(const nlohmann::json& j, double& out, double min = -DBL_MAX, double max = DBL_MAX);
  bool ReadNumber(const nlohmann::json& j, float& out, float min = -FLT_MAX, float max = FLT_MAX);
  bool ReadString(const nlohmann::json& j, std::string& out, std::size_t max_bytes = kJsonMaxStringBytes);

  // --- members: obj[key] at place ".key" ---------------------------------------
  // Absent: true and `out` unchanged (Optional), or a failure (Required).
  // The trailing arguments are those of the value read above (range, size).
  template <class T, class... Limits>
  bool ReadMember(const nlohmann::json& obj, std::string_view key, T& out, JsonNeed need, Limits... limits);

 private:
  std::string source_;
  std::string place_;
  std::string error_;
  bool failed_ = false;
};

// --- template definitions ------------------------------------------------------

template <std::integral I>
  requires(!std::same_as<I, bool> && !std::same_as<I, std::int64_t>)
bool JsonReader::ReadInt(const nlohmann::json& j, I& out, I min, I max) {
  if constexpr (std::is_unsigned_v<I> && sizeof(I) >= sizeof(std::int64_t)) {
    static_assert(sizeof(I) == 0, "ReadInt: 64-bit unsigned values are not read from JSON input");
  }
  std::int64_t v = 0;
  if (!ReadInt(j, v, static_cast<std::int64_t>(min), static_cast<std::int64_t>(max))) return false;
  out = static_cast<I>(v);
  return true;
}

template <class T, class... Limits>
bool JsonReader::ReadMember(const nlohmann::json& obj, std::string_view key, T& out, JsonNeed need,
                            Limits... limits) {
  const nlohmann::json* value = Find(obj, key);
  Step step(*this, key);
  if (!value) return need == JsonNeed::Optional || Fail("missing (required)");
  if constexpr (std::is_same_v<T, bool>) {
    return ReadBool(*value, out, limits...);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return ReadString(*value, out, limits...);
  } else if constexpr (std::is_floating_point_v<T>) {
    return ReadNumber(*value, out, static_cast<T>(limits)...);
  } else {
    static_assert(std::is_integral_v<T>, "ReadMember reads bool, integers, float, double and std::string");
    return ReadInt(*value, out, static_cast<T>(limits)...);
  }
}

}  // namespace eng
