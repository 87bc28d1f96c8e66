// Running a scenario: each step against the engine's seams (input
// injection, UI pointers, the desktop host, the wall clock, the settings
// store, named operations, the log's capture), frames of 1/60 s between.
#include "app/scenario.h"

#include <fmt/format.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "app/stop_signals.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/message.h"
#include "engine/core/scene.h"
#include "engine/input/input.h"
#include "engine/platform/data_dir.h"
#include "engine/platform/desktop_host.h"
#include "engine/platform/host.h"
#include "engine/platform/http.h"
#include "engine/platform/settings_store.h"
#include "engine/platform/wall_clock.h"
#include "engine/ui/canvas.h"
#include "engine/ui/events.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/widgets.h"

namespace {

using Kind = ScenarioStep::Kind;
constexpr float kFrame_s = 1.0f / 60.0f;
constexpr std::string_view kTracePrefix = "scenario: ";  // the runner's own lines, never matched by checks

// A step that could not be done or a check that failed: why.
struct StepFailed {
  std::string why;
};

// A control held by `press` or `set` until game time `until_s`.
struct Held {
  std::string control;
  // Game time stands still at time scale 0, so a control held when the game pauses stays held
  // until it resumes.
  double until_s;
};

// A pointer dragged from `from` by `delta` over [start_s, end_s) of real time.
struct Drag {
  int pointer_id;
  eng::Vec2 from, delta;
  // Measured in real time, so a drag also moves while the game's time scale is 0.
  double start_s, end_s;
};

// Being noreturn matters to the callers: Check uses a pointer right after testing it with Fail,
// and one of its switch cases ends in Fail with no return.
[[noreturn]] void Fail(std::string why) { throw StepFailed{std::move(why)}; }

// A click's pointer, released once the runner has run frames up to `after_frames`.
struct Release {
  int pointer_id;
  eng::Vec2 at;
  // Compared with State::frames, the runner's own count, and not with the engine clock's.
  std::uint64_t after_frames;
};

std::string Quote(std::string_view s) { return fmt::format("\"{}\"", s); }

}  // namespace

// The script, the place reached in it and the actions still under way. Input steps only start an
// action and record its end in held, drags or releases; Frame carries these on and finishes them.
// An input step without a later step that runs frames therefore has no time to take effect.
struct ScenarioRunner::State {
  Scenario scenario;
  // Stays on a step that failed or was cut short, which is how Run can name its line.
  std::size_t next = 0;  // the next step to run
  eng::LogCapture log;
  // Empty when the caller gave a data folder or none could be made; the destructor then deletes
  // nothing.
  std::filesystem::path fresh_dir;  // made by the runner; removed at the end
  eng::Engine* engine = nullptr;
  // Holds at most one entry a control; Hold extends an existing entry instead of adding another.
  std::vector<Held> held;
  std::vector<Drag> drags;
  std::vector<Release> releases;
  // Starts at 1 because `type` steps tap with pointer 0. Each click or drag takes a new id, so
  // several can be under way together.
  int next_pointer = 1;
  bool pad_queued = false;
  std::uint64_t frames = 0;
  std::uint64_t quit_frame = 0;  // the frame after which the game asked to quit (0: it has not)
  int stop_signal = 0;
  std::function<bool()> stop_check;  // from outside (the window); see StopWhen
  std::string stop_why;
  bool stopped_from_outside = false;

  eng::Engine& E() { return *engine; }

  eng::DesktopHost& Host() {
    auto* host = dynamic_cast<eng::DesktopHost*>(eng::CurrentHost());
    if (!host) throw StepFailed{"the game runs without the desktop host"};
    return *host;
  }

