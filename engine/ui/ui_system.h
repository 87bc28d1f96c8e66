#pragma once
// The engine's UI: its canvases, the screen they are scaled to, the event
// system (events.h), the font and the sprites, and the frame's draw list.
// Made the first time a Canvas is enabled (or Of is called); no GL: headless
// runs lay out and hit test the same screens the window draws.
//
//   eng::UiSystem& ui = eng::UiSystem::Of(engine);
//   ui.SetScreenSize_px(1920, 1080);         // the renderer does this every frame
//   ui.Events().Tap(0, {667, 375});
//   const eng::UiDrawList& list = ui.DrawList();  // what the renderer draws (draw_list.h)
//
// Text uses one font face for every label: the file given to SetFontFile (the
// game passes the face its build copied into the build tree), else
// <assets>/fonts/ui.otf. A font that cannot be opened is one error; labels are
// then laid out with a fixed advance and drawn as boxes.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/ui/canvas.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/events.h"

namespace eng {

namespace detail {
class GlyphAtlas;
class SpriteCache;
struct BatchScratch;
class UiTree;
struct UiVisit;
}  // namespace detail

class Graphic;

class UiSystem : public System {
 public:
  static UiSystem& Of(Engine& engine);
  static UiSystem* Find(Engine& engine);
  // The font file (and face index in a collection) every engine's UI opens from now on.
  static void SetFontFile(std::string path, int face_index = 0);

  explicit UiSystem(Engine& engine);
  ~UiSystem() override;
  UiSystem(const UiSystem&) = delete;
  UiSystem& operator=(const UiSystem&) = delete;

  Engine& GetEngine() const { return engine_; }
  EventSystem& Events() { return events_; }

  // The screen the canvases are scaled to, in pixels; the reference
  // resolution until set. Zero or negative sizes are ignored.
  void SetScreenSize_px(int width_px, int height_px);
  int ScreenWidth_px() const { return screen_width_px_; }
  int ScreenHeight_px() const { return screen_height_px_; }
  // Screen pixels per canvas unit, for a canvas of the reference resolution.
  float Scale() const;
  // The canvas area in canvas units.
  Vec2 CanvasSize() const;
  // Screen pixels (origin top-left, y down, as windows give them) to canvas coordinates.
  Vec2 ScreenToCanvas(float x_px, float y_px) const;

  // Enabled canvases on active objects, in draw order (canvases inside
  // another are drawn as part of it and not listed).
  std::vector<Canvas*> Canvases() const;
  // One graphic as the canvases are walked in draw order: its rectangle, the
  // clip its masks give (nullptr: none), the alpha of its canvas groups, and
  // whether pointers reach it and it is interactable there.
  struct GraphicVisit {
    Graphic& graphic;
    UiRect rect;
    const UiRect* clip;
    float group_alpha;
    bool raycastable;
    bool interactable;
    bool masked_out;  // its object's Mask hides its own graphic (show_graphic false)
  };
  // Calls `visit` for every enabled graphic on an active object, in draw order.
  void ForEachGraphic(const std::function<void(const GraphicVisit&)>& visit) const;

  // The frame's UI, as it stands now. Quads keep their draw order wherever
  // they overlap; a quad that overlaps nothing drawn since the last batch of
  // its texture and clip joins that batch, so interleaved sprites and text
  // still make a handful of batches.
  //
  // The list is kept from call to call: each call walks the canvases (a flat
  // list per canvas, rebuilt only when the hierarchy changes) and compares
  // what each graphic would draw (rectangle, clip, colour, fill, sprite, text
  // layout) with the last call; only when something differs are the quads
  // and batches made again, and the list's `version` moves on.
  const UiDrawList& DrawList();
  // A copy of DrawList() into `out`.
  void BuildDrawList(UiDrawList& out);
  // The glyph atlas (texture 0 of every draw list).
  const UiTexture& AtlasTexture() const;
  // A sprite's picture by the texture number a draw list gives it; nullptr when unknown.
  const UiTexture* SpriteTexture(int texture) const;
  // The texture number of the sprite at resource path `path`, loaded on first
  // use; -1 when it cannot be read, with one error naming it, or with the
  // reason in `why` (and no log) when the caller reports it.
  int SpriteId(const std::string& path, std::string* why = nullptr);
  // Whether the sprite at `path` exists and can be read (loads it).
  bool HasSprite(const std::string& path, std::string* why = nullptr) { return SpriteId(path, why) >= 0; }

  // Frame phase 1: handles the queued events.
  void Input() override;

  // The font's and atlas's side of text layout (widgets.cpp).
  detail::GlyphAtlas& Atlas();

 private:
  friend class Canvas;
  struct DrawKey;
  void Add(Canvas* c);
  void Remove(Canvas* c);
  void OrderedCanvases(std::vector<Canvas*>& out) const;
  // Appends every drawn canvas's graphics, in draw order.
  void CollectVisits(std::vector<detail::UiVisit>& out);

  Engine& engine_;
  EventSystem events_;
  std::vector<Canvas*> canvases_;  // in order of enabling
  int screen_width_px_ = static_cast<int>(kReferenceResolution.x);
  int screen_height_px_ = static_cast<int>(kReferenceResolution.y);
  std::unique_ptr<detail::GlyphAtlas> atlas_;
  std::unique_ptr<detail::SpriteCache> sprites_;
  std::unique_ptr<detail::BatchScratch> batching_;
  // The draw list and what it was made from (DrawList).
  std::vector<std::unique_ptr<detail::UiTree>> trees_;  // one per canvas drawn
  std::vector<Canvas*> ordered_;                        // scratch
  std::vector<detail::UiVisit> visits_;                 // scratch
  std::vector<DrawKey> keys_;  // what each drawn graphic drew, in order
  std::vector<std::uint32_t> key_first_quad_;  // per key: its first quad in list_
  std::vector<std::uint32_t> changed_keys_;    // scratch: keys whose quads move or recolour
  std::vector<std::uint8_t> key_movable_;   // per key: its quads can be rewritten in place (their corners decided no batch)
  UiDrawList list_;
  bool drawn_ = false;
  float drawn_scale_ = 0;
  std::uint64_t drawn_atlas_generation_ = 0;
};

}  // namespace eng
