// Reading and checking controller and clip files (formats in animation.h).
#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/animation/internal/controller.h"
#include "engine/core/fields.h"
#include "engine/core/json_input.h"
#include "engine/core/text_file.h"
#include "engine/core/resources.h"

namespace eng::detail {

using nlohmann::json;

namespace {

// Limits enforced while reading: a file that exceeds one is refused with a message instead of
// growing the tables built from it.
constexpr std::size_t kMaxParams = 64;
constexpr std::size_t kMaxStates = 256;
constexpr std::size_t kMaxChoiceClips = 64;
constexpr std::size_t kMaxTracks = 256;
constexpr std::size_t kMaxKeys = 100000;
constexpr std::size_t kMaxEvents = 256;
constexpr std::size_t kMaxNameLength = 256;
constexpr float kMaxFade_s = 10;
constexpr float kDefaultFade_s = 0.1f;

using Reader = JsonReader;
constexpr float kMaxMagnitude = 1e30f;  // any number in a controller or clip file

// A name: a non-empty string of at most kMaxNameLength bytes (`non_empty` false: may be empty).
bool ReadString(const json& j, Reader& r, std::string& out, bool non_empty = true) {
  if (!r.ReadString(j, out, kMaxNameLength)) return false;
  if (non_empty && out.empty()) return r.Fail("expected a name, got an empty string");
  return true;
}

bool ReadNumber(const json& j, Reader& r, float& out) { return r.ReadNumber(j, out, -kMaxMagnitude, kMaxMagnitude); }

// Empty when `path` is a usable bone path below the animated object.
std::string BonePathProblem(std::string_view path) {
  // front() needs the emptiness test before it, since an empty path is a legal spelling for the
  // animated object itself.
  if (!path.empty() && path.front() == '/') return "absolute paths are not allowed (paths are below the animated object)";
  return RelativePathProblem(path);
}

// Reads keys [[time_s, a, b, c], ...] with times strictly increasing and within `length_s` (when > 0).
template <class Key, class Make>
bool ReadKeys(const json& j, Reader& r, float length_s, std::vector<Key>& out, std::string_view shape, Make make) {
  // `out` must come in empty, because each new key is compared with out.back(). `shape` serves the
  // error message alone; `make` turns the four numbers into a key.
  if (!r.ExpectArray(j, 0, kMaxKeys, "keys")) return false;
  out.reserve(j.size());
  for (std::size_t i = 0; i < j.size(); ++i) {
    Reader::Step step(r, i);
    const json& k = j[i];
    if (!k.is_array() || k.size() != 4) return r.Fail(fmt::format("expected a key {}, got {}", shape, JsonExcerpt(k)));
    float v[4];
    for (int c = 0; c < 4; ++c) {
      if (!ReadNumber(k[c], r, v[c])) return false;
    }
    if (v[0] < 0) return r.Fail(fmt::format("the key time {} is before 0", v[0]));
    // A length of 0 means the clip stated none, so there is no upper limit. A key exactly at the
    // clip's end is accepted.
    if (length_s > 0 && v[0] > length_s) {
      return r.Fail(fmt::format("the key time {} is after the clip's end (length_s {})", v[0], length_s));
    }
    // Equal times are refused as well, so neighbouring keys have a positive time span between
    // them: 0, 0.5, 0.5 fails at the third key.
    if (!out.empty() && v[0] <= out.back().time_s) {
      return r.Fail(fmt::format("key times must increase ({} follows {})", v[0], out.back().time_s));
    }
    out.push_back(make(v));
  }
  return true;
}

// `name` is a fallback that the clip's own "name" replaces: LoadClip passes the resource path,
// ReadClipRef the state's name for an inline clip. On failure `clip` may be partly filled, and
// both callers discard it.
bool ParseClip(const json& j, Reader& r, std::string name, ClipData& clip) {
  if (!r.ExpectObject(j, {"name", "length_s", "loop", "tracks", "events"}, "a clip {\"tracks\": [...], ...}")) {
    return false;
  }
  clip.name = std::move(name);
  if (const json* v = Reader::Find(j, "name")) {
    Reader::Step step(r, "name");
    if (!ReadString(*v, r, clip.name)) return false;
  }
  float length_s = 0;
  bool explicit_length = false;
  // The length is read ahead of tracks and events because their times are checked against it.
  if (const json* v = Reader::Find(j, "length_s")) {
    Reader::Step step(r, "length_s");
    if (!ReadNumber(*v, r, length_s)) return false;
    if (length_s <= 0) return r.Fail(fmt::format("a clip's length must be positive, not {}", length_s));
    explicit_length = true;
  }
  if (const json* v = Reader::Find(j, "loop")) {
    Reader::Step step(r, "loop");
    if (!r.ReadBool(*v, clip.loop)) return false;
  }
  // Latest key or event time seen so far; it becomes the clip's length when the file states none.
  float last_s = 0;
  if (const json* tracks = Reader::Find(j, "tracks")) {
    Reader::Step step(r, "tracks");
    if (!r.ExpectArray(*tracks, 0, kMaxTracks, "tracks")) return false;
    for (std::size_t i = 0; i < tracks->size(); ++i) {
      Reader::Step at(r, i);
      const json& t = (*tracks)[i];
      if (!r.ExpectObject(t, {"bone", "rotation", "position"}, "a track {\"bone\": ..., \"rotation\": [...]}")) {
        return false;
      }
      ClipTrack track;
      {
        Reader::Step b(r, "bone");
        const json* bone = Reader::Find(t, "bone");
        if (!bone) return r.Fail("a track needs a \"bone\" (a path below the animated object; \"\" for the object)");
        if (!ReadString(*bone, r, track.bone_path, /*non_empty=*/false)) return false;
        if (std::string why = BonePathProblem(track.bone_path); !why.empty()) {
          return r.Fail(fmt::format("bad bone path \"{}\" ({})", track.bone_path, why));
        }
        // BuildBones gives equal paths the same bone index, so a second track here would drive the
        // same bone twice within one clip.
        for (const ClipTrack& other : clip.tracks) {
          if (other.bone_path == track.bone_path) {
            return r.Fail(fmt::format("the bone \"{}\" has two tracks in this clip", track.bone_path));
          }
        }
      }
      // 0 switches off the end check in ReadKeys, since the length is not yet known while tracks
      // are being read.
      const float limit_s = explicit_length ? length_s : 0;
      if (const json* keys = Reader::Find(t, "rotation")) {
        Reader::Step k(r, "rotation");
        if (!ReadKeys(*keys, r, limit_s, track.rotation, "[time_s, pitch_deg, yaw_deg, roll_deg]", [](const float* v) {
              return RotationKey{v[0], Quat::Euler(v[1], v[2], v[3])};
            })) {
          return false;
        }
        // Arcs are worked out between neighbouring keys, so this has to wait until the whole list
        // is read.
        PrepareArcs(track.rotation);
      }
      if (const json* keys = Reader::Find(t, "position")) {
        Reader::Step k(r, "position");
        if (!ReadKeys(*keys, r, limit_s, track.position, "[time_s, x, y, z]",
                      [](const float* v) { return PositionKey{v[0], Vec3{v[1], v[2], v[3]}}; })) {
          return false;
        }
      }
      // An empty key array counts the same as a missing one. BuildBones skips empty lists, so such
      // a track would have no effect.
      if (track.rotation.empty() && track.position.empty()) {
        return r.Fail("a track needs \"rotation\" or \"position\" keys");
      }
      // Key times increase, so the last key holds the largest time and no scan is needed.
      if (!track.rotation.empty()) last_s = std::max(last_s, track.rotation.back().time_s);
      if (!track.position.empty()) last_s = std::max(last_s, track.position.back().time_s);
      clip.tracks.push_back(std::move(track));
    }
  }
  if (const json* events = Reader::Find(j, "events")) {
    Reader::Step step(r, "events");
    if (!r.ExpectArray(*events, 0, kMaxEvents, "events")) return false;
    for (std::size_t i = 0; i < events->size(); ++i) {
      Reader::Step at(r, i);
      const json& e = (*events)[i];
      if (!r.ExpectObject(e, {"name", "time_s"}, "an event {\"name\": ..., \"time_s\": ...}")) return false;
      ClipEvent event{0, {}};
      {
        Reader::Step n(r, "name");
        const json* name_j = Reader::Find(e, "name");
        if (!name_j) return r.Fail("an event needs a \"name\" (the operation it calls)");
        if (!ReadString(*name_j, r, event.name)) return false;
      }
      {
        Reader::Step t(r, "time_s");
        const json* time_j = Reader::Find(e, "time_s");
        if (!time_j) return r.Fail("an event needs a \"time_s\"");
        if (!ReadNumber(*time_j, r, event.time_s)) return false;
        if (event.time_s < 0) return r.Fail(fmt::format("the event time {} is before 0", event.time_s));
        if (explicit_length && event.time_s > length_s) {
          return r.Fail(fmt::format("the event time {} is after the clip's end (length_s {})", event.time_s, length_s));
        }
      }
      last_s = std::max(last_s, event.time_s);
      clip.events.push_back(std::move(event));
    }
  }
  // With keys up to 1.2 s and an event at 1.5 s the length becomes 1.5 s. If everything sits at
  // time 0 there is no usable length, and the clip is refused.
  if (!explicit_length) {
    if (last_s <= 0) return r.Fail("a clip needs a positive \"length_s\" (or keys or events after time 0)");
    length_s = last_s;
  }
  clip.length_s = length_s;
  // Unlike keys, events may be written in any order. The stable sort keeps events with equal times
  // in file order.
  std::stable_sort(clip.events.begin(), clip.events.end(),
                   [](const ClipEvent& a, const ClipEvent& b) { return a.time_s < b.time_s; });
  return true;
}


// Fills one ControllerData from a parsed document. The order of steps matters: parameters come
// first because states look them up by name, the default fade precedes the states that copy it,
// and bones are built last, once every clip is known. A false return means the message is in the
// reader and the data is only partly filled. The object holds references, so what it is given must
// outlive it.
class ControllerReader {
 public:
  ControllerReader(Reader& r, Resources& resources, AnimationCache& cache, ControllerData& c)
      : r_(r), resources_(resources), cache_(cache), c_(c) {}

