#include "engine/ui/ui_system.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <utility>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/ui/internal/glyph_atlas.h"
#include "engine/ui/internal/sprite_cache.h"
#include "engine/ui/internal/text_layout.h"
#include "engine/ui/widgets.h"

namespace eng {

namespace detail {
UiRect RectIn(const RectTransform& rt, const UiRect& parent);  // canvas.cpp
}

namespace {
struct FontChoice {
  std::string path;
  int face = 0;
};
FontChoice& ChosenFont() {
  static FontChoice f;
  return f;
}

std::uint32_t PackColour(Vec3 c, float a) {
  auto byte = [](float v) { return static_cast<std::uint32_t>(std::lround(Clamp01(v) * 255.0f)); };
  return byte(c.x) | (byte(c.y) << 8) | (byte(c.z) << 16) | (byte(a) << 24);
}
}  // namespace

void UiSystem::SetFontFile(std::string path, int face_index) { ChosenFont() = {std::move(path), face_index}; }

UiSystem& UiSystem::Of(Engine& engine) {
  if (UiSystem* s = Find(engine)) return *s;
  return *engine.AddSystem(std::make_unique<UiSystem>(engine));
}

UiSystem* UiSystem::Find(Engine& engine) { return engine.GetSystem<UiSystem>(); }

UiSystem::UiSystem(Engine& engine)
    : engine_(engine), events_(*this), sprites_(std::make_unique<detail::SpriteCache>()) {}

detail::GlyphAtlas& UiSystem::Atlas() {
  if (!atlas_) {
    FontChoice f = ChosenFont();
    if (f.path.empty()) f = {engine_.Config().assets_dir + "/fonts/ui.otf", 0};
    atlas_ = std::make_unique<detail::GlyphAtlas>(f.path, f.face);
  }
  return *atlas_;
}

void UiSystem::SetScreenSize_px(int width_px, int height_px) {
  if (width_px <= 0 || height_px <= 0) return;
  screen_width_px_ = width_px;
  screen_height_px_ = height_px;
}

float UiSystem::Scale() const {
  return std::min(static_cast<float>(screen_width_px_) / kReferenceResolution.x,
                  static_cast<float>(screen_height_px_) / kReferenceResolution.y);
}

Vec2 UiSystem::CanvasSize() const {
  const float s = Scale();
  return {static_cast<float>(screen_width_px_) / s, static_cast<float>(screen_height_px_) / s};
}

Vec2 UiSystem::ScreenToCanvas(float x_px, float y_px) const {
  const float s = Scale();
  return {x_px / s, (static_cast<float>(screen_height_px_) - y_px) / s};
}

void UiSystem::Add(Canvas* c) {
  if (std::find(canvases_.begin(), canvases_.end(), c) == canvases_.end()) canvases_.push_back(c);
}

void UiSystem::Remove(Canvas* c) { canvases_.erase(std::remove(canvases_.begin(), canvases_.end(), c), canvases_.end()); }

std::vector<Canvas*> UiSystem::Canvases() const {
  std::vector<Canvas*> out;
  for (Canvas* c : canvases_) {
    if (!c->IsActiveAndEnabled()) continue;
    // A canvas inside another is drawn as part of it.
    bool nested = false;
    for (Object* p = c->Owner()->Parent(); p && !nested; p = p->Parent()) nested = p->GetComponent<Canvas>() != nullptr;
    if (!nested) out.push_back(c);
  }
  std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sort_order < b->sort_order; });
  return out;
}