  // The object at `path`, a scene path from a root ("MainMenu/StartBtn"),
  // active or not; null when there is none.
  eng::Object* Lookup(const std::string& path) {
    // Each level takes the first live object of the wanted name and never goes back: if two
    // siblings share a name, only the first one's children are searched.
    std::string_view rest = path;
    if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    // Cuts the next name off `rest`: "MainMenu/StartBtn" yields "MainMenu" and leaves "StartBtn".
    // The last name leaves `rest` empty, which ends the descent.
    auto take = [&rest]() {
      auto slash = rest.find('/');
      std::string_view part = rest.substr(0, slash);
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
      return part;
    };
    std::string_view first = take();
    eng::Object* at = nullptr;
    for (eng::Object* root : E().Roots()) {
      if (!root->IsDestroyed() && root->Name() == first) {
        at = root;
        break;
      }
    }
    while (at && !rest.empty()) {
      std::string_view part = take();
      eng::Object* found = nullptr;
      for (eng::Object* child : at->Children()) {
        if (!child->IsDestroyed() && child->Name() == part) {
          found = child;
          break;
        }
      }
      at = found;
    }
    return at;
  }

  // Throws instead of returning null, so steps can use the result directly; RunSteps turns the
  // throw into a failed step.
  eng::Object& Need(const std::string& path) {
    eng::Object* obj = Lookup(path);
    if (!obj) throw StepFailed{"no object at " + Quote(path)};
    return *obj;
  }

  // The centre of the active object at `path` in canvas units, checked to be
  // what a pointer there hits (the object or one of its children).
  eng::Vec2 PointAt(const std::string& path) {
    eng::Object& obj = Need(path);
    if (!obj.ActiveInHierarchy()) throw StepFailed{Quote(path) + " is inactive"};
    auto* rect = obj.GetComponent<eng::RectTransform>();
    if (!rect) throw StepFailed{Quote(path) + " has no RectTransform: it is not on a canvas"};
    eng::Vec2 at = rect->Rect().Center();
    eng::Object* hit = eng::UiSystem::Of(E()).Events().Raycast(at);
    // Walks up from what was hit, so a label inside a button counts as hitting the button, while a
    // panel lying over it fails the step and is named in the message.
    for (eng::Object* o = hit; o; o = o->Parent()) {
      if (o == &obj) return at;
    }
    throw StepFailed{fmt::format("a pointer at its centre ({:.0f}, {:.0f}) hits {} instead", at.x, at.y,
                                 hit ? Quote(PathOf(*hit)) : std::string("nothing"))};
  }

  static std::string PathOf(eng::Object& obj) {
    std::string path = obj.Name();
    for (eng::Object* p = obj.Parent(); p; p = p->Parent()) path = p->Name() + "/" + path;
    return path;
  }

  // Lines of the game's log (the runner's own left out) from `from` on that contain `text`.
  std::size_t FindLog(std::string_view text, std::size_t from = 0) const {
    const auto& lines = log.Lines();
    for (std::size_t i = from; i < lines.size(); ++i) {
      if (!lines[i].text.starts_with(kTracePrefix) && lines[i].text.find(text) != std::string::npos) return i;
    }
    // The line count stands for "not found", so callers compare the result with Lines().size().
    return lines.size();
  }

