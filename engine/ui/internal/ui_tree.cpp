/*
 * Walks a canvas's objects and appends a visit for a graphic, carrying the rectangle, clip, alpha
 * and input flags inherited from the objects above. Build flattens the hierarchy into nodes_, with
 * each node's components as a run in parts_; TryCollect loops over both and gives up at the first
 * difference from the live objects. Collect joins the two: try, rebuild on failure, try once more.
 * Inherited state lives on stack_, which works only because a parent comes before its children in
 * nodes_.
 */
#include "engine/ui/internal/ui_tree.h"

#include <typeinfo>
#include <utility>

#include "engine/ui/widgets.h"

namespace eng::detail {

UiRect RectIn(const RectTransform& rt, const UiRect& parent);  // canvas.cpp

// Types are matched by type_info address, so one already seen costs a scan and no dynamic_cast.
// None is remembered too, which spares unrelated components the chain of casts on later builds.
UiKind KindOf(const Component* c) {
  // The UI types derive from Component alone, so after this the walk's casts
  // are plain static ones.
  static std::vector<std::pair<const std::type_info*, UiKind>> known;  // main thread only
  const std::type_info* type = &typeid(*c);
  for (const auto& [t, k] : known)
    if (t == type) return k;
  UiKind k = UiKind::None;
  // Order matters: images and labels are Graphics too, so testing Graphic before them would report
  // both as OtherGraphic.
  if (dynamic_cast<const RectTransform*>(c)) {
    k = UiKind::Rect;
  } else if (dynamic_cast<const UiImage*>(c)) {
    k = UiKind::Image;
  } else if (dynamic_cast<const Label*>(c)) {
    k = UiKind::Label;
  } else if (dynamic_cast<const Graphic*>(c)) {
    k = UiKind::OtherGraphic;
  } else if (dynamic_cast<const CanvasGroup*>(c)) {
    k = UiKind::Group;
  } else if (dynamic_cast<const Mask*>(c)) {
    k = UiKind::Mask;
  }
  known.emplace_back(type, k);
  return k;
}

UiTree::UiTree(Canvas& canvas) : canvas_(&canvas) {}

void UiTree::Build() {
  ++builds_;
  nodes_.clear();
  parts_.clear();
  Canvas* canvas = static_cast<Canvas*>(canvas_.Get());
  if (!canvas) return;
  // Depth first without recursion: a stack of (object, parent, sibling index).
  struct Pending {
    Object* object;
    Object* parent;
    std::uint32_t sibling;
    std::uint32_t depth;
  };
  std::vector<Pending> pending{{canvas->Owner(), nullptr, 0, 0}};
  std::vector<std::uint32_t> open;  // node index per depth, to close subtrees
  while (!pending.empty()) {
    const Pending p = pending.back();
    pending.pop_back();
    // Nodes at this depth or deeper have no more descendants to come. For A(B(C), D), popping D at
    // depth 1 finds A, B, C open and sets the end of C and B to 3, D's own index; A stays open.
    while (open.size() > p.depth) {
      nodes_[open.back()].end = static_cast<std::uint32_t>(nodes_.size());
      open.pop_back();
    }
    Node n;
    n.object = p.object;
    n.parent = p.parent;
    n.sibling = p.sibling;
    n.children = static_cast<std::uint32_t>(p.object->Children().size());
    n.components = static_cast<std::uint32_t>(p.object->Components().size());
    n.first_part = static_cast<std::uint32_t>(parts_.size());
    // Components of kind None get a part as well, so the walk notices when one is destroyed and
    // another takes its place with the count unchanged.
    for (const auto& c : p.object->Components()) parts_.push_back({Ref<Component>(c.get()), KindOf(c.get())});
    n.part_count = static_cast<std::uint32_t>(parts_.size()) - n.first_part;
    open.push_back(static_cast<std::uint32_t>(nodes_.size()));
    nodes_.push_back(std::move(n));
    const auto& kids = p.object->Children();
    // Pushed last to first, so the first sibling is popped, and therefore drawn, first.
    for (std::size_t i = kids.size(); i-- > 0;)
      pending.push_back({kids[i], p.object, static_cast<std::uint32_t>(i), p.depth + 1});
  }
  for (std::uint32_t i : open) nodes_[i].end = static_cast<std::uint32_t>(nodes_.size());
}

bool UiTree::TryCollect(Vec2 screen_px, std::vector<UiVisit>& out) {
  Canvas* canvas = static_cast<Canvas*>(canvas_.Get());
  if (!canvas || nodes_.empty() || nodes_[0].object.Get() != canvas->Owner()) return false;
  const std::size_t out_size = out.size();
  stack_.clear();
  const Vec2 size = canvas->SizeOn(screen_px);
  // The state of the node being visited; its parent's on top of stack_
  // (only nodes with children are pushed: nothing else reads theirs).
  State st{static_cast<std::uint32_t>(nodes_.size()), UiRect{0, 0, size.x, size.y}, false, {}, 1, true, true};
  // This base entry ends at the node count, so it is never popped and the root finds a parent
  // state like any other node.
  stack_.push_back(st);
  std::uint32_t i = 0;
  const auto count = static_cast<std::uint32_t>(nodes_.size());
  const Node* const nodes = nodes_.data();
  const Part* const parts = parts_.data();
  while (i < count) {
    const Node& n = nodes[i];
    // Stale when the object is gone, moved, or has other children or
    // components than at the build (its components are checked for life as
    // they are read).
    Object* obj = n.object.Get();
    // The raw parent pointer is read only after the parent's own node passed its check earlier in
    // this pass; the sibling bound is tested before it is used as an index.
    if (!obj || obj->Children().size() != n.children || obj->Components().size() != n.components ||
        (n.parent && (n.sibling >= n.parent->Children().size() || n.parent->Children()[n.sibling] != obj))) {
      // Drops what this pass appended, so the retry in Collect adds no visit twice.
      out.resize(out_size);
      return false;
    }
    if (!obj->ActiveInHierarchy()) {
      i = n.end;
      continue;
    }
    while (stack_.back().end <= i) stack_.pop_back();
    // A reference into stack_: it must not be read after the push_back below, which may move the
    // entries.
    const State& parent = stack_.back();
    st.rect = parent.rect;
    st.has_clip = parent.has_clip;
    st.clip = parent.clip;
    st.alpha = parent.alpha;
    st.raycastable = parent.raycastable;
    st.interactable = parent.interactable;
    // Gathered first and emitted after the loop, because a rectangle or group later in the
    // component order still applies to them.
    Graphic* graphics[4];
    UiKind kinds[4];
    int n_graphics = 0;
    const Mask* mask = nullptr;
    for (const Part* part = parts + n.first_part, *end = part + n.part_count; part != end; ++part) {
      Component* comp = part->component.Get();
      if (!comp) {  // destroyed since the build: the list is stale
        out.resize(out_size);
        return false;
      }
      // A disabled component doesn't make the list stale, it just has no effect: without an
      // enabled RectTransform the object keeps its parent's rectangle.
      if (part->kind == UiKind::None || comp->IsDestroyed() || !comp->Enabled()) continue;
      switch (part->kind) {
        case UiKind::Rect: st.rect = RectIn(*static_cast<RectTransform*>(comp), st.rect); break;
        case UiKind::Image:
        case UiKind::Label:
        case UiKind::OtherGraphic:
          if (n_graphics < 4) {
            kinds[n_graphics] = part->kind;
            graphics[n_graphics++] = static_cast<Graphic*>(comp);
          }
          break;
        case UiKind::Group: {
          const auto* grp = static_cast<CanvasGroup*>(comp);
          // Groups multiply down the tree: 0.5 inside 0.5 gives 0.25. The flags can only be turned
          // off, so an inner group can't undo an outer one.
          st.alpha *= Clamp01(grp->alpha);
          st.raycastable = st.raycastable && grp->blocks_raycasts;
          st.interactable = st.interactable && grp->interactable;
          break;
        }
        case UiKind::Mask: mask = static_cast<Mask*>(comp); break;
        case UiKind::None: break;
      }
    }
    if (n_graphics > 0) {
      // A mask's own graphic is clipped by the masks above it, not by itself.
      const bool clipped = mask ? parent.has_clip : st.has_clip;
      const UiRect clip = mask ? parent.clip : st.clip;
      // The visit is still emitted with this flag; DrawList skips it, while ForEachGraphic passes
      // it on.
      const bool masked_out = mask && !mask->show_graphic;
      for (int g = 0; g < n_graphics; ++g) {
        UiVisit& v = out.emplace_back();
        v.graphic = graphics[g];
        v.kind = kinds[g];
        v.rect = st.rect;
        v.clipped = clipped;
        v.clip = clip;
        v.group_alpha = st.alpha;
        v.raycastable = st.raycastable;
        v.interactable = st.interactable;
        v.masked_out = masked_out;
      }
    }
    if (n.end > i + 1) {  // its children read its state
      // Applied after the object's own visits are out, so only descendants get the narrower clip.
      // Nested masks intersect: x 0 to 100 with x 50 to 150 leaves 50 to 100.
      if (mask) {
        st.clip = st.has_clip ? st.clip.Intersect(st.rect) : st.rect;
        st.has_clip = true;
      }
      st.end = n.end;
      stack_.push_back(st);
    }
    ++i;
  }
  return true;
}

void UiTree::Collect(Vec2 screen_px, std::vector<UiVisit>& out) {
  // The second pass starts again from the root. If the canvas is gone it fails too, and out stays
  // as it was.
  if (TryCollect(screen_px, out)) return;
  Build();
  TryCollect(screen_px, out);
}

}  // namespace eng::detail