  bool Read(const json& doc) {
    if (!r_.ExpectObject(doc, {"parameters", "state_parameter", "cross_fade_s", "states"},
                     "a controller {\"parameters\": [...], \"state_parameter\": ..., \"states\": [...]}")) {
      return false;
    }
    if (!ReadParams(doc)) return false;
    {
      Reader::Step step(r_, "state_parameter");
      const json* v = Reader::Find(doc, "state_parameter");
      if (!v) return r_.Fail("a controller needs a \"state_parameter\" (the int parameter whose value picks the state)");
      if (!ReadParamName(*v, ParamType::Int, c_.state_param)) return false;
    }
    if (const json* v = Reader::Find(doc, "cross_fade_s")) {
      Reader::Step step(r_, "cross_fade_s");
      // Read before the states, since ReadState copies this value as each state's starting fade.
      if (!ReadFade(*v, default_fade_s_)) return false;
    }
    const json* states = Reader::Find(doc, "states");
    Reader::Step step(r_, "states");
    if (!states) return r_.Fail("a controller needs \"states\"");
    if (!r_.ExpectArray(*states, 1, kMaxStates, "states")) return false;
    for (std::size_t i = 0; i < states->size(); ++i) {
      Reader::Step at(r_, i);
      if (!ReadState((*states)[i])) return false;
    }
    // The index is valid here because ReadParamName succeeded only for a listed int parameter.
    const ParamDef& key = c_.params[c_.state_param];
    // StateFor gives -1 when no state has the default value, and max turns that into the first
    // state: a default of 7 with states valued 1 and 2 enters state 0. The states array was
    // required to have at least one entry, so index 0 exists.
    c_.entry_state = std::max(0, c_.StateFor(key.default_int));
    BuildBones();
    return true;
  }