  // One frame of 1/60 s: held controls and drags first. False when the game
  // has ended (it asked to quit, a signal came, or the StopWhen check said stop).
  bool Frame() {
    // Once ended, the run stays ended: further calls return without running a frame.
    if (quit_frame || stop_signal || stopped_from_outside) return false;
    eng::Clock& clock = E().GetClock();
    // Times are those the coming frame will reach, since what is queued here is meant for that
    // frame.
    const double game_s = clock.Time_s() + kFrame_s * clock.TimeScale();
    const double real_s = clock.RealTime_s() + kFrame_s;
    eng::InputSystem& input = eng::InputSystem::Of(E());
    std::erase_if(held, [&](const Held& h) {
      // A 0.1 s hold begun at game time 0 is let go before the sixth frame at time scale 1, as
      // 6/60 reaches 0.1. The 1e-9 absorbs rounding when the two times should be equal.
      if (h.until_s > game_s + 1e-9) return false;
      input.QueueControl(h.control, eng::Vec2{0, 0});
      return true;
    });
    eng::EventSystem& events = eng::UiSystem::Of(E()).Events();
    std::erase_if(drags, [&](const Drag& d) {
      // The share of the drag done, kept within 0 to 1. For a 0.5 s drag the first frame gives
      // (1/60) / 0.5 = 1/30. At 1 the pointer gets its last move and then goes up at the same
      // spot.
      double t = std::clamp((real_s - d.start_s) / (d.end_s - d.start_s), 0.0, 1.0);
      eng::Vec2 at = d.from + d.delta * static_cast<float>(t);
      events.PointerMove(d.pointer_id, at);
      if (t < 1) return false;
      events.PointerUp(d.pointer_id, at);
      return true;
    });
    std::erase_if(releases, [&](const Release& r) {
      // A click made when frames is 10 has after_frames 11: the next call still runs with the
      // pointer down, and the one after that releases it.
      if (frames < r.after_frames) return false;
      events.PointerUp(r.pointer_id, r.at);
      return true;
    });
    E().RunFrame(kFrame_s);
    ++frames;
    // Signals, the outside check and the game's own quit are looked at after the frame, so the
    // frame in which they come is run whole and counted.
    if (int s = StopSignal()) stop_signal = s;
    if (stop_check && stop_check()) {
      stopped_from_outside = true;
      return false;
    }
    if (eng::QuitRequested()) {
      quit_frame = clock.FrameCount();
      // Carries the runner's prefix, so a script's log checks cannot match it.
      eng::Log::Info("{}the game asked to quit at frame {}", kTracePrefix, quit_frame);
    }
    return !quit_frame && !stop_signal;
  }

  // Steps that need frames or input fail after the game has quit, while store steps and checks do
  // not call this and can still look at the outcome.
  void NeedRunning() {
    if (quit_frame) throw StepFailed{fmt::format("the game has quit (at frame {})", quit_frame)};
  }

  void Hold(const std::string& control, eng::Vec2 value, double seconds) {
    eng::InputSystem& input = eng::InputSystem::Of(E());
    // One gamepad for the script, even when several presses come before it is added.
    if (control.starts_with("<Gamepad>") && !pad_queued && !input.FirstDevice(eng::DeviceKind::Gamepad)) {
      input.QueueAddGamepad("Scripted gamepad");
      pad_queued = true;
    }
    // The new value takes effect even when an earlier hold of the control is still running; only
    // the release time is merged.
    input.QueueControl(control, value);
    const double until_s = E().GetClock().Time_s() + seconds;
    auto it = std::find_if(held.begin(), held.end(), [&](const Held& h) { return h.control == control; });
    if (it == held.end()) {
      held.push_back({control, until_s});
    } else {
      // Keeps the later release: a hold until 3 s followed by one until 2 s is still let go at 3
      // s.
      it->until_s = std::max(it->until_s, until_s);
    }
  }

  // Runs steps from `next` while `more` holds; false after logging the failed one.
  bool RunSteps(const std::function<bool(const ScenarioStep&)>& more) {
    // `next` moves on only after a step has finished. Start stops at the first step that does not
    // apply at start, and Run goes on from that same step.
    for (; next < scenario.steps.size() && more(scenario.steps[next]); ++next) {
      const ScenarioStep& s = scenario.steps[next];
      // Logged before the step runs, so the step's own effects on the log come after its trace
      // line.
      eng::Log::Info("{}line {}: {}", kTracePrefix, s.line, s.source);
      try {
        Do(s);
      } catch (const StepFailed& f) {
        eng::Log::Error("{}{}:{}: {}: {}", kTracePrefix, scenario.path, s.line, s.source, f.why);
        return false;
      }
      // Returns true because a signal is not a failed step; Run looks at stop_signal before it
      // looks at the result.
      if (stop_signal) return true;
      if (stopped_from_outside) return false;
    }
    return true;
  }

