#pragma once
// A drag surface that turns finger movement into two named axis values, with
// optional inertia after the finger lifts. Sits on a UI object with a
// raycast-target graphic and takes its pointer-down, pointer-up and drag
// events. Its values and aim point stay inside it: nothing else reads them.
//
// Each frame: a net drag of 400 canvas units or more since the last pointer
// down stops the per-frame work until the next press; a finger resting for
// more than two frames zeroes both values; without a finger, inertia moves
// each value towards 0 by Friction × frame time (game time); both values
// non-zero and Player set: aimPoint = 0.3 × the values. Every 2 s of game
// time a release routine forgets any finger that is down.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/ui/events.h"

// Which axes a drag writes: bit 0 horizontal, bit 1 vertical.
enum class ControlMovementDirection : std::int32_t { Horizontal = 1, Vertical = 2, Both = 3 };

// A named axis value.
struct VirtualAxis {
  explicit VirtualAxis(std::string name) : Name(std::move(name)) {}
  std::string Name;
  float Value = 0;
};

class Touchpad : public eng::Component,
                 public eng::PointerDownHandler,
                 public eng::PointerUpHandler,
                 public eng::DragHandler {
 public:
  eng::Vec2 originPos;     // drag reference taken at pointer down
  eng::Vec2 originPosNow;  // the reference plus every drag movement since
  eng::Vec2 aimPoint;      // 0.3 × the two values, while both are non-zero
  eng::Ref<eng::Object> Player;  // only tested for presence
  std::string HorizontalAxisName = "Horizontal";
  std::string VerticalAxisName = "Vertical";
  bool PreserveInertia = true;
  float Friction = 3;
  std::unique_ptr<VirtualAxis> _horizintalAxis;  // created when switched on
  std::unique_ptr<VirtualAxis> _verticalAxis;
  std::int32_t _lastDragFrameNumber = 0;  // frame count at the last drag movement
  bool _isCurrentlyTweaking = false;      // a finger is down on the pad
  ControlMovementDirection ControlMoveAxis = ControlMovementDirection::Both;

  void OnEnable() override;  // begins a release routine; creates the axes
  void OnFrame() override;
  void OnPointerDown(eng::PointerEventData& e) override;
  void OnPointerUp(eng::PointerEventData& e) override;
  void OnDrag(eng::PointerEventData& e) override;

  static void DescribeFields(eng::Fields<Touchpad>& f);

 private:
  eng::Routine stopIt();
  void SetBoth(float value);
};