 private:
  bool ReadParams(const json& doc) {
    const json* params = Reader::Find(doc, "parameters");
    // A missing list is no error at this point; the lookup of the state parameter then fails and
    // reports the unknown name.
    if (!params) return true;
    Reader::Step step(r_, "parameters");
    if (!r_.ExpectArray(*params, 0, kMaxParams, "parameters")) return false;
    for (std::size_t i = 0; i < params->size(); ++i) {
      Reader::Step at(r_, i);
      const json& p = (*params)[i];
      if (!r_.ExpectObject(p, {"name", "type", "default"}, "a parameter {\"name\": ..., \"type\": \"int\"}")) {
        return false;
      }
      ParamDef def;
      {
        Reader::Step s(r_, "name");
        const json* name = Reader::Find(p, "name");
        if (!name) return r_.Fail("a parameter needs a \"name\"");
        if (!ReadString(*name, r_, def.name)) return false;
        // The new parameter is not in the list yet, so a match can only be an earlier one.
        if (c_.FindParam(def.name) >= 0) return r_.Fail(fmt::format("the parameter \"{}\" is listed twice", def.name));
      }
      {
        Reader::Step s(r_, "type");
        const json* type = Reader::Find(p, "type");
        if (!type) return r_.Fail("a parameter needs a \"type\" (\"int\" or \"float\")");
        // A value that is not a string compares unequal to both names and ends in the error branch
        // with the rest.
        if (*type == "int") {
          def.type = ParamType::Int;
        } else if (*type == "float") {
          def.type = ParamType::Float;
        } else {
          return r_.Fail(fmt::format("expected \"int\" or \"float\", got {}", JsonExcerpt(*type)));
        }
      }
      // The type has to be known before this point, because it decides which default is read.
      // Without a "default" the parameter keeps the initial value ParamDef gives it.
      if (const json* d = Reader::Find(p, "default")) {
        Reader::Step s(r_, "default");
        if (def.type == ParamType::Int ? !r_.ReadInt(*d, def.default_int) : !ReadNumber(*d, r_, def.default_float)) {
          return false;
        }
      }
      c_.params.push_back(std::move(def));
    }
    return true;
  }

