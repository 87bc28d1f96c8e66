#pragma once
// Treasure chests: a tap game over the screen. A bar's fill (the "hander"
// image, its rectangle's width in canvas units) drains 0.15 every frame
// (frames, not time: also at time scale 0) and grows by a random 40 to 59
// (the engine's seedable random) with each tap on "open" that finds it below
// maxWidth, 0.7 of the bar's width; a tap that finds it at maxWidth or more
// opens the chest. The fill is not capped at the bar's width, and the drain
// may end a little below 0.
//
// Layout under the component's object, found at its first frame:
//   "Slider"  an image whose rectangle is the whole bar; its first child's
//             image is the fill (anchored at the bar's left edge)
//   "open"    the tap button
// A chest that lacks a part logs an error and does nothing.
//
// TreasureWindow: the in-match chest window (shown by the battle's window
// group when the advert gate allows a chest). It pauses the match from its
// first frame (time scale 0) until it is switched off (time scale 1).
// Opening it logs "激励视频", asks for a rewarded video paying 1 power and
// closes the window at once, before the video's result.
// Treasure: a stand-alone chest that asks the advert gate itself at its first
// frame; refused, it logs "宝箱显示失败" and switches its object off. Opening
// it logs "激励视频" and closes it without a reward.
// Both have the operation "CloseTreasure" (a close button's): closes without opening.
#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "engine/ui/widgets.h"

class TreasureChest : public eng::Component {
 public:
  static constexpr float kThreshold_01 = 0.7f;
  static constexpr float kDrainPerFrame = 0.15f;
  static constexpr int kTapMin = 40;
  static constexpr int kTapMaxExclusive = 60;

  eng::Ref<eng::UiImage> hander;
  eng::Ref<eng::Button> open;
  float maxWidth = 0;

  // The fill's width now (0 before the chest has its parts).
  float FillWidth() const;
  void SetFillWidth(float width);
  void CloseTreasure();

  void OnFrame() override;

 protected:
  // Finds the parts, sets maxWidth, empties the fill and binds the tap. False
  // (after an error log) when a part is missing.
  bool SetUp();
  virtual void Opened() = 0;

 private:
  void Tap();
  bool ready_ = false;
};

class TreasureWindow : public TreasureChest {
 public:
  void OnFirstFrame() override;
  void OnDisable() override;

 protected:
  void Opened() override;
};

class Treasure : public TreasureChest {
 public:
  void OnFirstFrame() override;

 protected:
  void Opened() override;
};