namespace {
// What a component is to the UI walk, by its dynamic type: worked out once per
// type with dynamic_cast, then a pointer compare (the walk meets every
// component of every UI object twice a frame). The UI types derive from
// Component alone, so the casts below are plain static ones.
enum class UiKind : std::uint8_t { None, Rect, Image, Label, OtherGraphic, Group, Mask };

UiKind KindOf(const Component* c) {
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

struct WalkState {
  UiRect rect;
  bool has_clip = false;
  UiRect clip;
  float alpha = 1;
  bool raycastable = true;
  bool interactable = true;
};

void Walk(Object& obj, WalkState st, const std::function<void(const UiSystem::GraphicVisit&)>& visit) {
  if (!obj.ActiveInHierarchy()) return;
  Graphic* graphics[4];
  int n_graphics = 0;
  const Mask* mask = nullptr;
  for (const auto& c : obj.Components()) {
    Component* comp = c.get();
    if (comp->IsDestroyed() || !comp->Enabled()) continue;
    switch (KindOf(comp)) {
      case UiKind::Rect: st.rect = detail::RectIn(*static_cast<RectTransform*>(comp), st.rect); break;
      case UiKind::Image:
      case UiKind::Label:
      case UiKind::OtherGraphic:
        if (n_graphics < 4) graphics[n_graphics++] = static_cast<Graphic*>(comp);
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
  const UiRect* parent_clip = st.has_clip ? &st.clip : nullptr;
  UiRect parent_clip_copy = st.clip;
  if (mask) {
    st.clip = st.has_clip ? st.clip.Intersect(st.rect) : st.rect;
    st.has_clip = true;
  }
  for (int i = 0; i < n_graphics; ++i) {
    // A mask's own graphic is clipped by the masks above it, not by itself.
    const UiRect* clip = mask ? (parent_clip ? &parent_clip_copy : nullptr) : (st.has_clip ? &st.clip : nullptr);
    visit({*graphics[i], st.rect, clip, st.alpha, st.raycastable, st.interactable, mask && !mask->show_graphic});
  }
  for (Object* child : obj.Children()) Walk(*child, st, visit);
}
}  // namespace

void UiSystem::ForEachGraphic(const std::function<void(const GraphicVisit&)>& visit) const {
  for (Canvas* c : Canvases()) {
    WalkState st;
    st.rect = c->Rect();
    Walk(*c->Owner(), st, visit);
  }
}

const UiTexture& UiSystem::AtlasTexture() const { return const_cast<UiSystem*>(this)->Atlas().Texture(); }

const UiTexture* UiSystem::SpriteTexture(int texture) const { return sprites_->Texture(texture); }

int UiSystem::SpriteId(const std::string& path, std::string* why) {
  return sprites_->Id(engine_.GetResources(), path, why);
}

void UiSystem::Input() { events_.ProcessQueued(); }

namespace detail {
// Batches being filled this frame; kept between frames for their capacity.
struct BatchScratch {
  struct Pending {
    int texture = 0;
    bool clipped = false;
    UiRect clip;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // bounds of its quads
    std::vector<std::uint32_t> indices;
  };
  std::vector<Pending> batches;
  std::size_t used = 0;

  void Begin() { used = 0; }

  void AddQuad(UiDrawList& out, int texture, const UiRect* clip, float x0, float y0, float x1, float y1, float u0,
               float v0, float u1, float v1, std::uint32_t rgba) {
    // The latest batch of the same texture and clip that no later batch overlaps between.
    Pending* into = nullptr;
    for (std::size_t i = used; i-- > 0;) {
      Pending& b = batches[i];
      if (b.texture == texture && b.clipped == (clip != nullptr) && (!clip || b.clip == *clip)) {
        into = &b;
        break;
      }
      if (x0 < b.x1 && x1 > b.x0 && y0 < b.y1 && y1 > b.y0) break;  // must draw after it
    }
    if (!into) {
      if (used == batches.size()) batches.emplace_back();
      into = &batches[used++];
      into->texture = texture;
      into->clipped = clip != nullptr;
      into->clip = clip ? *clip : UiRect{};
      into->x0 = x0, into->y0 = y0, into->x1 = x1, into->y1 = y1;
      into->indices.clear();
    } else {
      into->x0 = std::min(into->x0, x0), into->y0 = std::min(into->y0, y0);
      into->x1 = std::max(into->x1, x1), into->y1 = std::max(into->y1, y1);
    }
    const std::size_t at = out.vertices.size();
    const auto base = static_cast<std::uint32_t>(at);
    out.vertices.resize(at + 4);
    UiVertex* v = &out.vertices[at];
    // v runs down the texture, y up the canvas.
    v[0] = {x0, y0, u0, v1, rgba};
    v[1] = {x1, y0, u1, v1, rgba};
    v[2] = {x1, y1, u1, v0, rgba};
    v[3] = {x0, y1, u0, v0, rgba};
    const std::size_t ni = into->indices.size();
    into->indices.resize(ni + 6);
    std::uint32_t* idx = &into->indices[ni];
    idx[0] = base, idx[1] = base + 1, idx[2] = base + 2, idx[3] = base, idx[4] = base + 2, idx[5] = base + 3;
    ++out.quads;
  }

  void Finish(UiDrawList& out) {
    for (std::size_t i = 0; i < used; ++i) {
      const Pending& p = batches[i];
      UiBatch b;
      b.texture = p.texture;
      b.clipped = p.clipped;
      b.clip = p.clip;
      b.first_index = static_cast<std::uint32_t>(out.indices.size());
      b.index_count = static_cast<std::uint32_t>(p.indices.size());
      out.indices.insert(out.indices.end(), p.indices.begin(), p.indices.end());
      out.batches.push_back(b);
    }
  }
};
}  // namespace detail

void UiSystem::BuildDrawList(UiDrawList& out) {
  out.Clear();
  if (!batching_) batching_ = std::make_unique<detail::BatchScratch>();
  detail::BatchScratch& batches = *batching_;
  batches.Begin();
  out.canvas_size = CanvasSize();
  detail::GlyphAtlas& atlas = Atlas();
  const float wu = atlas.WhiteU() * 0.5f, wv = atlas.WhiteV() * 0.5f;
  const float px = Scale();
  ForEachGraphic([&](const GraphicVisit& v) {
    Graphic& g = v.graphic;
    const float a = Clamp01(g.alpha) * Clamp01(g.tint_alpha) * v.group_alpha;
    if (a <= 0) return;
    if (v.clip && (v.clip->width <= 0 || v.clip->height <= 0)) return;
    if (v.masked_out) return;
    const Vec3 col{g.colour.x * g.tint.x, g.colour.y * g.tint.y, g.colour.z * g.tint.z};
    const std::uint32_t rgba = PackColour(col, a);
    const UiRect& r = v.rect;
    const UiKind kind = KindOf(&g);
    if (kind == UiKind::Image) {
      auto* img = static_cast<UiImage*>(&g);
      const float fill = Clamp01(img->fill_01);
      if (fill <= 0 || r.width <= 0 || r.height <= 0) return;
      const int sprite = img->sprite.empty() ? -1 : SpriteId(img->sprite);
      if (sprite > 0) {
        batches.AddQuad(out, sprite, v.clip, r.x, r.y, r.x + r.width * fill, r.y + r.height, 0, 0, fill, 1, rgba);
      } else {
        batches.AddQuad(out, 0, v.clip, r.x, r.y, r.x + r.width * fill, r.y + r.height, wu, wv, wu, wv, rgba);
      }
    } else if (kind == UiKind::Label) {
      auto* label = static_cast<Label*>(&g);
      const detail::TextLayout& lay = label->Layout(r);
      // On whole pixels, so the glyphs are drawn texel for pixel.
      const float ox = std::round(r.x * px) / px, oy = std::round(r.y * px) / px;
      for (const detail::LaidGlyph& q : lay.glyphs) {
        batches.AddQuad(out, 0, v.clip, ox + q.x0, oy + q.y0, ox + q.x1, oy + q.y1, q.u0, q.v0, q.u1, q.v1, rgba);
      }
      out.glyphs += static_cast<int>(lay.glyphs.size());
    }
  });
  batches.Finish(out);
}

UiSystem::~UiSystem() = default;

}  // namespace eng
