// Processors, interactions and the phase machine of one action.
#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "engine/input/internal/action_state.h"

namespace eng::detail {

constexpr float kPressPoint = 0.5f;
// A press ends below this fraction of its press point, so a value hovering around the threshold
// does not flicker. With a press point of 0.5 the release level is 0.375.
constexpr float kReleaseFraction = 0.75f;

namespace {

float Mag(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// "Name(k=v,k=v)" items separated by commas outside parentheses.
struct Item {
  // The views point into the text given to SplitItems, which must outlive the items.
  std::string_view name;
  std::vector<std::pair<std::string_view, std::string_view>> params;
};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Splits at ',' or ';' outside parentheses, so "AxisDeadzone(min=0.2,max=0.9),Scale(factor=2)"
// gives two items. Empty items and empty parameters are skipped. An unclosed '(' swallows the rest
// of the text and is then reported by the check for a final ')'.
bool SplitItems(std::string_view text, std::vector<Item>& out, std::string& error) {
  out.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = i;
    int depth = 0;
    while (end < text.size() && (depth > 0 || (text[end] != ',' && text[end] != ';'))) {
      if (text[end] == '(') ++depth;
      if (text[end] == ')') --depth;
      ++end;
    }
    std::string_view raw = Trim(text.substr(i, end - i));
    i = end + 1;
    if (raw.empty()) continue;
    Item item;
    auto open = raw.find('(');
    if (open == std::string_view::npos) {
      item.name = raw;
    } else {
      if (raw.back() != ')') {
        error = fmt::format("\"{}\" has no closing parenthesis", raw);
        return false;
      }
      item.name = Trim(raw.substr(0, open));
      // The 2 drops both parentheses: "Scale(factor=2)" has 15 characters with '(' at 5, leaving
      // the 8 of "factor=2".
      std::string_view args = raw.substr(open + 1, raw.size() - open - 2);
      std::size_t j = 0;
      while (j <= args.size()) {
        auto comma = args.find(',', j);
        std::string_view kv = Trim(args.substr(j, comma == std::string_view::npos ? std::string_view::npos : comma - j));
        // Going one past the end stops the loop, whose <= test would otherwise admit j ==
        // args.size().
        j = comma == std::string_view::npos ? args.size() + 1 : comma + 1;
        if (kv.empty()) continue;
        auto eq = kv.find('=');
        if (eq == std::string_view::npos) {
          error = fmt::format("parameter \"{}\" of \"{}\" is not name=value", kv, item.name);
          return false;
        }
        item.params.emplace_back(Trim(kv.substr(0, eq)), Trim(kv.substr(eq + 1)));
      }
    }
    out.push_back(item);
  }
  return true;
}

// The whole text must be one finite number: "0.5s", "inf" and an empty value are refused. out may
// already have been written when this returns false, as with "0.5s".
bool ParseFloat(std::string_view s, float& out) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size() && std::isfinite(out);
}

// Reads the named parameters of `item` into `slots` (name, target).
bool ReadParams(const Item& item, std::initializer_list<std::pair<std::string_view, float*>> slots, std::string& error) {
  // Parameters left out keep the value already in their slot, so callers set defaults first. When
  // a name is repeated, the last one counts.
  for (auto [key, value] : item.params) {
    float* target = nullptr;
    for (auto [name, slot] : slots)
      if (name == key) target = slot;
    if (!target) {
      error = fmt::format("unknown parameter \"{}\" of \"{}\"", key, item.name);
      return false;
    }
    if (!ParseFloat(value, *target)) {
      error = fmt::format("parameter \"{}\" of \"{}\" is not a number: \"{}\"", key, item.name, value);
      return false;
    }
  }
  return true;
}

}  // namespace

// The dead zone works on each axis separately and rescales what remains, so output rises from 0 at
// a to 1 at b with the sign kept. With a = 0.2 and b = 0.9, an input of 0.55 gives 0.35 / 0.7 =
// 0.5.
Vec2 Processor::Apply(Vec2 v) const {
  if (kind == Scale) return v * a;
  auto dz = [this](float x) {
    float m = std::fabs(x);
    if (m < a) return 0.0f;
    // When b is not above a there is no range to divide by, so anything that passes the lower
    // limit counts as full deflection.
    float s = m > b ? 1.0f : (b > a ? (m - a) / (b - a) : 1.0f);
    return x < 0 ? -s : s;
  };
  return {dz(v.x), dz(v.y)};
}