  // Looks a name up and returns its index in c_.params through `out`. After a failure `out` may be
  // -1 or the index of a parameter of the wrong type, so it must not be used then.
  bool ReadParamName(const json& j, ParamType type, int& out) {
    std::string name;
    if (!ReadString(j, r_, name)) return false;
    out = c_.FindParam(name);
    const char* type_name = type == ParamType::Int ? "int" : "float";
    if (out < 0) {
      // The list of names is built only on this error path, to suggest a similar one; an empty
      // suggestion selects the plain message.
      std::vector<std::string> known;
      for (const ParamDef& p : c_.params) known.push_back(p.name);
      std::string near = NearestName(name, known);
      return r_.Fail(near.empty() ? fmt::format("no parameter \"{}\" (the \"parameters\" list names them)", name)
                                  : fmt::format("no parameter \"{}\" (did you mean \"{}\"?)", name, near));
    }
    if (c_.params[out].type != type) {
      return r_.Fail(fmt::format("\"{}\" is not an {} parameter", name, type_name));
    }
    return true;
  }

  bool ReadFade(const json& j, float& out) {
    if (!ReadNumber(j, r_, out)) return false;
    // Both ends are allowed, so a fade of 0 s is valid.
    if (out < 0 || out > kMaxFade_s) return r_.Fail(fmt::format("a fade is 0..{} s, not {}", kMaxFade_s, out));
    return true;
  }

  bool ReadState(const json& s) {
    if (!r_.ExpectObject(s, {"name", "value", "clip", "blend", "choose", "plays_to_end", "interrupts", "cross_fade_s"},
                     "a state {\"name\": ..., \"value\": ..., \"clip\": ...}")) {
      return false;
    }
    StateDef state;
    // Set first so that the state's own "cross_fade_s", read further down, can replace it.
    state.cross_fade_s = default_fade_s_;
    {
      Reader::Step step(r_, "name");
      const json* name = Reader::Find(s, "name");
      if (!name) return r_.Fail("a state needs a \"name\"");
      if (!ReadString(*name, r_, state.name)) return false;
      for (const StateDef& other : c_.states) {
        if (other.name == state.name) return r_.Fail(fmt::format("the state name \"{}\" is used twice", state.name));
      }
    }
    {
      Reader::Step step(r_, "value");
      const json* value = Reader::Find(s, "value");
      if (!value) return r_.Fail("a state needs a \"value\" (of the state parameter)");
      if (!r_.ReadInt(*value, state.value)) return false;
      // Values must be unique because StateFor returns the first match; a second state with the
      // same value could not be found through it.
      if (int other = c_.StateFor(state.value); other >= 0) {
        return r_.Fail(fmt::format("the value {} is also the value of state \"{}\"", state.value, c_.states[other].name));
      }
    }
    const json* clip = Reader::Find(s, "clip");
    const json* blend = Reader::Find(s, "blend");
    const json* choose = Reader::Find(s, "choose");
    // Counting the three keys separates "none given" from "several given", each with its own
    // message, and leaves the branches below with exactly one non-null pointer.
    const int kinds = (clip ? 1 : 0) + (blend ? 1 : 0) + (choose ? 1 : 0);
    if (kinds != 1) {
      return r_.Fail(kinds == 0 ? "a state needs one of \"clip\", \"blend\" or \"choose\""
                                : "a state has only one of \"clip\", \"blend\" or \"choose\"");
    }
    if (clip) {
      Reader::Step step(r_, "clip");
      state.kind = StateKind::Clip;
      int use = -1;
      if (!ReadClipRef(*clip, state.name, use)) return false;
      state.clips.push_back(use);
    } else if (blend) {
      Reader::Step step(r_, "blend");
      state.kind = StateKind::Blend;
      if (!ReadBlend(*blend, state)) return false;
    } else {
      Reader::Step step(r_, "choose");
      state.kind = StateKind::Choice;
      if (!ReadChoice(*choose, state)) return false;
    }
    if (const json* v = Reader::Find(s, "plays_to_end")) {
      Reader::Step step(r_, "plays_to_end");
      if (!r_.ReadBool(*v, state.plays_to_end)) return false;
      // This check relies on state.kind, which the branches above have already set.
      if (state.plays_to_end && state.kind == StateKind::Blend) {
        return r_.Fail("a blend state cannot play to its end (it has no one clip to finish)");
      }
    }
    if (const json* v = Reader::Find(s, "interrupts")) {
      Reader::Step step(r_, "interrupts");
      if (!r_.ReadBool(*v, state.interrupts)) return false;
    }
    if (const json* v = Reader::Find(s, "cross_fade_s")) {
      Reader::Step step(r_, "cross_fade_s");
      if (!ReadFade(*v, state.cross_fade_s)) return false;
    }
    c_.max_state_clips = std::max(c_.max_state_clips, state.clips.size());
    // Added only after every check has passed, so the name and value searches above compare
    // against earlier states and not against this one.
    c_.states.push_back(std::move(state));
    return true;
  }