  void Do(const ScenarioStep& s);
  void Check(const ScenarioStep& s);
};

void ScenarioRunner::State::Do(const ScenarioStep& s) {
  switch (s.kind) {
    case Kind::Platform: {
      eng::DesktopHost& host = Host();
      const eng::DesktopHostConfig& c = host.Config();
      // A step that leaves out company or qq keeps the value in the host's configuration.
      host.SetPlatformInfo(static_cast<int>(s.count), s.text, s.company.value_or(c.company), s.qq.value_or(c.qq));
      return;
    }
    case Kind::HostAuto: {
      eng::DesktopHost& host = Host();
      eng::HostReplyPolicy defaults;
      defaults.codes = {static_cast<int>(s.count)};
      defaults.delay_s = static_cast<float>(s.seconds);
      std::map<int, eng::HostReplyPolicy> overrides;
      for (auto [id, code] : s.codes) {
        // Each override starts as a copy of the defaults and changes only the code. With code 0, a
        // delay of 0.5 s and an override 12 to 3, id 12 answers 3 after the same 0.5 s.
        eng::HostReplyPolicy p = defaults;
        p.codes = {code};
        overrides[id] = p;
      }
      host.SetReplyPolicy(defaults, std::move(overrides));
      host.SetAutoReply(true);
      return;
    }
    case Kind::HostManual: Host().SetAutoReply(false); return;
    case Kind::Reply: {
      eng::DesktopHost& host = Host();
      if (!host.Reply(static_cast<int>(s.count), static_cast<int>(s.x))) {
        // No request of that id waits: the reply goes as it is (the game must bear stray replies).
        host.DeliverReply(fmt::format("{{\"iMsgId\":{},\"iPararm1\":{}}}", s.count, static_cast<int>(s.x)));
      }
      return;
    }
    case Kind::ReplyText: Host().DeliverReply(s.text); return;
    case Kind::Store: {
      eng::SettingsStore& store = eng::SettingsStore::Default();
      // text is the key, text2 the type and text3 the value; a type other than int or float is
      // stored as a string.
      if (s.text2 == "int") {
        store.SetInt(s.text, static_cast<std::int32_t>(std::stol(s.text3)));
      } else if (s.text2 == "float") {
        store.SetFloat(s.text, std::stof(s.text3));
      } else {
        store.SetString(s.text, s.text3);
      }
      return;
    }
    case Kind::StoreDelete: eng::SettingsStore::Default().DeleteKey(s.text); return;
    case Kind::ClockSet:
      eng::WallClock::SetUtcOffset(s.utc_offset_s);
      eng::WallClock::Set(s.count);
      return;
    case Kind::ClockAdvance: eng::WallClock::Advance(s.count); return;
    case Kind::RunFrames:
      NeedRunning();
      // The game quitting part-way ends the loop without failing the step. A later step that needs
      // the game running then fails in NeedRunning.
      for (std::int64_t i = 0; i < s.count && Frame(); ++i) {
      }
      return;
    case Kind::RunUntilLog: {
      NeedRunning();
      // Only lines logged from here on count, so a match from an earlier step does not end the
      // wait.
      const std::size_t from = log.Lines().size();
      // Seconds become a whole number of frames, 2.5 s being 150. Rounding keeps a product a hair
      // below a whole number from losing a frame.
      const auto limit = static_cast<std::int64_t>(std::llround(s.seconds * 60));
      for (std::int64_t i = 0; i < limit; ++i) {
        if (!Frame()) break;
        if (FindLog(s.text, from) < log.Lines().size()) return;
      }
      // A signal or a closed window is not a missing log line; RunSteps deals with both after the
      // step returns.
      if (stop_signal || stopped_from_outside) return;
      // Searches from the start of the log, so the message can tell a line that came too early
      // from one that never came.
      std::size_t earlier = FindLog(s.text);
      throw StepFailed{fmt::format("no log line with {} within {} s{}{}", Quote(s.text), s.seconds,
                                   quit_frame ? fmt::format(" (the game quit at frame {})", quit_frame) : "",
                                   earlier < from ? fmt::format(" (one came earlier, at frame {})",
                                                                log.Lines()[earlier].frame)
                                                  : "")};
    }
    case Kind::Press: NeedRunning(); Hold(s.text, {1, 0}, s.seconds); return;
    case Kind::Set:
      NeedRunning();
      Hold(s.text, {static_cast<float>(s.x), static_cast<float>(s.y)}, s.seconds);
      return;
    case Kind::Click: {
      NeedRunning();
      // Down in the next frame, up in the one after, as a finger's tap: a
      // window shown this frame binds its buttons at its first frame, between.
      eng::Vec2 at = PointAt(s.text);
      const int id = next_pointer++;
      eng::UiSystem::Of(E()).Events().PointerDown(id, at);
      releases.push_back({id, at, frames + 1});
      return;
    }
    case Kind::Drag: {
      NeedRunning();
      eng::Vec2 at = PointAt(s.text);
      const int id = next_pointer++;
      eng::UiSystem::Of(E()).Events().PointerDown(id, at);
      // The drag's clock starts at the present real time, so its first move comes with the next
      // frame and not in this step.
      const double now_s = E().GetClock().RealTime_s();
      drags.push_back({id, at, {static_cast<float>(s.x), static_cast<float>(s.y)}, now_s, now_s + s.seconds});
      return;
    }
    case Kind::Type: {
      NeedRunning();
      eng::Vec2 at = PointAt(s.text);
      // The field must be on the named object itself. PointAt has already shown that a tap at its
      // centre reaches the object or a child of it.
      if (!Need(s.text).GetComponent<eng::InputField>()) throw StepFailed{Quote(s.text) + " has no InputField"};
      eng::EventSystem& events = eng::UiSystem::Of(E()).Events();
      events.Tap(0, at);  // a press selects the field: it edits
      events.TextInput(s.text2);
      return;
    }
    case Kind::Call: {
      NeedRunning();
      // The first live component of the type, roots in order, depth first.
      eng::Component* found = nullptr;
      // A std::function because the walk calls itself. Once `found` is set the remaining tests
      // fail, so the first match stands.
      std::function<void(eng::Object&)> walk = [&](eng::Object& o) {
        for (const auto& c : o.Components()) {
          if (!found && c->IsCreated() && !c->IsDestroyed() && c->TypeName() == s.text) found = c.get();
        }
        for (eng::Object* child : o.Children()) {
          if (!found && !child->IsDestroyed()) walk(*child);
        }
      };
      for (eng::Object* root : E().Roots()) {
        if (!found && !root->IsDestroyed()) walk(*root);
      }
      if (!found) {
        std::vector<std::string> types = eng::ComponentTypeNames();
        // Separates a misspelt type, answered with the nearest name, from a real type that has no
        // live component at the moment.
        if (std::find(types.begin(), types.end(), s.text) == types.end()) {
          std::string near = eng::NearestName(s.text, types);
          throw StepFailed{"no component type " + Quote(s.text) +
                           (near.empty() ? std::string() : " (did you mean " + Quote(near) + "?)")};
        }
        throw StepFailed{"no live " + s.text + " in the game now"};
      }
      // A false result is reported as an unknown operation, with the names the component does
      // offer.
      if (!eng::CallOperation(*found, s.text3, s.text2)) {
        std::vector<std::string> ops = eng::OperationNames(*found);
        std::string list;
        for (const std::string& op : ops) list += (list.empty() ? "" : ", ") + op;
        throw StepFailed{s.text + " has no operation " + Quote(s.text3) +
                         (list.empty() ? std::string(" (it has none)") : " (it has: " + list + ")")};
      }
      return;
    }
    // Kinds not handled above are taken to be checks; Check fails on one it does not know either.
    default: Check(s); return;
  }
}

