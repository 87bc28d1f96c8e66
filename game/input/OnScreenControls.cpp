/*
 * Feeds touches into the input system as a virtual gamepad. A stick or button turns pointer events
 * into a value, gets the device id from the OnScreenControls above it, and queues the value on its
 * control path. Both remember whether they are held, so switching them off while held releases the
 * control.
 */
#include "game/input/OnScreenControls.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/ui/canvas.h"

namespace {
// The gamepad of the controls this component sits under; -1 (logged once by the caller) when none.
int PadOf(const eng::Component& c) {
  OnScreenControls* root = c.GetComponentInParent<OnScreenControls>();
  return root ? root->GamepadId() : -1;
}
}  // namespace

int OnScreenControls::GamepadId() {
  if (pad_ < 0) pad_ = eng::InputSystem::Of(GetEngine()).QueueAddGamepad("On-screen gamepad");
  return pad_;
}

void OnScreenControls::OnDestroy() {
  if (pad_ < 0) return;
  if (eng::InputSystem* input = eng::InputSystem::Find(GetEngine())) input->QueueRemoveDevice(pad_);
  pad_ = -1;
}

// --- OnScreenStick -------------------------------------------------------------------

void OnScreenStick::DescribeFields(eng::Fields<OnScreenStick>& f) {
  f.Add("controlPath", &OnScreenStick::controlPath).Add("movementRange", &OnScreenStick::movementRange);
}

void OnScreenStick::OnFirstFrame() {
  // Taken once: if the knob's rectangle moves later, offsets are still measured from this point.
  if (const eng::RectTransform* rt = GetComponent<eng::RectTransform>()) origin_ = rt->Rect().Center();
}

void OnScreenStick::Feed(eng::Vec2 pointer) {
  eng::Vec2 offset = pointer - origin_;
  // A range of 0 or less counts as 1, which keeps the division below defined.
  float range = movementRange > 0 ? movementRange : 1;
  eng::Vec2 value = offset * (1.0f / range);
  float length = value.Length();
  // With range 100, an offset of (300, 400) gives (3, 4) of length 5, which is scaled back to
  // (0.6, 0.8).
  if (length > 1) value = value * (1.0f / length);
  held_ = true;
  Send(value);
}

void OnScreenStick::Release() {
  // End of drag, pointer up and disable can all follow one touch; only the first of them sends the
  // zero.
  if (!held_) return;
  held_ = false;
  Send({0, 0});
}

void OnScreenStick::Send(eng::Vec2 value) {
  int pad = PadOf(*this);
  if (pad < 0) {
    eng::Log::Error("OnScreenStick on \"{}\" is not under OnScreenControls", Owner()->Path());
    return;
  }
  eng::InputSystem::Of(GetEngine()).QueueControl(controlPath, value, pad);
}

// --- OnScreenButton -------------------------------------------------------------------

void OnScreenButton::DescribeFields(eng::Fields<OnScreenButton>& f) {
  f.Add("controlPath", &OnScreenButton::controlPath);
}

void OnScreenButton::OnDisable() {
  if (held_) Send(0);
}

void OnScreenButton::Send(float value) {
  held_ = value > 0;
  int pad = PadOf(*this);
  if (pad < 0) {
    eng::Log::Error("OnScreenButton on \"{}\" is not under OnScreenControls", Owner()->Path());
    return;
  }
  eng::InputSystem::Of(GetEngine()).QueueControl(controlPath, value, pad);
}