  bool ReadBlend(const json& b, StateDef& state) {
    if (!r_.ExpectObject(b, {"x", "y", "clips"}, "a blend {\"x\": ..., \"y\": ..., \"clips\": [...]}")) return false;
    for (const char* axis : {"x", "y"}) {
      Reader::Step step(r_, axis);
      const json* v = Reader::Find(b, axis);
      if (!v) return r_.Fail(fmt::format("a blend needs \"{}\" (a float parameter)", axis));
      if (!ReadParamName(*v, ParamType::Float, axis[0] == 'x' ? state.x_param : state.y_param)) return false;
    }
    Reader::Step step(r_, "clips");
    const json* clips = Reader::Find(b, "clips");
    if (!clips) return r_.Fail("a blend needs \"clips\"");
    // Uses the same upper limit as Blend2D::Build, so too many clips are reported before any entry
    // is read.
    if (!r_.ExpectArray(*clips, 1, Blend2D::kMaxPoints, "clips")) return false;
    std::vector<Vec2> points;
    for (std::size_t i = 0; i < clips->size(); ++i) {
      Reader::Step at(r_, i);
      const json& e = (*clips)[i];
      if (!r_.ExpectObject(e, {"clip", "at"}, "a blend entry {\"clip\": ..., \"at\": [x, y]}")) return false;
      {
        Reader::Step c(r_, "clip");
        const json* clip = Reader::Find(e, "clip");
        if (!clip) return r_.Fail("a blend entry needs a \"clip\"");
        int use = -1;
        if (!ReadClipRef(*clip, state.name, use)) return false;
        // state.clips and points grow together, one entry each per pass, and Build keeps the order
        // of the points. Weight i from Blend2D::Weights therefore belongs to state.clips[i]. A
        // clip may appear at several points, in which case its index is repeated.
        state.clips.push_back(use);
      }
      Reader::Step a(r_, "at");
      const json* xy = Reader::Find(e, "at");
      if (!xy) return r_.Fail("a blend entry needs \"at\": [x, y]");
      if (!xy->is_array() || xy->size() != 2) return r_.Fail(fmt::format("expected [x, y], got {}", JsonExcerpt(*xy)));
      Vec2 p;
      if (!ReadNumber((*xy)[0], r_, p.x) || !ReadNumber((*xy)[1], r_, p.y)) return false;
      points.push_back(p);
    }
    std::string why;
    // Build sets the text only when it fails, for example when two entries share a point.
    if (!state.blend.Build(std::move(points), why)) return r_.Fail(why);
    return true;
  }

  bool ReadChoice(const json& ch, StateDef& state) {
    if (!r_.ExpectObject(ch, {"by", "clips"}, "a choice {\"by\": ..., \"clips\": [...]}")) return false;
    {
      Reader::Step step(r_, "by");
      const json* by = Reader::Find(ch, "by");
      if (!by) return r_.Fail("a choice needs \"by\" (an int parameter)");
      if (!ReadParamName(*by, ParamType::Int, state.choose_param)) return false;
    }
    Reader::Step step(r_, "clips");
    const json* clips = Reader::Find(ch, "clips");
    if (!clips) return r_.Fail("a choice needs \"clips\"");
    if (!r_.ExpectArray(*clips, 1, kMaxChoiceClips, "clips")) return false;
    // The clips stay in file order, and a path listed twice adds the same index twice, so
    // positions in state.clips match positions in the file.
    for (std::size_t i = 0; i < clips->size(); ++i) {
      Reader::Step at(r_, i);
      int use = -1;
      if (!ReadClipRef((*clips)[i], state.name, use)) return false;
      state.clips.push_back(use);
    }
    return true;
  }