// Looks at the present state without running a frame. Returning means the check passed; a failure
// leaves through Fail with the value actually found, for RunSteps to log.
void ScenarioRunner::State::Check(const ScenarioStep& s) {
  switch (s.kind) {
    case Kind::ExpectLog:
      if (FindLog(s.text) == log.Lines().size()) Fail("no log line so far contains " + Quote(s.text));
      return;
    case Kind::ExpectNoLog:
      if (std::size_t i = FindLog(s.text); i < log.Lines().size()) {
        Fail(fmt::format("frame {} logged {}", log.Lines()[i].frame, Quote(log.Lines()[i].text)));
      }
      return;
    case Kind::ExpectActive:
    case Kind::ExpectInactive: {
      // A missing object fails both kinds of check: expecting it inactive still requires it to
      // exist, which works because Lookup finds inactive objects too.
      const bool active = Need(s.text).ActiveInHierarchy();
      if (active != (s.kind == Kind::ExpectActive)) Fail(Quote(s.text) + (active ? " is active" : " is inactive"));
      return;
    }
    case Kind::ExpectLabel: {
      eng::Object& obj = Need(s.text);
      // Searches the object and those under it, so a script can name a button and read the label
      // inside; the message gives the label's own path.
      auto* label = obj.GetComponentInChildren<eng::Label>();
      if (!label) Fail(Quote(s.text) + " has no Label, nor has any object under it");
      if (label->Text() != s.text2) Fail(fmt::format("the label {} reads {}", Quote(PathOf(*label->Owner())), Quote(label->Text())));
      return;
    }
    case Kind::ExpectStore: {
      eng::SettingsStore& store = eng::SettingsStore::Default();
      using VK = eng::SettingsStore::ValueKind;
      // The stored kind picks the comparison, so the script's text is read as whatever the key
      // holds.
      switch (store.KindOf(s.text)) {
        case VK::None: Fail("no key " + Quote(s.text) + " is stored");
        case VK::Int: {
          std::int32_t v = store.GetInt(s.text, 0);
          // Compared as text: for a stored 7 the script must say "7", not "07" or "+7".
          if (std::to_string(v) != s.text2) Fail(fmt::format("{} holds the int {}", Quote(s.text), v));
          return;
        }
        case VK::Float: {
          float v = store.GetFloat(s.text, 0);
          char* end = nullptr;
          float want = std::strtof(s.text2.c_str(), &end);
          // The wanted text is parsed to a float first, so "0.1" equals a stored 0.1f exactly.
          // Text that is no number, or has something after it, fails.
          if (end == s.text2.c_str() || *end || want != v) Fail(fmt::format("{} holds the float {}", Quote(s.text), v));
          return;
        }
        case VK::String: {
          std::string v = store.GetString(s.text, "");
          if (v != s.text2) Fail(fmt::format("{} holds the string {}", Quote(s.text), Quote(v)));
          return;
        }
      }
      return;
    }
    case Kind::ExpectNoStore:
      if (eng::SettingsStore::Default().HasKey(s.text)) Fail(Quote(s.text) + " is stored");
      return;
    case Kind::ExpectScene: {
      const int now = E().Scenes().ActiveIndex();
      if (now != s.count) Fail(fmt::format("the scene is {} ({})", now, E().Scenes().ActiveName()));
      return;
    }
    case Kind::ExpectTimeScale: {
      const float now = E().GetClock().TimeScale();
      // The clock's scale is a float and the script's number a double, so 0.1 differs slightly
      // between them; the tolerance covers that.
      if (std::fabs(now - s.x) > 1e-6) Fail(fmt::format("the time scale is {}", now));
      return;
    }
    case Kind::ExpectHostSent:
    case Kind::ExpectHostNotSent: {
      const auto& requests = Host().Requests();
      // Looks through the host's recorded requests, so one match at whatever time it was sent is
      // enough.
      const bool sent = std::any_of(requests.begin(), requests.end(),
                                    [&](const eng::DesktopHost::Request& r) { return r.msg_id == s.count; });
      if (sent != (s.kind == Kind::ExpectHostSent)) {
        std::string ids;
        for (const auto& r : requests) ids += (ids.empty() ? "" : " ") + std::to_string(r.msg_id);
        Fail(fmt::format("request {} was {}sent (sent so far: {})", s.count, sent ? "" : "not ",
                         ids.empty() ? "none" : ids));
      }
      return;
    }
    case Kind::ExpectRequests: {
      const std::uint64_t n = eng::HttpRequestsStarted();
      if (n != static_cast<std::uint64_t>(s.count)) Fail(fmt::format("{} web requests started so far", n));
      return;
    }
    default: Fail("not a check"); return;
  }
}

