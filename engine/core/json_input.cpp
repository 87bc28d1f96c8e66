/*
 * Turns JSON text into a document in one pass, then hands out checked values from it. Parser
 * events go to a builder that writes straight into the caller's document and returns false to stop
 * the parse at the first broken limit. Reading works on the finished document: scoped steps
 * lengthen and restore a shared place string, and the first failed check copies that place into
 * the error.
 */
#include "engine/core/json_input.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/text_file.h"

namespace eng {

using nlohmann::json;

namespace {

constexpr std::size_t kMaxMessageBytes = 300;  // a parse error quotes the input: keep it short
constexpr std::size_t kMaxPathInMessage = 120;

// `text` with each byte that is not part of well-formed UTF-8, and each
// control character, written as \xNN; cut to about `max_bytes`.
std::string Printable(std::string_view text, std::size_t max_bytes) {
  std::string out;
  std::size_t i = 0;
  // The size is tested before each unit and a unit adds at most 4 bytes, so the result can pass
  // max_bytes by 3, plus the final dots.
  while (i < text.size() && out.size() < max_bytes) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // C0 and C1 could only start overlong forms, and leads above F4 lie past U+10FFFF. The length
    // test keeps the loop below from reading past the end.
    bool ok = n > 0 && i + n <= text.size() && !(n == 2 && c < 0xC2) && !(n == 4 && c > 0xF4);
    for (std::size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (ok && n == 3) {
      const auto c1 = static_cast<unsigned char>(text[i + 1]);
      ok = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0);  // overlong, surrogates
    }
    if (ok && n == 4) {
      const auto c1 = static_cast<unsigned char>(text[i + 1]);
      ok = !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);
    }
    if (!ok || (n == 1 && (c < 0x20 || c == 0x7F))) {
      out += fmt::format("\\x{:02X}", c);
      // Only one byte is skipped, not n, so good text after a broken lead survives: of the bytes
      // C3 28, C3 is escaped and 28 comes out as "(".
      ++i;
      continue;
    }
    out.append(text.substr(i, n));
    i += n;
  }
  if (i < text.size()) out += "...";
  return out;
}

// Keeps both ends of a long path: 200 bytes become the first 60, three dots and the last 60, 123
// in all.
std::string ShortPath(const std::string& path) {
  if (path.size() <= kMaxPathInMessage) return path;
  const std::size_t half = kMaxPathInMessage / 2;
  return path.substr(0, half) + "..." + path.substr(path.size() - half);
}

// Builds the document from parser events, refusing (and so stopping the
// parser, which keeps its own state without recursion) what the limits rule out.
class Builder {
 public:
  Builder(json& root, int max_depth) : root_(root), max_depth_(max_depth) {}

