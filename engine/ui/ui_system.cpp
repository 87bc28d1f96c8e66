#include "engine/ui/ui_system.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/ui/internal/glyph_atlas.h"
#include "engine/ui/internal/sprite_cache.h"
#include "engine/ui/internal/text_layout.h"
#include "engine/ui/internal/ui_tree.h"
#include "engine/ui/widgets.h"

namespace eng {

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
  // Rounds half away from zero, as std::lround does (x + 0.5 is exact in
  // double for these x), without a call per channel; NaN packs as 0.
  auto byte = [](float v) {
    const float x = Clamp01(v) * 255.0f;
    return x >= 0 ? static_cast<std::uint32_t>(static_cast<double>(x) + 0.5) : 0u;
  };
  return byte(c.x) | (byte(c.y) << 8) | (byte(c.z) << 16) | (byte(a) << 24);
}
}  // namespace

// What one drawn graphic puts in the list, with every input that shapes its
// quads: equal keys make equal quads.
struct UiSystem::DrawKey {
  const Graphic* graphic = nullptr;
  detail::UiKind kind = detail::UiKind::None;
  UiRect rect;
  bool clipped = false;
  UiRect clip;
  std::uint32_t rgba = 0;
  float fill = 0;       // images
  int sprite = 0;       // images: texture number, 0 plain
  std::uint64_t layout = 0;  // labels: the layout's serial

  friend bool operator==(const DrawKey&, const DrawKey&) = default;
  // Whether `o` makes as many quads, of the same texture and clip, in the same
  // place in the list: only their corners and colour may differ.
  bool SameShape(const DrawKey& o) const {
    return graphic == o.graphic && kind == o.kind && clipped == o.clipped && clip == o.clip && sprite == o.sprite &&
           layout == o.layout;
  }
};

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
  OrderedCanvases(out);
  return out;
}

void UiSystem::OrderedCanvases(std::vector<Canvas*>& out) const {
  out.clear();
  for (Canvas* c : canvases_) {
    if (!c->IsActiveAndEnabled()) continue;
    // A canvas inside another is drawn as part of it.
    bool nested = false;
    for (Object* p = c->Owner()->Parent(); p && !nested; p = p->Parent()) nested = p->GetComponent<Canvas>() != nullptr;
    if (!nested) out.push_back(c);
  }
  std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sort_order < b->sort_order; });
}

void UiSystem::CollectVisits(std::vector<detail::UiVisit>& out) {
  OrderedCanvases(ordered_);
  // Trees of canvases no longer drawn go.
  std::erase_if(trees_, [&](const std::unique_ptr<detail::UiTree>& t) {
    return std::none_of(ordered_.begin(), ordered_.end(), [&](const Canvas* c) { return t->Of(c); });
  });
  for (Canvas* c : ordered_) {
    auto it = std::find_if(trees_.begin(), trees_.end(), [&](const auto& t) { return t->Of(c); });
    if (it == trees_.end()) it = trees_.insert(trees_.end(), std::make_unique<detail::UiTree>(*c));
    (*it)->Collect({static_cast<float>(screen_width_px_), static_cast<float>(screen_height_px_)}, out);
  }
}

void UiSystem::ForEachGraphic(const std::function<void(const GraphicVisit&)>& visit) const {
  // A visitor may walk again (or change the hierarchy): each call has its own list.
  std::vector<detail::UiVisit> visits;
  const_cast<UiSystem*>(this)->CollectVisits(visits);
  for (const detail::UiVisit& v : visits) {
    visit({*v.graphic, v.rect, v.clipped ? &v.clip : nullptr, v.group_alpha, v.raycastable, v.interactable,
           v.masked_out});
  }
}

const UiTexture& UiSystem::AtlasTexture() const { return const_cast<UiSystem*>(this)->Atlas().Texture(); }

const UiTexture* UiSystem::SpriteTexture(int texture) const { return sprites_->Texture(texture); }

int UiSystem::SpriteId(const std::string& path, std::string* why) {
  return sprites_->Id(engine_.GetResources(), path, why);
}

void UiSystem::Input() { events_.ProcessQueued(); }

namespace detail {
// One quad's corners; v runs down the texture, y up the canvas.
inline void WriteQuad(UiVertex* v, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                      std::uint32_t rgba) {
  v[0] = {x0, y0, u0, v1, rgba};
  v[1] = {x1, y0, u1, v1, rgba};
  v[2] = {x1, y1, u1, v0, rgba};
  v[3] = {x0, y1, u0, v0, rgba};
}

// Batches being filled this frame; kept between frames for their capacity.
struct BatchScratch {
  struct Pending {
    int texture = 0;
    bool clipped = false;
    UiRect clip;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // bounds of its quads
    std::vector<std::uint32_t> quads;      // their numbers in the list, in order
    bool bounds_read = false;  // a later quad's placement read the bounds
    std::uint32_t first_key = 0, last_key = 0;  // the keys (UiSystem::keys_) whose quads joined it, first to last
  };
  std::vector<Pending> batches;
  std::size_t used = 0;
  // Quads so far whose placement read their corners (against a batch's bounds).
  std::size_t placed_by_corners = 0;
  std::uint32_t key = 0;  // the key whose quads are being added