  // A clip resource path or an inline clip → its ClipUse index.
  bool ReadClipRef(const json& j, const std::string& state_name, int& use) {
    std::shared_ptr<const ClipData> clip;
    if (j.is_string()) {
      const std::string path = j.get<std::string>();
      if (std::string why = Resources::CheckPath(path); !why.empty()) {
        // A long path is cut to its first 77 bytes plus three dots, 80 in total, to keep the
        // message short.
        return r_.Fail(fmt::format("bad resource path \"{}\" ({})", path.size() > 80 ? path.substr(0, 77) + "..." : path,
                                   why));
      }
      std::string error;
      clip = LoadClip(path, error);
      if (!clip) return r_.Fail(fmt::format("clip \"{}\": {}", path, error));
    } else if (j.is_object()) {
      auto inline_clip = std::make_shared<ClipData>();
      // An inline clip is parsed with the controller's own reader, so its errors are reported as
      // part of this document. A clip file gets a separate reader in LoadClip, and its message is
      // prefixed with the path above.
      if (!ParseClip(j, r_, state_name, *inline_clip)) return false;
      clip = std::move(inline_clip);
    } else {
      return r_.Fail(fmt::format("expected a clip resource path or an inline clip object, got {}", JsonExcerpt(j)));
    }
    // Clips are compared by pointer, not by content. The cache hands out the same object for the
    // same file, so states using walk, run and walk get the indexes 0, 1 and 0. An inline clip is
    // a fresh object and gets its own entry, even if its content equals another's.
    for (std::size_t i = 0; i < c_.clips.size(); ++i) {
      if (c_.clips[i].clip == clip) {
        use = static_cast<int>(i);
        return true;
      }
    }
    use = static_cast<int>(c_.clips.size());
    c_.clips.push_back({std::move(clip), {}});
    return true;
  }

  // Returns the clip of a file, or null with `error` set. The cache is keyed by file, and failures
  // are stored too: a file that could not be read or parsed yields the same message on the next
  // request without being opened again.
  std::shared_ptr<const ClipData> LoadClip(const std::string& path, std::string& error) {
    const std::string file = resources_.FileOf(path);
    if (auto it = cache_.clips.find(file); it != cache_.clips.end()) {
      error = it->second.error;
      return it->second.clip;
    }
    CachedClip entry;
    json doc;
    if (ReadJsonFile(file, doc, entry.error)) {
      Reader cr(file);
      auto clip = std::make_shared<ClipData>();
      if (ParseClip(doc, cr, path, *clip)) {
        entry.clip = std::move(clip);
      } else {
        entry.error = cr.Error();
      }
    }
    error = entry.error;
    // Copied before the entry is moved into the cache, because the entry's pointer is empty after
    // the move.
    auto clip = entry.clip;
    cache_.clips.emplace(file, std::move(entry));
    return clip;
  }

  // Derives the tables that span clips: the list of distinct bones, each clip's key lists with
  // bone and timeline numbers, the rotation groups, the write order and each state's bones. It
  // needs all states read, as the clips are collected by ReadState.
  void BuildBones() {
    std::map<std::vector<std::uint32_t>, std::uint32_t> timelines;  // key times, as bits → number
    // Equal lists of key times get the same number. emplace inserts nothing when the list is
    // already present and returns the existing entry, so the times {0, 1}, {0, 0.5, 1} and {0, 1}
    // are numbered 0, 1 and 0. The map is shared by all clips, rotations and positions alike.
    auto timeline = [&timelines](const auto& keys) {
      std::vector<std::uint32_t> times;
      for (const auto& k : keys) times.push_back(std::bit_cast<std::uint32_t>(k.time_s));
      const auto number = static_cast<std::uint32_t>(timelines.size());
      return timelines.emplace(std::move(times), number).first->second;
    };
    for (ClipUse& use : c_.clips) {
      c_.max_clip_events = std::max(c_.max_clip_events, use.clip->events.size());
      for (const ClipTrack& t : use.clip->tracks) {
        int bone = -1;
        for (std::size_t i = 0; i < c_.bones.size() && bone < 0; ++i) {
          if (c_.bones[i].path == t.bone_path) bone = static_cast<int>(i);
        }
        if (bone < 0) {
          bone = static_cast<int>(c_.bones.size());
          // Both flags start false and are only ever switched on below, because one clip may
          // rotate a bone while another moves it.
          c_.bones.push_back({t.bone_path, false, false});
        }
        c_.bones[bone].rotation |= !t.rotation.empty();
        c_.bones[bone].position |= !t.position.empty();
        if (!t.rotation.empty()) use.rotations.push_back({t.rotation, timeline(t.rotation), bone});
        if (!t.position.empty()) use.positions.push_back({t.position, timeline(t.position), bone});
      }
      // Grouping waits until all of this clip's tracks are collected, so groups never mix tracks
      // of different clips.
      use.rotation_groups = GroupRotations(use.rotations);
    }
    c_.timelines = timelines.size();
    // Parents first: a written parent marks its subtree's poses stale once, and
    // the children written after it find theirs stale already.
    auto steps = [](const std::string& path) { return path.empty() ? 0 : 1 + std::count(path.begin(), path.end(), '/'); };
    // Depth is 0 for the empty path and otherwise one more than the number of slashes. Bones
    // "spine/arm", "" and "spine" at indexes 0, 1 and 2 have depths 2, 0 and 1, so the write order
    // is 1, 2, 0. The stable sort leaves bones of equal depth in the order they were first met.
    for (std::size_t i = 0; i < c_.bones.size(); ++i) c_.write_order.push_back(static_cast<int>(i));
    std::stable_sort(c_.write_order.begin(), c_.write_order.end(),
                     [&](int a, int b) { return steps(c_.bones[a].path) < steps(c_.bones[b].path); });
    for (StateDef& state : c_.states) {
      // Marks the bones that at least one of the state's clips animates. Walking write_order
      // afterwards, instead of the clips, lists each bone once and keeps parents ahead of their
      // children.
      std::vector<bool> used(c_.bones.size());
      for (const int clip : state.clips) {
        for (const auto& r : c_.clips[clip].rotations) used[r.bone] = true;
        for (const auto& p : c_.clips[clip].positions) used[p.bone] = true;
      }
      for (const int bone : c_.write_order)
        if (used[bone]) state.bones.push_back(bone);
    }
  }

