#include "engine/ui/ui_system.h"

#include <algorithm>
#include <cmath>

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

UiSystem::~UiSystem() = default;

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
    if (auto* rt = dynamic_cast<RectTransform*>(comp)) {
      st.rect = detail::RectIn(*rt, st.rect);
    } else if (auto* g = dynamic_cast<Graphic*>(comp)) {
      if (n_graphics < 4) graphics[n_graphics++] = g;
    } else if (auto* grp = dynamic_cast<CanvasGroup*>(comp)) {
      st.alpha *= Clamp01(grp->alpha);
      st.raycastable = st.raycastable && grp->blocks_raycasts;
      st.interactable = st.interactable && grp->interactable;
    } else if (auto* m = dynamic_cast<Mask*>(comp)) {
      mask = m;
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
  return sprites_->Id(engine_.GetResources().AssetsDir() + "/resources", path, why);
}

void UiSystem::Input() { events_.ProcessQueued(); }

namespace {
void AddQuad(UiDrawList& out, int texture, const UiRect* clip, float x0, float y0, float x1, float y1, float u0,
             float v0, float u1, float v1, std::uint32_t rgba) {
  if (out.batches.empty() || out.batches.back().texture != texture || out.batches.back().clipped != (clip != nullptr) ||
      (clip && !(out.batches.back().clip == *clip))) {
    UiBatch b;
    b.texture = texture;
    b.clipped = clip != nullptr;
    if (clip) b.clip = *clip;
    b.first_index = static_cast<std::uint32_t>(out.indices.size());
    out.batches.push_back(b);
  }
  const auto base = static_cast<std::uint32_t>(out.vertices.size());
  // v runs down the texture, y up the canvas.
  out.vertices.push_back({x0, y0, u0, v1, rgba});
  out.vertices.push_back({x1, y0, u1, v1, rgba});
  out.vertices.push_back({x1, y1, u1, v0, rgba});
  out.vertices.push_back({x0, y1, u0, v0, rgba});
  for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) out.indices.push_back(base + i);
  out.batches.back().index_count += 6;
  ++out.quads;
}
}  // namespace

void UiSystem::BuildDrawList(UiDrawList& out) {
  out.Clear();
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
    if (auto* img = dynamic_cast<UiImage*>(&g)) {
      const float fill = Clamp01(img->fill_01);
      if (fill <= 0 || r.width <= 0 || r.height <= 0) return;
      const int sprite = img->sprite.empty() ? -1 : SpriteId(img->sprite);
      if (sprite > 0) {
        AddQuad(out, sprite, v.clip, r.x, r.y, r.x + r.width * fill, r.y + r.height, 0, 0, fill, 1, rgba);
      } else {
        AddQuad(out, 0, v.clip, r.x, r.y, r.x + r.width * fill, r.y + r.height, wu, wv, wu, wv, rgba);
      }
    } else if (auto* label = dynamic_cast<Label*>(&g)) {
      const detail::TextLayout& lay = label->Layout(r);
      // On whole pixels, so the glyphs are drawn texel for pixel.
      const float ox = std::round(r.x * px) / px, oy = std::round(r.y * px) / px;
      for (const detail::LaidGlyph& q : lay.glyphs) {
        AddQuad(out, 0, v.clip, ox + q.x0, oy + q.y0, ox + q.x1, oy + q.y1, q.u0, q.v0, q.u1, q.v1, rgba);
      }
      out.glyphs += static_cast<int>(lay.glyphs.size());
    }
  });
}

}  // namespace eng