  // Starts a list of `quads` quads (more are allowed, at a cost).
  void Begin(UiDrawList& out, std::size_t quads) {
    used = 0;
    out.vertices.resize(quads * 4);
    placed_by_corners = 0;
  }

  void AddQuad(UiDrawList& out, int texture, const UiRect* clip, float x0, float y0, float x1, float y1, float u0,
               float v0, float u1, float v1, std::uint32_t rgba) {
    // The latest batch of the same texture and clip that no later batch overlaps between.
    // Passing over the first batch decides nothing: either way a new batch.
    Pending* into = nullptr;
    bool by_corners = false;
    for (std::size_t i = used; i-- > 0;) {
      Pending& b = batches[i];
      if (b.texture == texture && b.clipped == (clip != nullptr) && (!clip || b.clip == *clip)) {
        into = &b;
        break;
      }
      if (i > 0) b.bounds_read = by_corners = true;
      if (x0 < b.x1 && x1 > b.x0 && y0 < b.y1 && y1 > b.y0) break;  // must draw after it
    }
    placed_by_corners += by_corners;
    if (!into) {
      if (used == batches.size()) batches.emplace_back();
      into = &batches[used++];
      into->texture = texture;
      into->clipped = clip != nullptr;
      into->clip = clip ? *clip : UiRect{};
      into->x0 = x0, into->y0 = y0, into->x1 = x1, into->y1 = y1;
      into->quads.clear();
      into->bounds_read = false;
      into->first_key = key;
    } else {
      into->x0 = std::min(into->x0, x0), into->y0 = std::min(into->y0, y0);
      into->x1 = std::max(into->x1, x1), into->y1 = std::max(into->y1, y1);
    }
    const auto quad = static_cast<std::uint32_t>(out.quads++);
    const std::size_t end = 4 * static_cast<std::size_t>(out.quads);
    if (out.vertices.size() < end) out.vertices.resize(end);
    WriteQuad(&out.vertices[end - 4], x0, y0, x1, y1, u0, v0, u1, v1, rgba);
    into->quads.push_back(quad);
    into->last_key = key;
  }

  // The batches in order, each quad two triangles.
  void Finish(UiDrawList& out) {
    out.vertices.resize(4 * static_cast<std::size_t>(out.quads));
    out.indices.resize(6 * static_cast<std::size_t>(out.quads));
    std::uint32_t* idx = out.indices.data();
    for (std::size_t i = 0; i < used; ++i) {
      const Pending& p = batches[i];
      UiBatch b;
      b.texture = p.texture;
      b.clipped = p.clipped;
      b.clip = p.clip;
      b.first_index = static_cast<std::uint32_t>(idx - out.indices.data());
      b.index_count = static_cast<std::uint32_t>(6 * p.quads.size());
      for (const std::uint32_t q : p.quads) {
        const std::uint32_t base = 4 * q;
        idx[0] = base, idx[1] = base + 1, idx[2] = base + 2, idx[3] = base, idx[4] = base + 2, idx[5] = base + 3;
        idx += 6;
      }
      out.batches.push_back(b);
    }
  }

  // After Finish: clears movable[k] of the keys in batches whose bounds a
  // later placement read (their corners decided it).
  void KeepBatchesWhoseBoundsWereRead(std::vector<std::uint8_t>& movable) const {
    for (std::size_t i = 0; i < used; ++i) {
      const Pending& b = batches[i];
      if (!b.bounds_read) continue;
      for (std::uint32_t k = b.first_key; k <= b.last_key && k < movable.size(); ++k) movable[k] = 0;
    }
  }
};
}  // namespace detail

