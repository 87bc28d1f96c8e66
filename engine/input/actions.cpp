// Action assets: the loader, maps and actions.
#include "engine/input/actions.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/json_input.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/text_file.h"
#include "engine/input/input.h"
#include "engine/input/internal/action_state.h"

namespace eng {
namespace {

using detail::BindingState;
using detail::Part;

// "A;B" or ["A", "B"].
bool ReadGroups(JsonReader& r, const nlohmann::json& obj, std::vector<std::string>& out) {
  // A binding without "groups" succeeds and leaves out as the caller set it, so the callers' empty
  // default stands.
  const nlohmann::json* g = JsonReader::Find(obj, "groups");
  if (!g) return true;
  JsonReader::Step step(r, "groups");
  std::vector<std::string> groups;
  if (g->is_string()) {
    std::string all;
    if (!r.ReadString(*g, all)) return false;
    std::size_t i = 0;
    // The bound includes all.size() so that a trailing ';' still gets a turn, which yields an
    // empty piece and is dropped; "A;;B;" gives A and B. After the last piece i becomes all.size()
    // + 1, which ends the loop.
    while (i <= all.size()) {
      auto semi = all.find(';', i);
      std::string one = all.substr(i, semi == std::string::npos ? std::string::npos : semi - i);
      if (!one.empty()) groups.push_back(one);
      i = semi == std::string::npos ? all.size() + 1 : semi + 1;
    }
  } else {
    // The array form takes each string whole: a ';' inside an element does not split it.
    if (!r.ExpectArray(*g, 0, 64, "binding groups")) return false;
    for (std::size_t i = 0; i < g->size(); ++i) {
      JsonReader::Step s(r, i);
      std::string one;
      if (!r.ReadString((*g)[i], one)) return false;
      groups.push_back(std::move(one));
    }
  }
  // out is replaced only once every group has been read, so a failed read leaves it unchanged.
  out = std::move(groups);
  return true;
}

// Decides whether a part takes part under the asset's mask. Only the mask's groups count here; its
// name, id, path and action are ignored. A mask of {Gamepad} rejects a part in {KeyboardAndMouse}
// but accepts one in {KeyboardAndMouse, Gamepad}.
bool MaskMatches(const std::optional<InputBinding>& mask, const std::vector<std::string>& groups) {
  if (!mask || mask->groups.empty() || groups.empty()) return true;
  for (const std::string& m : mask->groups)
    if (std::find(groups.begin(), groups.end(), m) != groups.end()) return true;
  return false;
}

struct PartName {
  std::string_view name;
  Part::Role role;
};
// These tables are the part names a composite accepts, compared exactly. Parse picks one by
// composite and treats a name outside it as an error, so a new part needs a row here as well as a
// role.
constexpr PartName kTwoDParts[] = {
    {"up", Part::Up}, {"down", Part::Down}, {"left", Part::Left}, {"right", Part::Right}};
constexpr PartName kModifierParts[] = {{"modifier", Part::Modifier}, {"binding", Part::Binding}};

float Mag(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

}  // namespace

// --- InputBinding ----------------------------------------------------------------

InputBinding InputBinding::MaskByGroup(std::string group) {
  InputBinding b;
  if (!group.empty()) b.groups.push_back(std::move(group));
  return b;
}

bool InputBinding::Matches(const InputBinding& b) const {
  // An empty field in the mask is skipped, so a default-constructed binding matches every other
  // one. Comparisons are exact and case-sensitive.
  if (!name.empty() && name != b.name) return false;
  if (!id.empty() && id != b.id) return false;
  if (!path.empty() && path != b.path) return false;
  if (!action.empty() && action != b.action) return false;
  // This is stricter than MaskMatches: when the mask names groups, a binding with no groups falls
  // through to false here, while MaskMatches lets it take part.
  if (groups.empty()) return true;
  for (const std::string& g : groups)
    if (std::find(b.groups.begin(), b.groups.end(), g) != b.groups.end()) return true;
  return false;
}

std::string_view ActionPhaseName(ActionPhase phase) {
  switch (phase) {
    case ActionPhase::Disabled:
      return "Disabled";
    case ActionPhase::Waiting:
      return "Waiting";
    case ActionPhase::Started:
      return "Started";
    case ActionPhase::Performed:
      return "Performed";
    case ActionPhase::Canceled:
      return "Canceled";
  }
  // Reached only by a value outside the enumerators, such as one made by a cast.
  return "?";
}

// --- InputAction ------------------------------------------------------------------

InputAction::~InputAction() = default;
ActionPhase InputAction::phase() const { return state_->phase; }
bool InputAction::enabled() const { return map_->enabled(); }
// Tests the state's own phase rather than the map's flag, so a canceled callback run by Disable
// already reads zero here.
Vec2 InputAction::ReadVector2() const { return state_->phase == ActionPhase::Disabled ? Vec2{} : state_->value; }
// Compares the length of the processed value, so (0.4, 0.4), about 0.57 long, is pressed although
// neither component reaches 0.5. The 0.5 is fixed: a Tap's own pressPoint does not change it.
bool InputAction::IsPressed() const { return enabled() && Mag(state_->value) >= 0.5f; }

// --- InputActionMap ---------------------------------------------------------------

InputActionMap::~InputActionMap() {
  // Unregisters the map so the system keeps no pointer to it. system_ is null when the map was
  // never enabled or when the asset's destructor has already detached it; it stays set after a
  // plain Disable.
  if (system_) system_->RemoveMap(this);
}

InputAction* InputActionMap::FindAction(std::string_view name_or_id) const {
  // The first hit in file order wins. An action without an id can be found by name only.
  for (const auto& a : actions_)
    if (a->name_ == name_or_id || (!a->id_.empty() && a->id_ == name_or_id)) return a.get();
  return nullptr;
}

void InputActionMap::Enable() {
  // Enabling twice must not reach the reset below, which would put actions in progress back to
  // Waiting without a canceled callback.
  if (enabled_) return;
  Engine* engine = Engine::CurrentOrNull();
  if (!engine) {
    Log::Error("input: action map \"{}\" of \"{}\" cannot be enabled: no engine is running", name_, asset_->name());
    return;
  }
  // Set before Resolve, which finds no sources while system_ is null.
  system_ = &InputSystem::Of(*engine);
  enabled_ = true;
  Resolve();  // and stale: the next phase evaluates it
  // Starts every action from rest, so nothing left from an earlier enabled period is seen. This
  // comes after Resolve because the check below reads the controls through the sources it has just
  // filled.
  for (auto& a : actions_) {
    detail::ActionState& s = *a->state_;
    s.phase = ActionPhase::Waiting;
    s.value = {};
    s.performed_this_press = false;
    s.wait_for_release = false;
    // The check is made per action over all its bindings, and any reading above zero sets the
    // flag, with no press point involved. The action's type plays no part at this step.
    if (!a->initial_state_check_) {
      // A control held already is ignored until it is released.
      for (int b : s.bindings)
        if (Mag(binding_states_[static_cast<std::size_t>(b)]->Read()) > 0) s.wait_for_release = true;
    }
  }
  // Registered last, when sources and action states are ready to be evaluated.
  system_->AddMap(this);
}

void InputActionMap::Disable() {
  if (!enabled_) return;
  // Cleared before the callbacks run, so they see the map as disabled and CancelAll can tell from
  // enabled_ that one of them enabled it again.
  enabled_ = false;
  // Must come before CancelAll: if a canceled callback enables the map again, removing it
  // afterwards would undo that registration.
  if (system_) system_->RemoveMap(this);
  CancelAll(system_ ? system_->Now_s() : 0);
}

void InputActionMap::CancelAll(double now_s) {
  // A local copy of the pointer keeps the flag readable even if a callback destroys the asset, and
  // with it this map.
  std::shared_ptr<bool> alive = asset_->alive_;
  for (std::size_t i = 0; i < actions_.size(); ++i) {
    InputAction& a = *actions_[i];
    detail::ActionState& s = *a.state_;
    // Noted before the phase is overwritten. Actions that were only waiting are disabled without a
    // callback.
    const bool in_progress = s.phase == ActionPhase::Started || s.phase == ActionPhase::Performed;
    // The state is settled before the callback, so inside it the action itself reports Disabled
    // and a zero value, while the context carries Canceled.
    s.phase = ActionPhase::Disabled;
    s.value = {};
    if (in_progress) {
      ActionContext ctx;
      ctx.action_ = &a;
      ctx.phase_ = ActionPhase::Canceled;
      ctx.time_s_ = now_s;
      a.canceled.Invoke(ctx);
      // alive is tested first because enabled_ belongs to a map that may be gone. After a new
      // Enable the remaining actions have been reset to Waiting, and carrying on would mark them
      // Disabled inside an enabled map.
      if (!*alive || enabled_) return;  // destroyed, or enabled again by the callback
    }
  }
}

// Rebuilds the list of device controls each part reads from the current devices, mask and scheme.
// It changes no action's phase or value; the next Evaluate picks up the result.
void InputActionMap::Resolve() {
  stale_ = true;
  const auto& mask = asset_->bindingMask();
  for (auto& b : binding_states_) {
    for (std::size_t i = 0; i < b->parts.size(); ++i) {
      Part& p = b->parts[i];
      // The sources hold raw device pointers from the previous resolve, so they are dropped even
      // for a part that is about to be skipped.
      p.sources.clear();
      p.active = MaskMatches(mask, p.groups);
      if (!p.active || !system_) continue;
      // Pairs each control the path names with every admitted device of its kind. With two
      // gamepads attached, "<Gamepad>/leftStick" gets two sources, unless Reads excludes one of
      // them.
      for (const detail::ControlRef& ref : p.refs) {
        for (const auto& dev : system_->Devices()) {
          if (dev->Kind() == ref.kind && asset_->Reads(*dev)) p.sources.push_back({dev.get(), ref});
        }
      }
    }
  }
}

// Runs one input phase: for each action it picks the strongest binding, applies the action's
// processors and hands the value to Step, which moves the phase. It can stop early, because
// callbacks may disable the map or destroy the asset.
void InputActionMap::Evaluate(double now_s) {
  std::shared_ptr<bool> alive = asset_->alive_;
  stale_ = false;  // a callback that rebinds or re-enables the map makes it stale again
  for (std::size_t i = 0; i < actions_.size(); ++i) {
    InputAction& a = *actions_[i];
    detail::ActionState& s = *a.state_;
    Vec2 best;
    // Starting below zero lets the first binding win even at rest. The comparison is strict, so on
    // a tie the earlier binding stays: readings of 0.4, 0.9 and 0.9 select the second.
    float best_mag = -1;
    for (int b : s.bindings) {
      Vec2 v = binding_states_[static_cast<std::size_t>(b)]->Read();
      if (Mag(v) > best_mag) {
        best = v;
        best_mag = Mag(v);
      }
    }
    // The action's processors run once, on the winner. Bindings are therefore compared by what
    // Read gives, before this processing.
    for (const detail::Processor& p : s.processors) best = p.Apply(best);
    s.Step(a, best, now_s, alive);
    // Nothing of the map or the action may be touched once the flag is false, so this test comes
    // before the one on enabled_.
    if (!*alive) return;
    if (!enabled_) {
      stale_ = true;  // cut short: evaluated whole when enabled again
      return;
    }
  }
  // Worked out after all the steps, since any of them can change a phase. Only an action with a
  // Tap that is in Started needs evaluating when no control has changed.
  timed_ = false;
  for (const auto& a : actions_)
    if (a->state_->tap.on && a->state_->phase == ActionPhase::Started) timed_ = true;
}

// --- loading ----------------------------------------------------------------------

namespace {

// What BindingError needs to place a message, beyond the reader's position in the document.
struct Loading {
  std::string source;
  std::string map_name;
};

// Logs one problem of a binding; the binding is left out.
void BindingError(const JsonReader& r, const Loading& l, std::string_view action, std::string_view binding,
                  std::string_view problem) {
  std::string where = r.Place().empty() ? l.source : fmt::format("{}: {}", l.source, r.Place());
  Log::Error("input: {}: {} (map \"{}\", action \"{}\", binding \"{}\")", where, problem, l.map_name, action, binding);
}

// Fills both forms of one control: part, which is evaluated, and flat, the description kept in
// bindings(). It serves plain bindings and composite parts alike. On failure problem holds the
// text for BindingError, which adds the place itself.
bool ReadPart(JsonReader& r, const nlohmann::json& j, Part& part, InputBinding& flat, std::string& problem) {
  if (!r.ReadMember(j, "path", flat.path, JsonNeed::Required) ||
      !r.ReadMember(j, "processors", flat.processors, JsonNeed::Optional) || !ReadGroups(r, j, flat.groups) ||
      !r.ReadMember(j, "id", flat.id, JsonNeed::Optional)) {
    problem = r.Error();
    return false;
  }
  part.groups = flat.groups;
  if (!detail::ParseControlPath(flat.path, part.refs, problem)) return false;
  if (!detail::ParseProcessors(flat.processors, part.processors, problem)) return false;
  return true;
}

}  // namespace

std::unique_ptr<InputActionAsset> InputActionAsset::Parse(std::string_view text, const std::string& source_name) {
  nlohmann::json doc;
  std::string error;
  if (!ParseJson(text, source_name, doc, error)) {
    Log::Error("input: {}", error);
    return nullptr;
  }
  JsonReader top(source_name);
  std::unique_ptr<InputActionAsset> asset(new InputActionAsset());
  // Errors in the document itself, its name or the "maps" array give up the whole load. From the
  // control schemes on, a problem is logged and only the item concerned is dropped.
  const nlohmann::json* maps = JsonReader::Find(doc, "maps");
  if (!top.ExpectObject(doc, {"name", "maps", "controlSchemes"}, "an actions asset {\"name\": ..., \"maps\": [...]}") ||
      !top.ReadMember(doc, "name", asset->name_, JsonNeed::Optional)) {
    Log::Error("input: {}", top.Error());
    return nullptr;
  }
  {
    JsonReader::Step s(top, "maps");
    if (!maps || !top.ExpectArray(*maps, 0, 1024, "action maps")) {
      Log::Error("input: {}", maps ? top.Error() : fmt::format("{}: maps: missing (required)", source_name));
      return nullptr;
    }
  }
  // An asset without a name takes the source's, which for LoadResource is the resource path.
  if (asset->name_.empty()) asset->name_ = source_name;

  // Control schemes: a bad one is left out.
  if (const nlohmann::json* schemes = JsonReader::Find(doc, "controlSchemes")) {
    JsonReader r(source_name);
    JsonReader::Step s(r, "controlSchemes");
    if (r.ExpectArray(*schemes, 0, 64, "control schemes")) {
      for (std::size_t i = 0; i < schemes->size(); ++i) {
        // Each scheme has its own reader, so the error logged for it comes from this entry alone.
        // The steps are repeated to give that reader the full place.
        JsonReader one(source_name);
        JsonReader::Step s1(one, "controlSchemes");
        JsonReader::Step s2(one, i);
        const nlohmann::json& j = (*schemes)[i];
        InputControlScheme scheme;
        bool ok = one.ExpectObject(j, {"name", "bindingGroup", "devices"}, "a control scheme") &&
                  one.ReadMember(j, "name", scheme.name, JsonNeed::Required) &&
                  one.ReadMember(j, "bindingGroup", scheme.bindingGroup, JsonNeed::Optional);
        if (ok) {
          if (const nlohmann::json* devices = JsonReader::Find(j, "devices")) {
            JsonReader::Step s3(one, "devices");
            ok = one.ExpectArray(*devices, 0, 16, "devices");
            // The first bad device ends the loop through ok and drops the whole scheme, since a
            // scheme missing a device would admit different devices than the file says.
            for (std::size_t d = 0; ok && d < devices->size(); ++d) {
              JsonReader::Step s4(one, d);
              InputControlScheme::Device dev;
              const nlohmann::json& dj = (*devices)[d];
              ok = one.ExpectObject(dj, {"path", "optional"}, "a device {\"path\": \"<Gamepad>\"}") &&
                   one.ReadMember(dj, "path", dev.path, JsonNeed::Required) &&
                   one.ReadMember(dj, "optional", dev.optional, JsonNeed::Optional);
              if (ok) {
                std::string problem = ControlPathProblem(dev.path, /*device_only=*/true);
                // The text passed to Fail comes out again through one.Error() in the message
                // below.
                if (!problem.empty()) ok = one.Fail(problem);
              }
              if (ok) scheme.devices.push_back(std::move(dev));
            }
          }
        }
        if (ok) {
          asset->schemes_.push_back(std::move(scheme));
        } else {
          Log::Error("input: {} (control scheme left out)", one.Error());
        }
      }
    } else {
      Log::Error("input: {}", r.Error());
    }
  }

  // maps was checked above to be present and an array. Each map is built on its own and joins the
  // asset only at the end, so a continue discards it with everything read into it.
  for (std::size_t m = 0; m < maps->size(); ++m) {
    const nlohmann::json& mj = (*maps)[m];
    JsonReader r(source_name);
    JsonReader::Step s1(r, "maps");
    JsonReader::Step s2(r, m);
    auto map = std::unique_ptr<InputActionMap>(new InputActionMap());
    // A plain back pointer: the asset owns the map, and its address stays the same when the
    // unique_ptr is returned.
    map->asset_ = asset.get();
    if (!r.ExpectObject(mj, {"name", "id", "actions", "bindings"}, "an action map") ||
        !r.ReadMember(mj, "name", map->name_, JsonNeed::Required) ||
        !r.ReadMember(mj, "id", map->id_, JsonNeed::Optional)) {
      Log::Error("input: {} (action map left out)", r.Error());
      continue;
    }
    Loading l{source_name, map->name_};

    // Actions.
    if (const nlohmann::json* actions = JsonReader::Find(mj, "actions")) {
      JsonReader::Step s3(r, "actions");
      if (!r.ExpectArray(*actions, 0, 4096, "actions")) {
        Log::Error("input: {}", r.Error());
      } else {
        for (std::size_t a = 0; a < actions->size(); ++a) {
          JsonReader ar(source_name);
          // Starts the action's reader at the outer reader's place, so its errors still show which
          // map they are in.
          JsonReader::Step t1(ar, r.Place());
          JsonReader::Step t2(ar, a);
          const nlohmann::json& aj = (*actions)[a];
          auto action = std::unique_ptr<InputAction>(new InputAction());
          action->map_ = map.get();
          action->state_ = std::make_unique<detail::ActionState>();
          // An action with no "type" member is a Value action.
          std::string type = "Value", processors, interactions;
          bool ok = ar.ExpectObject(aj,
                                    {"name", "id", "type", "expectedControlType", "processors", "interactions",
                                     "initialStateCheck"},
                                    "an action") &&
                    ar.ReadMember(aj, "name", action->name_, JsonNeed::Required) &&
                    ar.ReadMember(aj, "id", action->id_, JsonNeed::Optional) &&
                    ar.ReadMember(aj, "type", type, JsonNeed::Optional) &&
                    ar.ReadMember(aj, "expectedControlType", action->expected_control_type_, JsonNeed::Optional) &&
                    ar.ReadMember(aj, "processors", processors, JsonNeed::Optional) &&
                    ar.ReadMember(aj, "interactions", interactions, JsonNeed::Optional) &&
                    ar.ReadMember(aj, "initialStateCheck", action->initial_state_check_, JsonNeed::Optional);
          std::string problem;
          if (ok) {
            if (type == "Value") {
              action->type_ = ActionType::Value;
            } else if (type == "Button") {
              action->type_ = ActionType::Button;
            } else {
              ok = ar.Fail(fmt::format("unknown action type \"{}\" (\"Value\" or \"Button\")", type));
            }
          }
          // FindAction also looks at ids, so a name equal to an earlier action's id is refused
          // too. The first action stays, and bindings with that name go to it.
          if (ok && map->FindAction(action->name_)) ok = ar.Fail(fmt::format("a second action \"{}\"", action->name_));
          if (ok && !detail::ParseProcessors(processors, action->state_->processors, problem)) ok = ar.Fail(problem);
          if (ok && !detail::ParseInteractions(interactions, action->state_->tap, problem)) ok = ar.Fail(problem);
          if (!ok) {
            Log::Error("input: {} (map \"{}\": action left out)", ar.Error(), map->name_);
            continue;
          }
          map->actions_.push_back(std::move(action));
        }
      }
    }

    // Bindings.
    if (const nlohmann::json* bindings = JsonReader::Find(mj, "bindings")) {
      JsonReader::Step s3(r, "bindings");
      if (!r.ExpectArray(*bindings, 0, 16384, "bindings")) {
        Log::Error("input: {}", r.Error());
      } else {
        for (std::size_t b = 0; b < bindings->size(); ++b) {
          JsonReader br(source_name);
          JsonReader::Step t1(br, r.Place());
          JsonReader::Step t2(br, b);
          const nlohmann::json& bj = (*bindings)[b];
          InputBinding flat;
          std::string composite;
          auto state = std::make_unique<BindingState>();
          std::string problem;
          bool ok = br.ExpectObject(bj,
                                    {"action", "path", "composite", "name", "id", "parts", "groups", "processors",
                                     "interactions"},
                                    "a binding") &&
                    br.ReadMember(bj, "action", flat.action, JsonNeed::Required) &&
                    br.ReadMember(bj, "composite", composite, JsonNeed::Optional) &&
                    br.ReadMember(bj, "name", flat.name, JsonNeed::Optional) &&
                    br.ReadMember(bj, "id", flat.id, JsonNeed::Optional) &&
                    br.ReadMember(bj, "processors", flat.processors, JsonNeed::Optional) &&
                    br.ReadMember(bj, "interactions", flat.interactions, JsonNeed::Optional) &&
                    ReadGroups(br, bj, flat.groups);
          // The label used in error messages: the path if there is one, else the name, else the
          // composite. It is worked out before ok is tested so that a malformed entry can still be
          // named, hence the check that the path is a string.
          std::string label = flat.name;
          if (const nlohmann::json* p = JsonReader::Find(bj, "path"); p && p->is_string()) label = p->get<std::string>();
          if (label.empty()) label = composite;
          if (!ok) {
            BindingError(br, l, flat.action, label, br.Error());
            continue;
          }
          // The lookup accepts the action's id as well as its name, while flat.action keeps the
          // text as written in the file.
          InputAction* action = map->FindAction(flat.action);
          if (!action) {
            BindingError(br, l, flat.action, label, fmt::format("no action \"{}\" in this map", flat.action));
            continue;
          }
          // A 2DVector composite sets this to true further down, whatever control type the action
          // expects.
          state->vector_result = action->expected_control_type_ == "Vector2";
          if (!detail::ParseProcessors(flat.processors, state->processors, problem) ||
              !detail::ParseInteractions(flat.interactions, state->tap, problem)) {
            BindingError(br, l, flat.action, label, problem);
            continue;
          }
          std::vector<InputBinding> flats;
          if (composite.empty()) {
            Part part;
            InputBinding one = flat;
            // ReadPart reads the same JSON object again, so the binding's processors land in the
            // part as well as in state. Were both lists kept, "Scale(factor=2)" would turn 0.5
            // into 2 instead of 1.
            if (!ReadPart(br, bj, part, one, problem)) {
              BindingError(br, l, flat.action, label, problem);
              continue;
            }
            one.processors = flat.processors;
            part.processors.clear();  // the binding's processors apply once, to its result
            state->parts.push_back(std::move(part));
            flats.push_back(std::move(one));
          } else {
            const PartName* names = nullptr;
            std::size_t count = 0;
            if (composite == "2DVector") {
              state->composite = BindingState::TwoD;
              state->vector_result = true;
              names = kTwoDParts;
              count = std::size(kTwoDParts);
            } else if (composite == "OneModifier") {
              state->composite = BindingState::OneModifier;
              names = kModifierParts;
              count = std::size(kModifierParts);
            } else {
              BindingError(br, l, flat.action, label, fmt::format("unknown composite \"{}\"", composite));
              continue;
            }
            // The composite gets an entry of its own, ahead of its parts, with the composite's
            // name in place of a path.
            InputBinding head = flat;
            head.path = composite;
            head.isComposite = true;
            flats.push_back(head);
            const nlohmann::json* parts = JsonReader::Find(bj, "parts");
            JsonReader::Step t3(br, "parts");
            // One part is enough: a 2DVector with only "left" loads, and a role may be given more
            // than once, for example to put both W and the up arrow on "up".
            if (!parts || !br.ExpectArray(*parts, 1, 64, "composite parts")) {
              BindingError(br, l, flat.action, label, parts ? br.Error() : "no parts");
              continue;
            }
            for (std::size_t p = 0; ok && p < parts->size(); ++p) {
              JsonReader::Step t4(br, p);
              const nlohmann::json& pj = (*parts)[p];
              InputBinding pf;
              pf.action = flat.action;
              pf.isPartOfComposite = true;
              Part part;
              if (!br.ExpectObject(pj, {"part", "path", "groups", "processors", "id"}, "a composite part") ||
                  !br.ReadMember(pj, "part", pf.name, JsonNeed::Required)) {
                BindingError(br, l, flat.action, label, br.Error());
                ok = false;
                break;
              }
              // Plain serves as "not found": no row of the tables uses it, so if it is still set
              // after the search, the name is unknown.
              part.role = Part::Plain;
              for (std::size_t n = 0; n < count; ++n)
                if (names[n].name == pf.name) part.role = names[n].role;
              if (part.role == Part::Plain) {
                BindingError(br, l, flat.action, label,
                             fmt::format("unknown part \"{}\" of composite \"{}\"", pf.name, composite));
                ok = false;
                break;
              }
              if (!ReadPart(br, pj, part, pf, problem)) {
                BindingError(br, l, flat.action, label, problem);
                ok = false;
                break;
              }
              // Only the evaluated part inherits the groups. Its entry in bindings() keeps what
              // the file gave it, so a FindBinding by group can match the composite's entry and
              // not the part's.
              if (part.groups.empty()) part.groups = flat.groups;  // a part without groups takes its composite's
              state->parts.push_back(std::move(part));
              flats.push_back(std::move(pf));
            }
            // The breaks above leave only the loop over parts; this drops the whole composite, so
            // it never works with some of its parts missing.
            if (!ok) continue;
          }
          // Turns the pointer into a position in actions_. The search always succeeds, because the
          // action came from this same map.
          state->action = static_cast<int>(std::find_if(map->actions_.begin(), map->actions_.end(),
                                                        [&](const auto& a) { return a.get() == action; }) -
                                           map->actions_.begin());
          // Takes the size before the push below, so it is the index this state is about to get.
          // Nothing was added to the map or action before this point, which is why each continue
          // above leaves them unchanged.
          action->state_->bindings.push_back(static_cast<int>(map->binding_states_.size()));
          // The tap is kept per action, so a binding's Tap replaces the action's own, and with
          // several such bindings the last one in the file holds.
          if (state->tap.on) action->state_->tap = state->tap;
          map->binding_states_.push_back(std::move(state));
          // The two index lists differ: a WASD composite with four parts adds one entry to
          // binding_states_ but five to bindings_. After a single plain binding it is state 1 and
          // bindings 1 to 5.
          for (InputBinding& f : flats) {
            action->binding_indices_.push_back(static_cast<int>(map->bindings_.size()));
            map->bindings_.push_back(std::move(f));
          }
        }
      }
    }
    // Tested once the map has been read, so errors inside a repeated map are logged as well. As
    // with actions, a name equal to an earlier map's id counts as a repeat.
    if (asset->FindMap(map->name_)) {
      Log::Error("input: {}: maps[{}]: a second map \"{}\" (left out)", source_name, m, map->name_);
      continue;
    }
    asset->maps_.push_back(std::move(map));
  }
  return asset;
}

std::unique_ptr<InputActionAsset> InputActionAsset::LoadResource(Resources& resources, std::string_view path) {
  std::string problem = Resources::CheckPath(path);
  if (!problem.empty()) {
    Log::Error("input: bad actions asset path \"{}\": {}", path, problem);
    return nullptr;
  }
  std::string file = resources.FileOf(path), text, error;
  if (!ReadTextFile(file, text, error)) {
    Log::Error("input: actions asset \"{}\" ({}): {}", path, file, error);
    return nullptr;
  }
  return Parse(text, std::string(path));
}

// --- InputActionAsset ---------------------------------------------------------------

InputActionAsset::~InputActionAsset() {
  *alive_ = false;
  for (auto& m : maps_) {
    // Detaches each map while the system still has it listed. The maps themselves are destroyed
    // after this body, and with system_ null their destructors do not call RemoveMap again.
    if (m->system_) m->system_->RemoveMap(m.get());
    m->system_ = nullptr;
    m->enabled_ = false;
  }
}

InputActionMap* InputActionAsset::FindMap(std::string_view name_or_id) const {
  for (const auto& m : maps_)
    if (m->name_ == name_or_id || (!m->id_.empty() && m->id_ == name_or_id)) return m.get();
  return nullptr;
}

InputAction* InputActionAsset::FindAction(std::string_view name_or_id) const {
  // Splits at the first slash: "A/B/C" looks for action "B/C" in map "A". When that map or action
  // does not exist the result is nullptr, with no search through the other maps.
  if (auto slash = name_or_id.find('/'); slash != std::string_view::npos) {
    InputActionMap* m = FindMap(name_or_id.substr(0, slash));
    return m ? m->FindAction(name_or_id.substr(slash + 1)) : nullptr;
  }
  for (const auto& m : maps_)
    if (InputAction* a = m->FindAction(name_or_id)) return a;
  return nullptr;
}

int InputActionAsset::FindBinding(const InputBinding& mask, InputAction** action) const {
  for (const auto& m : maps_) {
    for (const auto& a : m->actions_) {
      // The search goes action by action, not along bindings(). If the file lists bindings for
      // Move, Jump, Move and Move is declared first, both of Move's are tried before Jump's.
      for (std::size_t i = 0; i < a->binding_indices_.size(); ++i) {
        if (!mask.Matches(m->bindings_[static_cast<std::size_t>(a->binding_indices_[i])])) continue;
        if (action) *action = a.get();
        return static_cast<int>(i);
      }
    }
  }
  if (action) *action = nullptr;
  return -1;
}

int InputActionAsset::FindControlSchemeIndex(std::string_view name) const {
  // Parse does not reject repeated scheme names; the first one is used.
  for (std::size_t i = 0; i < schemes_.size(); ++i)
    if (schemes_[i].name == name) return static_cast<int>(i);
  return -1;
}

void InputActionAsset::Enable() {
  for (auto& m : maps_) m->Enable();
}
void InputActionAsset::Disable() {
  std::shared_ptr<bool> alive = alive_;
  for (std::size_t i = 0; i < maps_.size() && *alive; ++i) maps_[i]->Disable();
}
bool InputActionAsset::enabled() const {
  return std::any_of(maps_.begin(), maps_.end(), [](const auto& m) { return m->enabled(); });
}

void InputActionAsset::SetBindingMask(std::optional<InputBinding> mask) {
  binding_mask_ = std::move(mask);
  // Disabled maps are passed over by Rebind; they pick up the new mask when Enable resolves them.
  Rebind();
}

void InputActionAsset::SetDevices(std::optional<std::vector<int>> device_ids) {
  devices_ = std::move(device_ids);
  Rebind();
}

bool InputActionAsset::UseControlScheme(std::string_view name) {
  // Leaving the scheme also clears a mask set through SetBindingMask, but keeps the device list
  // from SetDevices.
  if (name.empty()) {
    scheme_.clear();
    scheme_kinds_.clear();
    binding_mask_.reset();
    Rebind();
    return true;
  }
  int i = FindControlSchemeIndex(name);
  // Returns before anything is changed, so an unknown name leaves the current scheme, mask and
  // kinds in force.
  if (i < 0) {
    Log::Error("input: \"{}\" has no control scheme \"{}\"", name_, name);
    return false;
  }
  const InputControlScheme& s = schemes_[static_cast<std::size_t>(i)];
  scheme_ = s.name;
  scheme_kinds_.clear();
  // Only the device's kind matters here; its optional flag is not consulted. A scheme that lists
  // no devices leaves scheme_kinds_ empty, which Reads takes as every kind.
  for (const auto& d : s.devices) {
    DeviceKind kind;
    if (detail::ParseDevicePath(d.path, kind)) scheme_kinds_.push_back(kind);
  }
  // A scheme without a bindingGroup gives a mask with no groups, which filters out no binding.
  binding_mask_ = InputBinding::MaskByGroup(s.bindingGroup);
  Rebind();
  return true;
}

bool InputActionAsset::Reads(const InputDevice& device) const {
  // A device list overrides the scheme's kinds: with devices {3}, device 3 is read even if the
  // scheme lists only gamepads and it is a keyboard. An empty list is not the same as an unset
  // one: it admits no device.
  if (devices_) return std::find(devices_->begin(), devices_->end(), device.Id()) != devices_->end();
  if (scheme_kinds_.empty()) return true;
  return std::find(scheme_kinds_.begin(), scheme_kinds_.end(), device.Kind()) != scheme_kinds_.end();
}

// Resolve marks each enabled map stale, so the change reaches the actions in the next evaluation
// and no callback runs from here.
void InputActionAsset::Rebind() {
  for (auto& m : maps_)
    if (m->enabled_) m->Resolve();
}

}  // namespace eng