// Without a data folder from the caller, a temporary one is made and set here. That has to happen
// before the settings store is first opened, or the script would run on the user's own settings.
ScenarioRunner::ScenarioRunner(Scenario scenario, const std::string& data_dir) : state_(std::make_unique<State>()) {
  state_->scenario = std::move(scenario);
  if (data_dir.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "brawler-scenario-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so `pattern` then holds the real folder name.
    if (::mkdtemp(pattern.data())) {
      state_->fresh_dir = pattern;
      eng::SetDataDir(pattern);
    } else {
      eng::Log::Error("{}no fresh data folder could be made in {}; the default one is used", kTracePrefix,
                      std::filesystem::temp_directory_path().string());
    }
  }
}

ScenarioRunner::~ScenarioRunner() {
  if (state_->fresh_dir.empty()) return;
  eng::SettingsStore::SetDefault(nullptr);  // closed before its folder goes
  std::error_code ec;
  // The error_code overload is used so that a failed removal does not throw from the destructor.
  std::filesystem::remove_all(state_->fresh_dir, ec);
}

bool ScenarioRunner::Start(eng::Engine& engine) {
  state_->engine = &engine;
  // Runs the leading steps that apply before the first scene loads and stops at the first other
  // one, even if more start steps follow it.
  return state_->RunSteps([](const ScenarioStep& s) { return s.AppliesAtStart(); });
}

