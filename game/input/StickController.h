#pragma once
// A stick knob that follows the finger within a ring and springs back when
// the drag ends. Sits on the knob's UI object (a RectTransform) and takes its
// drag events. Positions are the knob's centre in canvas units (the screen's
// pixels at the reference resolution, y up). It keeps its direction to
// itself: nothing reads `dire`, and it drives no puppet (the on-screen
// controls' OnScreenStick feeds the actions).
#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/ui/events.h"

class StickController : public eng::Component, public eng::DragHandler {
 public:
  eng::Vec3 originPos;  // rest position of the knob, taken at start
  eng::Vec3 currPos;    // not used by the behaviour
  float radius = 0;     // ring radius, set to 100 at start
  eng::Vec3 dire;       // knob offset / radius; length 0..1
  eng::Ref<eng::Object> Player;  // set in the scene; not used by the behaviour

  void OnFirstFrame() override;  // originPos = the knob's position, radius = 100
  // Stick step: the finger within 100 of rest moves the knob exactly, up to
  // 200 keeps it on the ring in the finger's direction, 200 or more freezes it.
  void OnDrag(eng::PointerEventData& e) override;
  void OnEndDrag(eng::PointerEventData& e) override;  // back to rest, dire = 0

  // Places the knob at originPos + dire × radius.
  void UpdateStick(eng::Vec3 dire);

  static void DescribeFields(eng::Fields<StickController>& f);

 private:
  eng::Vec3 KnobPosition() const;
};