bool ParseProcessors(std::string_view text, std::vector<Processor>& out, std::string& error) {
  std::vector<Item> items;
  if (!SplitItems(text, items, error)) return false;
  out.clear();
  for (const Item& item : items) {
    Processor p;
    if (item.name == "AxisDeadzone") {
      p.kind = Processor::AxisDeadzone;
      if (!ReadParams(item, {{"min", &p.a}, {"max", &p.b}}, error)) return false;
    } else if (item.name == "Scale") {
      p.kind = Processor::Scale;
      // The field a doubles as the dead zone's minimum, so the neutral factor is set here; a bare
      // "Scale" then changes nothing.
      p.a = 1;
      if (!ReadParams(item, {{"factor", &p.a}}, error)) return false;
    } else {
      error = fmt::format("unknown processor \"{}\"", item.name);
      return false;
    }
    out.push_back(p);
  }
  return true;
}

// Text without items leaves out untouched, and parameters not given keep the values the caller put
// there.
bool ParseInteractions(std::string_view text, Tap& out, std::string& error) {
  std::vector<Item> items;
  if (!SplitItems(text, items, error)) return false;
  for (const Item& item : items) {
    if (item.name != "Tap") {
      error = fmt::format("unknown interaction \"{}\"", item.name);
      return false;
    }
    out.on = true;
    if (!ReadParams(item, {{"duration", &out.duration_s}, {"pressPoint", &out.press_point}}, error)) return false;
  }
  return true;
}

// The source with the largest raw magnitude wins, and the first one wins a tie. Processors run
// once, on the winner, so they do not affect the choice.
Vec2 Part::Read(bool as_vector) const {
  Vec2 best;
  float best_mag = -1;
  for (const Source& s : sources) {
    Vec2 v = ReadControl(s.device->Values(), s.ref);
    // A scalar reader gets a stick's deflection as its length in x: (0.6, 0.8) becomes (1, 0).
    if (!as_vector && ShapeOf(s.ref) == ControlShape::Vector2) v = {Mag(v), 0};
    float m = Mag(v);
    if (m > best_mag) {
      best = v;
      best_mag = m;
    }
  }
  for (const Processor& p : processors) best = p.Apply(best);
  return best;
}

bool BindingState::Active() const {
  for (const Part& p : parts)
    if (p.active) return true;
  return false;
}

// Combines the active parts into one value, then applies the binding's own processors on top of
// those each part has already applied. A binding without a composite must have at least one part.
Vec2 BindingState::Read() const {
  Vec2 v;
  switch (composite) {
    case None:
      v = parts.front().active ? parts.front().Read(vector_result) : Vec2{};
      break;
    case TwoD: {
      float up = 0, down = 0, left = 0, right = 0;
      for (const Part& p : parts) {
        if (!p.active) continue;
        // Each direction takes its strongest active part, and opposite directions subtract, so
        // left and right held equally cancel out.
        float m = std::fabs(p.Read(false).x);
        float* slot = p.role == Part::Up ? &up : p.role == Part::Down ? &down : p.role == Part::Left ? &left : &right;
        if (m > *slot) *slot = m;
      }
      v = {right - left, up - down};
      float m = Mag(v);
      // Partial deflection is lost as well: up at 0.3 alone gives (0, 1). The threshold avoids
      // dividing by zero when nothing is pressed.
      if (m > 1e-6f) v = v * (1.0f / m);  // a normalised direction: a diagonal is (0.707, 0.707)
      break;
    }
    case OneModifier: {
      float modifier = 0;
      Vec2 binding;
      float binding_mag = -1;
      for (const Part& p : parts) {
        if (!p.active) continue;
        Vec2 r = p.Read(vector_result && p.role == Part::Binding);
        if (p.role == Part::Modifier) {
          modifier = std::max(modifier, Mag(r));
        } else if (Mag(r) > binding_mag) {
          binding = r;
          binding_mag = Mag(r);
        }
      }
      // The modifier acts as a gate and does not scale the result: at 0.5 or more the strongest
      // binding part passes unchanged, below that the result is zero.
      v = modifier >= kPressPoint ? binding : Vec2{};
      break;
    }
  }
  for (const Processor& p : processors) v = p.Apply(v);
  return v;
}

