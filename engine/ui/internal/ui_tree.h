#pragma once
// A canvas's hierarchy kept as a flat list in draw order (depth first,
// children in sibling order), with each object's UI components sorted out
// once, so a frame's walk is a loop over an array: no recursion, no type
// tests, and an inactive subtree is stepped over in one jump.
//
// The list is checked against the live hierarchy as it is walked: every
// object and component is held by Ref (a destroyed one reads empty), and a
// node remembers its parent's child at its place and its own child and
// component counts. Any difference (an object made, destroyed, moved or
// reordered; a component added or destroyed) rebuilds the list before the
// walk goes on, so the walk always sees what a recursive one would. Only the
// visited nodes are checked: an inactive subtree is checked when it is
// visited again. UiSystem owns one per canvas drawn; main thread only.
#include <cstdint>
#include <vector>

#include "engine/core/object.h"
#include "engine/ui/canvas.h"

namespace eng {
class Graphic;
}

namespace eng::detail {

// What a component is to the UI walk.
enum class UiKind : std::uint8_t { None, Rect, Image, Label, OtherGraphic, Group, Mask };
// By its dynamic type, worked out once per type.
UiKind KindOf(const Component* c);

// One graphic as the walk meets it, in draw order.
struct UiVisit {
  Graphic* graphic = nullptr;
  UiKind kind = UiKind::None;
  UiRect rect;
  bool clipped = false;
  UiRect clip;  // when clipped
  float group_alpha = 1;
  bool raycastable = true;
  bool interactable = true;
  bool masked_out = false;  // its object's Mask hides its own graphic
};

class UiTree {
 public:
  explicit UiTree(Canvas& canvas);

  // Whether this tree is the one of `canvas` (alive and the same).
  bool Of(const Canvas* canvas) const { return canvas_.Get() == canvas; }

  // Appends the canvas's enabled graphics on active objects, in draw order,
  // to `out`, rebuilding the list first when the hierarchy changed. The
  // screen is screen_px pixels.
  void Collect(Vec2 screen_px, std::vector<UiVisit>& out);

  // How many times the list was built (tests).
  std::uint64_t Builds() const { return builds_; }

 private:
  struct Node {
    Ref<Object> object;
    Object* parent = nullptr;     // at build; nullptr for the root
    std::uint32_t sibling = 0;    // its index among the parent's children at build
    std::uint32_t children = 0;   // its child count at build
    std::uint32_t components = 0; // its component count at build
    std::uint32_t end = 0;        // one past the last node of its subtree
    std::uint32_t first_part = 0, part_count = 0;
  };
  struct Part {
    Ref<Component> component;
    UiKind kind = UiKind::None;
  };

  void Build();
  // One pass over the list; false (with `out` as it was) when it is stale.
  bool TryCollect(Vec2 screen_px, std::vector<UiVisit>& out);

  Ref<Component> canvas_;
  std::vector<Node> nodes_;
  std::vector<Part> parts_;
  std::uint64_t builds_ = 0;
  struct State {
    std::uint32_t end;
    UiRect rect;
    bool has_clip;
    UiRect clip;
    float alpha;
    bool raycastable;
    bool interactable;
  };
  std::vector<State> stack_;  // scratch of the walk
};

}  // namespace eng::detail