const UiDrawList& UiSystem::DrawList() {
  if (!batching_) batching_ = std::make_unique<detail::BatchScratch>();
  visits_.clear();
  CollectVisits(visits_);
  detail::GlyphAtlas& atlas = Atlas();
  const Vec2 canvas_size = CanvasSize();
  const float px = Scale();

  // The keys of what draws now (labels laid out again where their inputs
  // changed), written over the last frame's and compared as they go: `same`
  // while every key is equal, `shaped` while each makes the same quads in the
  // same place (only corners and colours differ: the keys in changed_keys_).
  bool shaped = drawn_ && px == drawn_scale_ && canvas_size == list_.canvas_size &&
                atlas.Generation() == drawn_atlas_generation_;
  bool same = shaped;
  changed_keys_.clear();
  std::size_t n = 0;
  for (const detail::UiVisit& v : visits_) {
    Graphic& g = *v.graphic;
    const float a = Clamp01(g.alpha) * Clamp01(g.tint_alpha) * v.group_alpha;
    if (a <= 0) continue;
    if (v.clipped && (v.clip.width <= 0 || v.clip.height <= 0)) continue;
    if (v.masked_out) continue;
    DrawKey k;
    k.graphic = &g;
    k.kind = v.kind;
    k.rect = v.rect;
    k.clipped = v.clipped;
    k.clip = v.clipped ? v.clip : UiRect{};
    k.rgba = PackColour({g.colour.x * g.tint.x, g.colour.y * g.tint.y, g.colour.z * g.tint.z}, a);
    if (v.kind == detail::UiKind::Image) {
      auto* img = static_cast<UiImage*>(&g);
      k.fill = Clamp01(img->fill_01);
      if (k.fill <= 0 || v.rect.width <= 0 || v.rect.height <= 0) continue;
      const int sprite = img->sprite.empty() ? -1 : SpriteId(img->sprite);
      k.sprite = sprite > 0 ? sprite : 0;
    } else if (v.kind == detail::UiKind::Label) {
      auto* label = static_cast<Label*>(&g);
      k.layout = label->Layout(v.rect, *this).serial;
    } else {
      continue;  // other graphics draw nothing of their own
    }
    if (n < keys_.size()) {
      if (shaped && !(keys_[n] == k)) {
        same = false;
        shaped = keys_[n].SameShape(k);
        changed_keys_.push_back(static_cast<std::uint32_t>(n));
      }
      keys_[n] = k;
    } else {
      same = shaped = false;
      keys_.push_back(k);
    }
    ++n;
  }
  if (n != keys_.size()) {
    same = shaped = false;
    keys_.resize(n);
  }

  // Nothing changed: the list stands.
  if (same) return list_;
  static std::uint64_t lists_made = 0;  // main thread only; a version no other list had
  UiDrawList& out = list_;
  const float wu = atlas.WhiteU() * 0.5f, wv = atlas.WhiteV() * 0.5f;
  // Each quad of a key, in order: (texture, clip or nullptr, corners, texture corners, colour).
  auto each_quad = [&](const DrawKey& k, auto&& quad) {
    const UiRect& r = k.rect;
    const UiRect* clip = k.clipped ? &k.clip : nullptr;
    if (k.kind == detail::UiKind::Image) {
      const float x1 = r.x + r.width * k.fill, y1 = r.y + r.height;
      if (k.sprite > 0) {
        quad(k.sprite, clip, r.x, r.y, x1, y1, 0.0f, 0.0f, k.fill, 1.0f, k.rgba);
      } else {
        quad(0, clip, r.x, r.y, x1, y1, wu, wv, wu, wv, k.rgba);
      }
    } else {
      const detail::TextLayout& lay = *static_cast<const Label*>(k.graphic)->layout_;
      // On whole pixels, so the glyphs are drawn texel for pixel.
      const float ox = std::round(r.x * px) / px, oy = std::round(r.y * px) / px;
      for (const detail::LaidGlyph& q : lay.glyphs)
        quad(0, clip, ox + q.x0, oy + q.y0, ox + q.x1, oy + q.y1, q.u0, q.v0, q.u1, q.v1, k.rgba);
    }
  };

  // Only corners and colours changed, of quads whose corners no batching
  // decision read: those quads are written again where they are.
  if (shaped && std::all_of(changed_keys_.begin(), changed_keys_.end(), [&](std::uint32_t i) { return key_movable_[i]; })) {
    for (const std::uint32_t i : changed_keys_) {
      UiVertex* v = &out.vertices[4 * static_cast<std::size_t>(key_first_quad_[i])];
      each_quad(keys_[i], [&](int, const UiRect*, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
                              float v1, std::uint32_t rgba) {
        detail::WriteQuad(v, x0, y0, x1, y1, u0, v0, u1, v1, rgba);
        v += 4;
      });
    }
    out.version = ++lists_made;
    return list_;
  }

  drawn_ = true;
  drawn_scale_ = px;
  drawn_atlas_generation_ = atlas.Generation();
  out.Clear();
  out.version = ++lists_made;
  out.indices_version = out.version;
  out.canvas_size = canvas_size;
  std::size_t quads = 0;
  for (const DrawKey& k : keys_)
    quads += k.kind == detail::UiKind::Image ? 1 : static_cast<const Label*>(k.graphic)->layout_->glyphs.size();
  detail::BatchScratch& batches = *batching_;
  batches.Begin(out, quads);
  key_first_quad_.resize(keys_.size());
  key_movable_.resize(keys_.size());
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    const DrawKey& k = keys_[i];
    key_first_quad_[i] = static_cast<std::uint32_t>(out.quads);
    const std::size_t read_before = batches.placed_by_corners;
    batches.key = static_cast<std::uint32_t>(i);
    each_quad(k, [&](int texture, const UiRect* clip, float x0, float y0, float x1, float y1, float u0, float v0,
                     float u1, float v1, std::uint32_t rgba) {
      batches.AddQuad(out, texture, clip, x0, y0, x1, y1, u0, v0, u1, v1, rgba);
    });
    key_movable_[i] = batches.placed_by_corners == read_before;  // its own placement read no corners
    if (k.kind == detail::UiKind::Label)
      out.glyphs += static_cast<int>(static_cast<const Label*>(k.graphic)->layout_->glyphs.size());
  }
  batches.Finish(out);
  batches.KeepBatchesWhoseBoundsWereRead(key_movable_);
  return list_;
}

void UiSystem::BuildDrawList(UiDrawList& out) { out = DrawList(); }

UiSystem::~UiSystem() = default;

}  // namespace eng