// Phase and value are stored before the event fires, so handlers see the new state. A handler may
// destroy or disable the action; false tells the caller to stop without touching any member.
bool ActionState::Deliver(InputAction& action, ActionPhase p, Vec2 v, double now_s,
                          const std::shared_ptr<bool>& alive) {
  phase = p;
  value = p == ActionPhase::Canceled ? Vec2{} : v;
  ActionContext ctx;
  ctx.action_ = &action;
  ctx.phase_ = p;
  ctx.value_ = value;
  ctx.time_s_ = now_s;
  Event<const ActionContext&>& event = p == ActionPhase::Started     ? action.started
                                       : p == ActionPhase::Performed ? action.performed
                                                                     : action.canceled;
  event.Invoke(ctx);
  // *alive has to be tested first, because phase is a member and may be gone along with the
  // action.
  if (!*alive || phase == ActionPhase::Disabled) return false;
  // Canceled lasts only for the duration of the event. The second test keeps a phase that a
  // handler has set meanwhile.
  if (p == ActionPhase::Canceled && phase == ActionPhase::Canceled) phase = ActionPhase::Waiting;
  return true;
}

// Advances the phase machine by one reading, with separate rules for taps, Value actions and
// buttons. After a Deliver that may have ended the action, members are written only if it returned
// true; flags that do not depend on the result are set beforehand.
void ActionState::Step(InputAction& action, Vec2 v, double now_s, const std::shared_ptr<bool>& alive) {
  const float mag = Mag(v);
  const bool in_progress = phase == ActionPhase::Started || phase == ActionPhase::Performed;
  // After a tap that was held too long, input is ignored until it returns to exactly zero;
  // otherwise the same hold would start a new tap.
  if (wait_for_release) {
    if (mag > 0) return;
    wait_for_release = false;
  }
  if (tap.on) {
    if (phase == ActionPhase::Waiting) {
      if (mag >= tap.press_point) {
        tap_start_s = now_s;
        Deliver(action, ActionPhase::Started, v, now_s, alive);
      }
    } else if (phase == ActionPhase::Started) {
      // The time limit is checked before the release, so letting go too late cancels the tap
      // instead of performing it. A hold of exactly duration_s still counts.
      if (now_s - tap_start_s > tap.duration_s) {
        if (Deliver(action, ActionPhase::Canceled, v, now_s, alive)) wait_for_release = mag > 0;
      } else if (mag < tap.press_point * kReleaseFraction) {
        // Handlers receive the value at release, which is below the release level and often zero.
        // The phase goes straight back to Waiting, with no canceled event.
        if (Deliver(action, ActionPhase::Performed, v, now_s, alive)) phase = ActionPhase::Waiting;
      }
    }
    return;
  }
  if (action.type() == ActionType::Value) {
    if (mag == 0) {
      if (in_progress) Deliver(action, ActionPhase::Canceled, v, now_s, alive);
      return;
    }
    // The first non-zero reading fires both started and performed; after that, performed fires
    // only when the value differs from the last one delivered.
    if (phase == ActionPhase::Waiting) {
      if (!Deliver(action, ActionPhase::Started, v, now_s, alive)) return;
      Deliver(action, ActionPhase::Performed, v, now_s, alive);
    } else if (!(v == value)) {
      Deliver(action, ActionPhase::Performed, v, now_s, alive);
    }
    return;
  }
  // Button
  if (!in_progress) {
    if (mag == 0) return;
    // Buttons start on any non-zero value but perform only from 0.5 up. Readings of 0.3, 0.6, 0.4,
    // 0.3 give started, performed, nothing, canceled.
    performed_this_press = false;
    if (!Deliver(action, ActionPhase::Started, v, now_s, alive)) return;
    if (mag >= kPressPoint) {
      performed_this_press = true;
      Deliver(action, ActionPhase::Performed, v, now_s, alive);
    }
    return;
  }
  // A press that has not performed yet is canceled only at zero; one that has is canceled below
  // 0.375.
  if (mag == 0 || (performed_this_press && mag < kPressPoint * kReleaseFraction)) {
    performed_this_press = false;
    Deliver(action, ActionPhase::Canceled, v, now_s, alive);
    return;
  }
  // Keeps the stored value current while the button is held, even when no event fires.
  value = v;
  // The flag allows one performed per press: dipping to 0.4 and returning to 0.6 does not fire it
  // again.
  if (!performed_this_press && mag >= kPressPoint) {
    performed_this_press = true;
    Deliver(action, ActionPhase::Performed, v, now_s, alive);
  }
}

}  // namespace eng::detail

// Uses the threshold at which a button performs, so a light press reads false in its started
// event. Canceled events carry a zero value and read false too.
bool eng::ActionContext::ReadValueAsButton() const {
  return std::sqrt(value_.x * value_.x + value_.y * value_.y) >= detail::kPressPoint;
}