  bool null() { return Put(json(nullptr)); }
  bool boolean(bool v) { return Put(json(v)); }
  bool number_integer(json::number_integer_t v) { return Put(json(v)); }
  bool number_unsigned(json::number_unsigned_t v) { return Put(json(v)); }
  bool number_float(json::number_float_t v, const std::string& text) {
    if (!std::isfinite(v)) return Stop(fmt::format("the number {} is out of range", Printable(text, 40)));
    return Put(json(v));
  }
  bool string(std::string& v) { return Put(json(std::move(v))); }
  bool binary(json::binary_t&) { return Stop("binary values are not JSON text"); }
  bool start_object(std::size_t) { return Open(json::object()); }
  bool start_array(std::size_t) { return Open(json::array()); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  // Runs before the member's value arrives; Put stores that value under the key kept here. Without
  // the test a second value would silently replace the first.
  bool key(std::string& k) {
    Frame& top = frames_.back();
    if (top.value->contains(k)) return Stop(fmt::format("the key \"{}\" appears twice", Printable(k, 60)));
    top.key = std::move(k);
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const json::exception& e) {
    // "[json.exception.parse_error.101] parse error at line 1, column 2: ..." → from "parse error".
    std::string what = e.what();
    if (auto close = what.find("] "); what.rfind("[json.exception", 0) == 0 && close != std::string::npos) {
      what = what.substr(close + 2);
    }
    error_ = "not valid JSON: " + Printable(what, kMaxMessageBytes);
    if (what.find("line ") == std::string::npos) error_ += fmt::format(" (at byte {})", position);
    return false;
  }

  const std::string& Error() const { return error_; }

 private:
  // An open container. The pointer stays valid because only the innermost container grows, so no
  // array reallocates while one of its elements is open.
  struct Frame {
    json* value;
    std::string key;  // objects: the key of the member being read
  };

  // Where the value being read goes ("objects[0].children[3]").
  std::string Path() const {
    std::string path;
    // With one object in "objects" and three elements in its "children", a refused fourth gives
    // objects[0].children[3]: the outer array's size 1 less 1, the inner one's size 3 as it
    // stands.
    for (std::size_t i = 0; i < frames_.size(); ++i) {
      const Frame& f = frames_[i];
      if (f.value->is_array()) {
        // Below the top, the element being read is the last one added; at the top, the next one.
        std::size_t index = f.value->size() - (i + 1 < frames_.size() ? 1 : 0);
        path += fmt::format("[{}]", index);
      } else {
        if (!path.empty()) path += '.';
        path += Printable(f.key, 60);
      }
    }
    return path;
  }

  bool Stop(std::string problem) {
    std::string path = ShortPath(Path());
    error_ = path.empty() ? std::move(problem) : fmt::format("{}: {}", path, problem);
    return false;
  }

  json* Put(json&& v) {
    if (frames_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Frame& top = frames_.back();
    if (top.value->is_array()) {
      top.value->push_back(std::move(v));
      return &top.value->back();
    }
    json& slot = (*top.value)[top.key];
    slot = std::move(v);
    return &slot;
  }

  bool Open(json&& container) {
    // Tested before Put, so a refused container never enters the tree. With max_depth 2, [[1]]
    // passes, but the third bracket of [[[1]]] finds two frames open and stops.
    if (static_cast<int>(frames_.size()) >= max_depth_) {
      return Stop(fmt::format("nested more than {} levels deep", max_depth_));
    }
    // Put must run while the parent is still the top frame; as an argument it finishes before the
    // push.
    frames_.push_back(Frame{Put(std::move(container)), {}});
    return true;
  }

  bool Close() {
    frames_.pop_back();
    return true;
  }

  json& root_;
  int max_depth_;
  std::vector<Frame> frames_;
  std::string error_;
};

bool OnlySpace(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

}  // namespace

bool ParseJson(std::string_view text, std::string_view source, json& out, std::string& error,
               const JsonLimits& limits) {
  out = nullptr;
  // The builder fills `out` as it goes, so a failure halfway leaves a partial document there,
  // which is dropped here.
  auto fail = [&](std::string_view problem) {
    error = fmt::format("{}: {}", source, problem);
    out = nullptr;
    return false;
  };
  if (text.size() > limits.max_bytes) return fail(fmt::format("larger than {} bytes", limits.max_bytes));
  if (OnlySpace(text)) return fail("empty (expected a JSON document)");
  Builder builder(out, limits.max_depth);
  // Strict makes further content after the document an error. A false from a Builder event ends
  // the parse, with the reason already in Error().
  if (!json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, /*strict=*/true,
                       /*ignore_comments=*/true)) {
    return fail(builder.Error());
  }
  return true;
}

bool ReadJsonFile(const std::string& path, json& out, std::string& error, const JsonLimits& limits) {
  std::string text, why;
  if (!ReadTextFile(path, text, why, limits.max_bytes)) {
    out = nullptr;
    error = fmt::format("{}: {}", path, why);
    return false;
  }
  return ParseJson(text, path, out, error, limits);
}

namespace {
// True when `j` nests no deeper than `levels`.
bool NestsWithin(const json& j, int levels) {
  // A container uses up one level even when empty: with levels 1, [] and [1] pass and [[]] does
  // not. The recursion goes no deeper than `levels`, whatever the value holds.
  if (!j.is_structured()) return true;
  if (levels == 0) return false;
  for (const auto& element : j)
    if (!NestsWithin(element, levels - 1)) return false;
  return true;
}
}  // namespace

std::string JsonExcerpt(const json& j) {
  constexpr std::size_t kMax = 40;
  if (!NestsWithin(j, 4)) return j.is_array() ? "[...]" : "{...}";
  if (j.is_structured() && j.size() > 64) return j.is_array() ? "[...]" : "{...}";
  // With replace, ill-formed UTF-8 in a string becomes the replacement character; the default
  // handler would throw.
  std::string text = j.dump(-1, ' ', false, json::error_handler_t::replace);
  if (text.size() <= kMax) return text;
  std::size_t cut = kMax;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // keep UTF-8 whole
  return text.substr(0, cut) + "...";
}

// --- JsonReader ------------------------------------------------------------------

JsonReader::JsonReader(std::string source) : source_(std::move(source)) {}
JsonReader::~JsonReader() = default;

// Saves the old length so that the destructor can cut the place back; nested steps must therefore
// end in reverse order, as scoped locals do. The first key gets no dot: "scenes", then
// "scenes[1]", then "scenes[1].file".
JsonReader::Step::Step(JsonReader& reader, std::string_view key) : reader_(reader), size_(reader.place_.size()) {
  if (!reader.place_.empty()) reader.place_ += '.';
  reader.place_ += key;
}

JsonReader::Step::Step(JsonReader& reader, std::size_t index) : reader_(reader), size_(reader.place_.size()) {
  // "[index]", written in place (a prefab's lists are read on every instantiation).
  char text[24];
  text[0] = '[';
  // A 64-bit index has at most 20 digits, so with both brackets it takes 22 of the 24 bytes; the
  // limit passed here leaves room for the closing one.
  char* end = std::to_chars(text + 1, text + sizeof text - 1, index).ptr;
  *end++ = ']';
  reader.place_.append(text, end);
}

JsonReader::Step::~Step() { reader_.place_.resize(size_); }

// Nothing resets a failure: later calls still return false but leave the first error alone. The
// place is copied into the text now, because the callers' steps shorten it again as they unwind.
bool JsonReader::Fail(std::string_view problem) {
  if (!failed_) {
    failed_ = true;
    std::string place = ShortPath(place_);
    if (source_.empty()) {
      error_ = place.empty() ? std::string(problem) : fmt::format("{}: {}", place, problem);
    } else {
      error_ = place.empty() ? fmt::format("{}: {}", source_, problem)
                             : fmt::format("{}: {}: {}", source_, place, problem);
    }
  }
  return false;
}

// Looks only for keys that do not belong; a missing one is noticed by ReadMember with Required.
bool JsonReader::ExpectObject(const json& j, std::initializer_list<std::string_view> keys, std::string_view what) {
  if (!j.is_object()) return Fail(fmt::format("expected {}, got {}", what, JsonExcerpt(j)));
  for (const auto& [key, value] : j.items()) {
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
    std::vector<std::string> known(keys.begin(), keys.end());
    std::string near = NearestName(key, known);
    Step step(*this, key);
    return Fail(near.empty() ? fmt::format("unknown key \"{}\"", Printable(key, 60))
                             : fmt::format("unknown key \"{}\" (did you mean \"{}\"?)", Printable(key, 60), near));
  }
  return true;
}

bool JsonReader::ExpectArray(const json& j, std::size_t min, std::size_t max, std::string_view what) {
  if (!j.is_array()) return Fail(fmt::format("expected a list of {}, got {}", what, JsonExcerpt(j)));
  if (j.size() < min) return Fail(fmt::format("expected at least {} {}, got {}", min, what, j.size()));
  if (j.size() > max) return Fail(fmt::format("at most {} {}, not {}", max, what, j.size()));
  return true;
}

// The pointer leads into `obj`, so it is good only while that value is neither changed nor
// destroyed.
const json* JsonReader::Find(const json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

bool JsonReader::ReadBool(const json& j, bool& out) {
  if (!j.is_boolean()) return Fail(fmt::format("expected true or false, got {}", JsonExcerpt(j)));
  out = j.get<bool>();
  return true;
}

bool JsonReader::ReadInt(const json& j, std::int64_t& out, std::int64_t min, std::int64_t max) {
  auto range = [&] { return Fail(fmt::format("{} is out of range ({} to {})", JsonExcerpt(j), min, max)); };
  if (!j.is_number_integer()) return Fail(fmt::format("expected an integer, got {}", JsonExcerpt(j)));
  // The parser stores integers without a minus sign as unsigned. They are compared that way, since
  // 18446744073709551615 read as signed would become -1 and could pass.
  if (j.is_number_unsigned()) {
    const auto u = j.get<std::uint64_t>();
    // The limits' signs are tested before the casts: a max of -1 cast to unsigned would be the
    // largest value and let everything through.
    if (max < 0 || u > static_cast<std::uint64_t>(max) || (min > 0 && u < static_cast<std::uint64_t>(min))) return range();
    out = static_cast<std::int64_t>(u);
    return true;
  }
  const auto v = j.get<std::int64_t>();
  if (v < min || v > max) return range();
  out = v;
  return true;
}

bool JsonReader::ReadNumber(const json& j, double& out, double min, double max) {
  if (!j.is_number()) return Fail(fmt::format("expected a number, got {}", JsonExcerpt(j)));
  const double d = j.get<double>();
  // Written as a negated test so that a NaN fails too.
  if (!(d >= min && d <= max)) return Fail(fmt::format("{} is out of range ({} to {})", JsonExcerpt(j), min, max));
  out = d;
  return true;
}

bool JsonReader::ReadNumber(const json& j, float& out, float min, float max) {
  double d = 0;
  if (!ReadNumber(j, d)) return false;
  // Checked while still a double, because converting a value beyond float's range is undefined;
  // 1e39 stops here.
  if (!(std::fabs(d) <= FLT_MAX)) return Fail(fmt::format("{} is out of range for a float", JsonExcerpt(j)));
  if (!ReadNumber(j, d, min, max)) return false;
  out = static_cast<float>(d);
  return true;
}

bool JsonReader::ReadString(const json& j, std::string& out, std::size_t max_bytes) {
  if (!j.is_string()) return Fail(fmt::format("expected a string, got {}", JsonExcerpt(j)));
  // Taken by reference, so an overlong string is refused before it is copied.
  const auto& s = j.get_ref<const std::string&>();
  if (s.size() > max_bytes) return Fail(fmt::format("a string longer than {} bytes", max_bytes));
  out = s;
  return true;
}

}  // namespace eng