  Reader& r_;
  Resources& resources_;
  AnimationCache& cache_;
  ControllerData& c_;
  float default_fade_s_ = kDefaultFade_s;
};

}  // namespace

// --- sampling -----------------------------------------------------------------------

void PrepareArcs(std::vector<RotationKey>& keys) {
  // The data for the stretch between two keys is stored on the later one, so the first key gets
  // none and a list of one key is left as it is.
  for (std::size_t i = 1; i < keys.size(); ++i) {
    const Quat a = keys[i - 1].rotation;
    Quat& b = keys[i].rotation;
    float d = Dot(a, b);
    // q and -q are the same rotation, but a negative dot product would lead the interpolation the
    // long way round. The flip is made in place, so the next key is compared with the flipped one
    // and the signs agree along the whole list. With d = -0.8 the key is negated, d becomes 0.8,
    // the arc is about 0.6435 and the inverse sine about 1.667.
    if (d < 0) {
      b = {-b.x, -b.y, -b.z, -b.w};
      d = -d;
    }
    // GroupRotations takes an arc of 0 as the mark for a lerped key. Skipping small angles also
    // keeps the sine below away from 0: at the threshold the arc is about 0.0316 and its inverse
    // sine about 31.6.
    if (d > 0.9995f) continue;  // nearly the same rotation: a lerp is exact enough and stable
    keys[i].arc = std::acos(std::min(d, 1.0f));
    keys[i].cos_arc = d;
    keys[i].inv_sin_arc = 1 / std::sin(keys[i].arc);
  }
}

// Wraps a time into a single pass of a clip; for t_s >= 0 and a positive length the result is at
// least 0 and below length_s. With a length of 1.5, 0.5 stays 0.5, 2 becomes 0.5, and 4 gives k =
// 2 and so 1. Negative, very large and NaN times take the fmod path, where a negative time keeps
// its sign. A length of 0 gives NaN, so callers need a positive one.
double WrapTime(double t_s, double length_s) {
  // Past two passes the count k of whole passes from the quotient is right or
  // one too many; either way t_s is within a factor of two of k * length_s
  // (exact: 24 + 28 bits), so t_s - k * length_s is exact, and so is the one
  // length that mends a count one too many: fmod's result, exact itself.
  if (!(t_s >= 0) || !(t_s < 268435456.0 * length_s)) return std::fmod(t_s, length_s);
  if (t_s < length_s) return t_s;
  // One subtraction is enough here and is exact, as the two values are within a factor of two of
  // each other, so no division is needed.
  if (t_s < 2 * length_s) return t_s - length_s;
  // The range check above keeps the quotient around 2^28 at most, far within what the integer
  // holds.
  const auto k = static_cast<std::int64_t>(t_s / length_s);
  const double r = t_s - static_cast<double>(k) * length_s;
  return r < 0 ? r + length_s : r;
}

// Packs rotation tracks with the same timeline into groups of up to four, one lane per track. Five
// tracks on one timeline give a group of four and a group of one. Tracks of other timelines may
// lie between them, since every group made so far is searched.
std::vector<RotationGroup> GroupRotations(std::span<const KeysUse<RotationKey>> tracks) {
  std::vector<RotationGroup> groups;
  for (const KeysUse<RotationKey>& track : tracks) {
    auto open = std::find_if(groups.begin(), groups.end(),
                             [&](const RotationGroup& g) { return g.timeline == track.timeline && g.count < 4; });
    if (open == groups.end()) {
      RotationGroup g;
      g.times = track.keys;
      g.timeline = track.timeline;
      RotationLanes none;  // unused lanes: the identity, lerped
      none.x = none.y = none.z = Splat(0);
      none.w = Splat(1);
      none.inv_sin_arc = Splat(0);
      none.cos_arc = Splat(1);
      none.lerped = LaneMask{-1, -1, -1, -1};
      // One set of lanes per key. An equal timeline number means equal key times and thus an equal
      // key count, so tracks that join later can be written by the same key index.
      g.keys.assign(track.keys.size(), none);
      groups.push_back(std::move(g));
      // push_back may move the groups in memory, so the iterator from the search has to be set
      // anew.
      open = groups.end() - 1;
    }
    RotationGroup& g = *open;
    // The track takes the next free lane, and j is then its place in the bones and in the lanes of
    // every key.
    const std::size_t j = g.count++;
    g.bones[j] = track.bone;
    for (std::size_t k = 0; k < track.keys.size(); ++k) {
      const RotationKey& key = track.keys[k];
      RotationLanes& lanes = g.keys[k];
      lanes.x[j] = key.rotation.x, lanes.y[j] = key.rotation.y, lanes.z[j] = key.rotation.z;
      lanes.w[j] = key.rotation.w;
      lanes.cos_arc[j] = key.cos_arc, lanes.inv_sin_arc[j] = key.inv_sin_arc;
      // A mask lane is all ones (-1) for a lerp and 0 for a key that has an arc.
      lanes.lerped[j] = key.arc == 0 ? -1 : 0;
      if (key.arc == 0) continue;
      // Each distinct arc at a key is kept once, and arc_of tells a lane which entry is its own:
      // lanes with arcs 0.4, 0.7 and 0.4 store {0.4, 0.7} and the entries 0, 1 and 0. Arcs match
      // only if their bits are equal. Lerped lanes have left the loop by now and take up no entry.
      std::size_t i = 0;
      while (i < lanes.arcs && std::bit_cast<std::uint32_t>(lanes.arc[i]) != std::bit_cast<std::uint32_t>(key.arc)) ++i;
      if (i == lanes.arcs) lanes.arc[lanes.arcs++] = key.arc;
      lanes.arc_of[j] = static_cast<std::uint8_t>(i);
    }
  }
  return groups;
}

Quat SampleRotation(const std::vector<RotationKey>& keys, float t_s, std::uint32_t& cursor) {
  // Finding the place in time is separate from interpolating there, so rotations and positions
  // share one search, which differs only in the key type.
  return RotationAt(keys, Locate(std::span<const RotationKey>(keys), t_s, cursor));
}

Vec3 SamplePosition(const std::vector<PositionKey>& keys, float t_s, std::uint32_t& cursor) {
  return PositionAt(keys, Locate(std::span<const PositionKey>(keys), t_s, cursor));
}

// --- ControllerData -------------------------------------------------------------------

int ControllerData::FindParam(std::string_view name) const {
  // The index returned is what states store for their parameters, so the list must keep its order
  // once states have been read. -1 means there is no such name.
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (params[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

int ControllerData::StateFor(std::int32_t value) const {
  // ReadState refuses a value already in use, so the first match is the only one. The result is -1
  // if no state has the value.
  for (std::size_t i = 0; i < states.size(); ++i) {
    if (states[i].value == value) return static_cast<int>(i);
  }
  return -1;
}

bool ControllerData::FirstTime(std::string_view key) const {
  // True just once per key, so a caller can report a problem a single time. When the set is full,
  // new keys get false as well, which bounds both its size and the number of reports.
  if (warned_.size() >= kMaxWarningKeys || warned_.find(key) != warned_.end()) return false;
  warned_.emplace(key);
  return true;
}

// --- loading --------------------------------------------------------------------------

std::shared_ptr<const ControllerData> ControllerFromJson(const json& doc, const std::string& file,
                                                         std::string_view path, Resources& resources,
                                                         AnimationCache& cache, std::string& error) {
  // The object is writable only while it is being read; callers receive it as const. On failure
  // the partly filled object is dropped here and `error` holds the reader's message, while on
  // success `error` is left alone.
  auto data = std::make_shared<ControllerData>();
  data->resource_path = std::string(path);
  data->file = file;
  Reader r(file);
  ControllerReader reader(r, resources, cache, *data);
  if (!reader.Read(doc)) {
    error = r.Error();
    return nullptr;
  }
  return data;
}

std::shared_ptr<const ControllerData> LoadController(Resources& resources, std::string_view path,
                                                     AnimationCache& cache, std::string& error) {
  // The path is checked before FileOf turns it into a file name.
  if (std::string why = Resources::CheckPath(path); !why.empty()) {
    error = fmt::format("bad resource path ({})", why);
    return nullptr;
  }
  const std::string file = resources.FileOf(path);
  json doc;
  if (!ReadJsonFile(file, doc, error)) return nullptr;
  // The controller itself is not cached here: loading the same path twice builds two objects,
  // though they share the ClipData of clip files through `cache`.
  return ControllerFromJson(doc, file, path, resources, cache, error);
}

}  // namespace eng::detail
