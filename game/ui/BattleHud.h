#pragma once
// The battle's heads-up display, drawn over the 3D view (prefab "UI/BattleHud":
// a canvas under the windows and the on-screen controls, with this component):
//  - a health bar over every puppet's head (PuppetHealth), green for the
//    player's team, red for the others, with a pale chip that drains after a loss;
//  - a mark where each blow lands: a burst of sparks at the struck part (3D
//    particles) and the part's loss rising from it in numbers; a blow to a head
//    also shakes the picture a little (Camera::Shake: the camera object stays);
//  - the opponents left (M1_Mgr::AiAmount), top centre;
//  - a short presentation when the last opponent or the player falls: a
//    banner, a flash of the screen, and the camera leaving the chase to fly
//    round to the player's face (win) or up over the fallen player (fail).
//
// It only looks: it reads the puppets and changes nothing they, the physics
// or the clock depend on (no random numbers, no time scale), so a battle plays
// the same with or without it. Blows are seen as new flashes on a part's mesh
// (MeshRenderer::FlashCount), which DamageablePart starts on every blow; the
// parts are compared only after some mesh started a flash (FlashesStarted).
// Puppets are gathered at its first frame. Presentation runs on real time
// (it plays while a window pauses the game); sparks and numbers on game time.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/render/render_scene.h"
#include "engine/ui/widgets.h"

// Registers BattleHud with the field registry (RegisterGameTypes calls it).
void RegisterHudTypes();

class PuppetHealth;
class DamageablePart;

class BattleHud : public eng::Component {
 public:
  float barWidth = 90;     // canvas units
  float barHeight = 11;
  float barAbove_m = 2.15f;  // above the puppet's feet
  std::string opponentsText = "剩余敌人 ";  // followed by the count
  std::string winText = "胜利!";
  std::string failText = "失败";
  bool shakeOnHeadBlow = true;

  void OnFirstFrame() override;
  void OnAfterFrame() override;
  void OnEnable() override;   // the sparks join the scene's particles
  void OnDisable() override;
  void OnDestroy() override;

  static void DescribeFields(eng::Fields<BattleHud>& f);

  // What tests look at.
  int TrackedPuppets() const { return static_cast<int>(puppets_.size()); }
  int BlowsSeen() const { return blows_seen_; }
  // "" until the battle ends; then "win" or "fail".
  const std::string& Outcome() const { return outcome_; }

 private:
  struct Part {
    eng::Ref<DamageablePart> part;
    eng::Ref<eng::MeshRenderer> mesh;
    std::uint64_t flashes = 0;
  };
  struct Puppet {
    eng::Ref<PuppetHealth> health;
    bool player_team = false;
    bool is_player = false;
    eng::Ref<eng::Object> bar;  // root of the bar: its back
    eng::Ref<eng::RectTransform> bar_rect;
    eng::Ref<eng::UiImage> chip, fill;
    float chip_01 = 1;
    std::vector<Part> parts;
    // The bar's last placing: for the spot placed_world under placed_view_.
    bool placed = false;
    bool placed_seen = false;
    eng::Vec3 placed_world;
    eng::Vec2 placed_xy;  // canvas units, when seen
  };
  static constexpr int kSparksPerBlow = 14;
  struct Spark {  // one blow's burst, world space
    eng::Vec3 at;
    float age_s = 0;
    int pattern = 0;
    bool head = false;
    bool aimed = false;              // dirs set (at the first frame drawn: headless runs never need them)
    eng::Vec3 dirs[kSparksPerBlow];  // where each spark flies: a fixed pattern turned by `pattern`
  };
  struct Number {  // a loss rising from the blow
    eng::Ref<eng::Label> label;
    eng::Ref<eng::Label> shadow;        // the dark copy under it (SyncShadow)
    eng::Ref<eng::RectTransform> rect;  // of the label's shadow, the number's root
    eng::Vec3 at;
    float age_s = 0;
  };

  eng::Object* MakeImage(const std::string& name, eng::Object* parent, eng::Vec2 anchor, eng::Vec2 pivot,
                         eng::Vec2 size, eng::Vec3 colour, float alpha);
  eng::Label* MakeLabel(const std::string& name, eng::Object* parent, eng::Vec2 anchor, eng::Vec2 size,
                        float font_size, eng::Vec3 colour);
  void Blow(Puppet& p, Part& part);
  void EndOfBattle(bool won);
  // k 0..1: from where the chase left the camera to the end shot.
  void MoveEndCamera(eng::Camera& cam, const eng::Object& hero, float k);
  void AddSparks(eng::ParticleList& out);
  float Aspect();

  std::vector<Puppet> puppets_;
  std::uint64_t flashes_seen_ = 0;  // MeshRenderer::FlashesStarted() when the parts' counts were last compared
  eng::Ref<eng::Canvas> canvas_;  // the canvas above, looked up once
  // The engine's systems, once there (an engine keeps its systems while it lives).
  eng::RenderScene* scene_ = nullptr;
  const eng::UiSystem* ui_ = nullptr;
  std::vector<Spark> sparks_;
  std::vector<Number> numbers_;
  eng::Camera::ViewportProjection placed_view_;  // last frame's view and canvas size (the bars' placings)
  eng::Vec2 placed_canvas_;
  bool numbers_rising_ = false;  // some number is younger than its life (set by Blow, kept by the frame's pass)
  eng::Ref<eng::Label> opponents_;
  eng::Ref<eng::Label> banner_;
  eng::Ref<eng::UiImage> screen_flash_;
  eng::Ref<eng::Object> banner_back_;
  eng::ParticleSource spark_source_;
  bool source_added_ = false;
  int shown_opponents_ = -1;
  bool had_opponents_ = false;
  int blows_seen_ = 0;
  std::string outcome_;
  float outcome_age_s_ = 0;  // real time since the end
  eng::Ref<eng::Object> hero_;  // the player's puppet, once the battle ended
  eng::Vec3 shot_from_;         // where the camera was then
  float shot_heading_rad_ = 0;  // which way the player faced then
};
