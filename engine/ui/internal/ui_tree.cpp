#include "engine/ui/internal/ui_tree.h"

#include <typeinfo>
#include <utility>

#include "engine/ui/widgets.h"

namespace eng::detail {

UiRect RectIn(const RectTransform& rt, const UiRect& parent);  // canvas.cpp

UiKind KindOf(const Component* c) {
  // The UI types derive from Component alone, so after this the walk's casts
  // are plain static ones.
  static std::vector<std::pair<const std::type_info*, UiKind>> known;  // main thread only
  const std::type_info* type = &typeid(*c);
  for (const auto& [t, k] : known)
    if (t == type) return k;
  UiKind k = UiKind::None;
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
    for (const auto& c : p.object->Components()) parts_.push_back({Ref<Component>(c.get()), KindOf(c.get())});
    n.part_count = static_cast<std::uint32_t>(parts_.size()) - n.first_part;
    open.push_back(static_cast<std::uint32_t>(nodes_.size()));
    nodes_.push_back(std::move(n));
    const auto& kids = p.object->Children();
    for (std::size_t i = kids.size(); i-- > 0;)
      pending.push_back({kids[i], p.object, static_cast<std::uint32_t>(i), p.depth + 1});
  }
  for (std::uint32_t i : open) nodes_[i].end = static_cast<std::uint32_t>(nodes_.size());
}

bool UiTree::Matches(const Node& n) const {
  Object* o = n.object.Get();
  if (!o || o->Children().size() != n.children || o->Components().size() != n.components) return false;
  if (n.parent) {
    const auto& siblings = n.parent->Children();
    if (n.sibling >= siblings.size() || siblings[n.sibling] != o) return false;
  }
  return true;  // the parts are checked as the walk reads them
}

bool UiTree::TryCollect(Vec2 screen_px, std::vector<UiVisit>& out) {
  Canvas* canvas = static_cast<Canvas*>(canvas_.Get());
  if (!canvas || nodes_.empty() || nodes_[0].object.Get() != canvas->Owner()) return false;
  const std::size_t out_size = out.size();
  stack_.clear();
  const Vec2 size = canvas->SizeOn(screen_px);
  stack_.push_back({static_cast<std::uint32_t>(nodes_.size()), UiRect{0, 0, size.x, size.y}, false, {}, 1, true, true});
  std::uint32_t i = 0;
  const auto count = static_cast<std::uint32_t>(nodes_.size());
  while (i < count) {
    const Node& n = nodes_[i];
    if (!Matches(n)) {
      out.resize(out_size);
      return false;
    }
    Object* obj = n.object.Get();
    if (!obj->ActiveInHierarchy()) {
      i = n.end;
      continue;
    }
    while (stack_.back().end <= i) stack_.pop_back();
    State st = stack_.back();
    st.end = n.end;
    Graphic* graphics[4];
    UiKind kinds[4];
    int n_graphics = 0;
    const Mask* mask = nullptr;
    for (std::uint32_t k = 0; k < n.part_count; ++k) {
      const Part& part = parts_[n.first_part + k];
      Component* comp = part.component.Get();
      if (!comp) {  // destroyed since the build: the list is stale
        out.resize(out_size);
        return false;
      }
      if (part.kind == UiKind::None || comp->IsDestroyed() || !comp->Enabled()) continue;
      switch (part.kind) {
        case UiKind::Rect: st.rect = RectIn(*static_cast<RectTransform*>(comp), st.rect); break;
        case UiKind::Image:
        case UiKind::Label:
        case UiKind::OtherGraphic:
          if (n_graphics < 4) {
            kinds[n_graphics] = part.kind;
            graphics[n_graphics++] = static_cast<Graphic*>(comp);
          }
          break;
        case UiKind::Group: {
          const auto* grp = static_cast<CanvasGroup*>(comp);
          st.alpha *= Clamp01(grp->alpha);
          st.raycastable = st.raycastable && grp->blocks_raycasts;
          st.interactable = st.interactable && grp->interactable;
          break;
        }
        case UiKind::Mask: mask = static_cast<Mask*>(comp); break;
        case UiKind::None: break;
      }
    }
    const bool parent_clipped = st.has_clip;
    const UiRect parent_clip = st.clip;
    if (mask) {
      st.clip = st.has_clip ? st.clip.Intersect(st.rect) : st.rect;
      st.has_clip = true;
    }
    for (int g = 0; g < n_graphics; ++g) {
      UiVisit v;
      v.graphic = graphics[g];
      v.kind = kinds[g];
      v.rect = st.rect;
      // A mask's own graphic is clipped by the masks above it, not by itself.
      v.clipped = mask ? parent_clipped : st.has_clip;
      v.clip = mask ? parent_clip : st.clip;
      v.group_alpha = st.alpha;
      v.raycastable = st.raycastable;
      v.interactable = st.interactable;
      v.masked_out = mask && !mask->show_graphic;
      out.push_back(v);
    }
    stack_.push_back(st);
    ++i;
  }
  return true;
}

void UiTree::Collect(Vec2 screen_px, std::vector<UiVisit>& out) {
  if (TryCollect(screen_px, out)) return;
  Build();
  TryCollect(screen_px, out);
}

}  // namespace eng::detail