void ScenarioRunner::StopWhen(std::string why, std::function<bool()> stopped) {
  state_->stop_why = std::move(why);
  state_->stop_check = std::move(stopped);
}

int ScenarioRunner::Run(eng::Engine& engine) {
  State& st = *state_;
  st.engine = &engine;
  const bool ok = st.RunSteps([](const ScenarioStep&) { return true; });
  // Comes before the report, so a run ended by a signal prints no summary. SIGINT, signal 2, gives
  // exit status 130.
  if (st.stop_signal) {
    eng::Log::Info("stopped by signal {} after {} frames of scene \"{}\"", st.stop_signal, st.frames,
                   engine.Scenes().ActiveName());
    return 128 + st.stop_signal;
  }
  // steps[next] is read only when RunSteps returned false, and then next is still a valid index;
  // after a full run it equals the number of steps.
  std::string head = st.stopped_from_outside
                         ? fmt::format("scenario {}: {} at line {}, after {} frames\n", st.scenario.path, st.stop_why,
                                       st.scenario.steps[st.next].line, st.frames)
                     : ok ? fmt::format("scenario {}: ran to its end, {} steps, {} frames\n", st.scenario.path,
                                      st.scenario.steps.size(), st.frames)
                        : fmt::format("scenario {}: stopped at line {}, after {} frames\n", st.scenario.path,
                                      st.scenario.steps[st.next].line, st.frames);
  std::fputs((head + ScenarioSummary(engine)).c_str(), stdout);
  std::fflush(stdout);
  // Closing the window early makes RunSteps return false, so it gives status 1 just as a failed
  // step does.
  return ok ? 0 : 1;
}
