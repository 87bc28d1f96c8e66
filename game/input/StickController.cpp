/*
 * Moves a knob with the finger inside a ring and returns it to rest when the drag ends.
 * OnFirstFrame has to run first, since it sets the rest position and radius from which OnDrag
 * works out a scaled direction; UpdateStick then places the knob from that direction.
 */
#include "game/input/StickController.h"

#include "engine/core/log.h"
#include "engine/ui/canvas.h"

namespace {
constexpr float kRadius = 100;
constexpr float kIgnoreFrom = 200;
constexpr float kZeroLength = 0.00001f;
}  // namespace

void StickController::DescribeFields(eng::Fields<StickController>& f) {
  f.Add("originPos", &StickController::originPos)
      .Add("currPos", &StickController::currPos)
      .Add("radius", &StickController::radius)
      .Add("dire", &StickController::dire)
      .Add("Player", &StickController::Player);
}

eng::Vec3 StickController::KnobPosition() const {
  const eng::RectTransform* rt = GetComponent<eng::RectTransform>();
  if (!rt) return {};
  eng::Vec2 c = rt->Rect().Center();
  return {c.x, c.y, 0};
}

void StickController::OnFirstFrame() {
  if (!GetComponent<eng::RectTransform>()) {
    eng::Log::Error("StickController on \"{}\" has no RectTransform: the knob cannot move", Owner()->Path());
  }
  originPos = KnobPosition();
  radius = kRadius;
}

void StickController::OnDrag(eng::PointerEventData& e) {
  const eng::Vec3 offset = eng::Vec3{e.position.x, e.position.y, 0} - originPos;
  const float length = offset.Length();
  if (length >= kIgnoreFrom) return;
  // A finger almost exactly at rest gives a zero direction instead of a division by nearly 0.
  const eng::Vec3 dir = length <= kZeroLength ? eng::Vec3{} : offset / length;
  // A finger 50 away gives k = 0.5; one 150 away is capped at 1.
  const float k = radius > 0 ? std::min(length / radius, 1.0f) : 1.0f;
  dire = dir * k;
  UpdateStick(dire);
}

void StickController::OnEndDrag(eng::PointerEventData&) {
  UpdateStick({});
  dire = {};
}

void StickController::UpdateStick(eng::Vec3 d) {
  eng::RectTransform* rt = GetComponent<eng::RectTransform>();
  if (!rt) return;
  const eng::Vec3 target = originPos + d * radius;
  const eng::Vec3 now = KnobPosition();
  // Shifts by the difference between the wanted and present centres, so the anchors need no
  // separate handling.
  rt->anchored_position = rt->anchored_position + eng::Vec2{target.x - now.x, target.y - now.y};
}
