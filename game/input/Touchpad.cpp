/*
 * Keeps two axis values that follow finger movement and fade after it. OnEnable creates the axes
 * and starts the routine that resets them periodically. Drags write the values; lifting the finger
 * either zeroes them or leaves them for OnFrame to damp, and OnFrame also derives the aim point
 * from them.
 */
#include "game/input/Touchpad.h"

#include <algorithm>

#include "engine/core/engine.h"

namespace {
constexpr float kStopDistance = 400;
constexpr float kAimScale = 0.3f;
constexpr float kRelease_s = 2;
}  // namespace

void Touchpad::DescribeFields(eng::Fields<Touchpad>& f) {
  f.Add("originPos", &Touchpad::originPos)
      .Add("originPosNow", &Touchpad::originPosNow)
      .Add("aimPoint", &Touchpad::aimPoint)
      .Add("Player", &Touchpad::Player)
      .Add("HorizontalAxisName", &Touchpad::HorizontalAxisName)
      .Add("VerticalAxisName", &Touchpad::VerticalAxisName)
      .Add("PreserveInertia", &Touchpad::PreserveInertia)
      .Add("Friction", &Touchpad::Friction)
      .Add("_lastDragFrameNumber", &Touchpad::_lastDragFrameNumber)
      .Add("_isCurrentlyTweaking", &Touchpad::_isCurrentlyTweaking)
      .Add("ControlMoveAxis", &Touchpad::ControlMoveAxis);
}

void Touchpad::OnEnable() {
  StartRoutine(stopIt());
  // A later enable keeps the existing axes with their values, so a name changed after creation has
  // no effect on them.
  if (!_horizintalAxis) _horizintalAxis = std::make_unique<VirtualAxis>(HorizontalAxisName);
  if (!_verticalAxis) _verticalAxis = std::make_unique<VirtualAxis>(VerticalAxisName);
}

void Touchpad::SetBoth(float value) {
  if (_horizintalAxis) _horizintalAxis->Value = value;
  if (_verticalAxis) _verticalAxis->Value = value;
}

eng::Routine Touchpad::stopIt() {
  // Each round is what a fresh release routine would do; one routine looping
  // is the same as each round beginning the next and ending.
  while (true) {
    co_await eng::WaitSeconds(kRelease_s);
    _isCurrentlyTweaking = false;
    SetBoth(0);
  }
}

void Touchpad::OnPointerDown(eng::PointerEventData& e) {
  _isCurrentlyTweaking = true;
  // OnFrame uses only the difference between the two points, so they need just a common start, not
  // a screen position.
  originPos = originPosNow = e.delta;
  OnDrag(e);
}

void Touchpad::OnDrag(eng::PointerEventData& e) {
  originPosNow = originPosNow + e.delta;
  const auto axes = static_cast<std::int32_t>(ControlMoveAxis);
  // Each value is the latest event's movement, not a sum: drags of 5 and then 3 leave 3.
  if ((axes & 1) && _horizintalAxis) _horizintalAxis->Value = e.delta.x;
  if ((axes & 2) && _verticalAxis) _verticalAxis->Value = e.delta.y;
  _lastDragFrameNumber = static_cast<std::int32_t>(GetEngine().GetClock().FrameCount());
}

void Touchpad::OnPointerUp(eng::PointerEventData&) {
  _isCurrentlyTweaking = false;
  if (!PreserveInertia) SetBoth(0);
}

void Touchpad::OnFrame() {
  if (!_horizintalAxis || !_verticalAxis) return;
  // The distance is net, so 300 right and 300 back add nothing. Returning here skips the damping
  // too.
  if ((originPosNow - originPos).Length() >= kStopDistance) return;
  const auto frame = static_cast<std::int64_t>(GetEngine().GetClock().FrameCount());
  // With the last drag in frame 10, frames 11 and 12 keep the values and frame 13 zeroes them.
  if (_isCurrentlyTweaking && _lastDragFrameNumber < frame - 2) SetBoth(0);
  if (PreserveInertia && !_isCurrentlyTweaking) {
    // Friction 3 and a 0.02 s frame give 0.06, so a value of 10 becomes 9.4. The clamp stops a
    // long frame from carrying the value past 0.
    const float fraction = std::clamp(Friction * GetEngine().GetClock().FrameTime_s(), 0.0f, 1.0f);
    _horizintalAxis->Value += (0 - _horizintalAxis->Value) * fraction;
    _verticalAxis->Value += (0 - _verticalAxis->Value) * fraction;
  }
  if (_horizintalAxis->Value != 0 && _verticalAxis->Value != 0 && Player) {
    aimPoint = {_horizintalAxis->Value * kAimScale, _verticalAxis->Value * kAimScale};
  }
}
