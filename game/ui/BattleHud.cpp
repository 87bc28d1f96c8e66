/*
 * Draws the battle's overlay: health bars above the puppets, rising damage numbers, blow sparks,
 * the opponents' count and the win or fail ending. OnFirstFrame builds the interface objects and
 * OnAfterFrame then drives them by polling health, mesh flash counts and M1_Mgr::AiAmount. A
 * changed flash count is taken as a blow; Blow starts a spark and, for puppets other than the
 * player, a pooled number. While outcome_ is empty the battle is on; EndOfBattle sets it, and
 * later frames play the flash, banner and camera flight. Sparks are drawn through the particle
 * source that OnEnable adds and OnDisable removes.
 */
#include "game/ui/BattleHud.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/components.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui_system.h"
#include "game/combat/CombatTypes.h"
#include "game/combat/Damage.h"
#include "game/combat/M1_Mgr.h"
#include "game/combat/PuppetCtrl.h"

namespace {
constexpr int kNumberPool = 10;

// Whether a and b hold the same bits (floats: -0 is not 0, a NaN is itself).
template <typename T>
bool SameBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

constexpr float kSparkLife_s = 0.28f;
constexpr float kNumberLife_s = 0.8f;

const eng::Vec3 kPlayerBar{0.30f, 0.85f, 0.30f};
const eng::Vec3 kOpponentBar{0.92f, 0.22f, 0.18f};
const eng::Vec3 kChip{1.0f, 0.92f, 0.6f};

void CollectParts(const eng::Object& o, std::vector<DamageablePart*>& out) {
  for (DamageablePart* part : o.GetComponents<DamageablePart>()) out.push_back(part);
  for (const eng::Object* child : o.Children()) CollectParts(*child, out);
}

// A label drawn over a dark copy of itself (its parent's Label, a little
// down and right), so it reads on grass and sky alike: copies what changed.
eng::Label* ShadowOf(const eng::Label& front) {
  // Relies on the layout made by MakeLabel, where the front label's object is a child of the dark
  // one's.
  eng::Object* parent = front.Owner()->Parent();
  return parent ? parent->GetComponent<eng::Label>() : nullptr;
}

void SyncShadow(eng::Label& front, eng::Label* back) {
  if (!back) return;
  if (back->Text() != front.Text()) back->SetText(front.Text());
  back->font_size = front.font_size;
  back->alpha = 0.75f * front.alpha;
}

void SyncShadow(eng::Label& front) { SyncShadow(front, ShadowOf(front)); }

float Smooth01(float t) {
  // The clamp lets callers pass times before the start or past the end. The curve is flat at both
  // ends: 0.25 gives 0.0625 * 2.5 = 0.156, and 0.5 gives 0.5.
  t = eng::Clamp01(t);
  return t * t * (3 - 2 * t);
}
}  // namespace

void RegisterHudTypes() { eng::RegisterComponent<BattleHud>("BattleHud"); }

void BattleHud::DescribeFields(eng::Fields<BattleHud>& f) {
  f.Add("barWidth", &BattleHud::barWidth, 1, 2000)
      .Add("barHeight", &BattleHud::barHeight, 1, 500)
      .Add("barAbove_m", &BattleHud::barAbove_m, -100, 100)
      .Add("opponentsText", &BattleHud::opponentsText)
      .Add("winText", &BattleHud::winText)
      .Add("failText", &BattleHud::failText)
      .Add("shakeOnHeadBlow", &BattleHud::shakeOnHeadBlow);
}

eng::Object* BattleHud::MakeImage(const std::string& name, eng::Object* parent, eng::Vec2 anchor, eng::Vec2 pivot,
                                  eng::Vec2 size, eng::Vec3 colour, float alpha) {
  eng::Object* o = GetEngine().CreateObject(name, parent);
  auto* rect = o->AddComponent<eng::RectTransform>();
  // With both anchors on one point, size is the image's full size; callers that want stretching
  // move the anchors afterwards.
  rect->anchor_min = rect->anchor_max = anchor;
  rect->pivot = pivot;
  rect->size = size;
  auto* image = o->AddComponent<eng::UiImage>();
  image->colour = colour;
  image->alpha = alpha;
  image->raycast_target = false;
  return o;
}

// Returns the front label, while name and anchor belong to the dark copy above it. Callers
// therefore move, show or hide the pair through Owner()->Parent(), and call SyncShadow after
// changing the front's text, size or alpha.
eng::Label* BattleHud::MakeLabel(const std::string& name, eng::Object* parent, eng::Vec2 anchor, eng::Vec2 size,
                                 float font_size, eng::Vec3 colour) {
  auto make = [&](const std::string& n, eng::Object* under, eng::Vec2 a, eng::Vec2 at) {
    eng::Object* o = GetEngine().CreateObject(n, under);
    auto* rect = o->AddComponent<eng::RectTransform>();
    rect->anchor_min = rect->anchor_max = a;
    rect->pivot = {0.5f, 0.5f};
    rect->size = size;
    rect->anchored_position = at;
    auto* label = o->AddComponent<eng::Label>();
    label->font_size = font_size;
    label->alignment = eng::TextAnchor::MiddleCenter;
    label->wrap = false;
    return label;
  };
  eng::Label* back = make(name, parent, anchor, {0, 0});
  back->colour = {0.05f, 0.04f, 0.06f};
  eng::Label* front = make("Text", back->Owner(), {0.5f, 0.5f}, {-2.5f, 2.5f});
  front->colour = colour;
  SyncShadow(*front);
  return front;
}

void BattleHud::OnFirstFrame() {
  eng::Engine& engine = GetEngine();
  eng::Object* self = Owner();
  flashes_seen_ = eng::MeshRenderer::FlashesStarted();  // before the parts' counts: a flash after it is compared
  // Bars first (drawn first, under the rest), in the order the puppets were made.
  for (PuppetHealth* health : engine.FindComponents<PuppetHealth>()) {
    // Puppets are looked up only here, so one made later gets no bar and its blows are not seen.
    Puppet p;
    p.health = health;
    if (auto* ctrl = health->GetComponent<PuppetCtrl>()) {
      // Control and team are separate: is_player decides the numbers, the shake strength and the
      // defeat, player_team only the bar's colour.
      p.is_player = ctrl->CtrlType == CtrlType::Player;
      p.player_team = ctrl->CurrentTeam == PuppetTeam::Team1;
    }
    const eng::Vec2 size{barWidth, barHeight};
    // Four units larger than the fill, which leaves a dark border of two on each side. The anchor
    // at the canvas corner lets anchored_position take canvas coordinates, and the pivot puts the
    // bar's bottom centre on them.
    eng::Object* back = MakeImage("Bar_" + health->Owner()->Name(), self, {0, 0}, {0.5f, 0}, size + eng::Vec2{4, 4},
                                  {0.08f, 0.08f, 0.1f}, 0.75f);
    eng::Object* chip = MakeImage("Chip", back, {0.5f, 0.5f}, {0.5f, 0.5f}, size, kChip, 0.9f);
    eng::Object* fill = MakeImage("Fill", back, {0.5f, 0.5f}, {0.5f, 0.5f}, size,
                                  p.player_team ? kPlayerBar : kOpponentBar, 1.0f);
    p.bar = back;
    p.bar_rect = back->GetComponent<eng::RectTransform>();
    p.chip = chip->GetComponent<eng::UiImage>();
    p.fill = fill->GetComponent<eng::UiImage>();
    std::vector<DamageablePart*> parts;
    CollectParts(*health->Owner(), parts);
    for (DamageablePart* part : parts) {
      Part entry;
      entry.part = part;
      if (eng::Object* mesh = part->Owner()->FindChild("Mesh")) entry.mesh = mesh->GetComponent<eng::MeshRenderer>();
      // The starting count, so flashes from before this point are not taken as blows. A part with
      // no Mesh child keeps a null mesh and is passed over.
      if (entry.mesh) entry.flashes = entry.mesh->FlashCount();
      p.parts.push_back(entry);
    }
    back->SetActive(false);  // placed (and shown) by the next OnAfterFrame
    puppets_.push_back(std::move(p));
  }
  for (int i = 0; i < kNumberPool; ++i) {
    eng::Label* label = MakeLabel("Number", self, {0, 0}, {160, 50}, 34, {1, 0.95f, 0.4f});
    label->Owner()->Parent()->SetActive(false);
    // An age of kNumberLife_s marks a number as free: OnAfterFrame skips it and Blow, which takes
    // the highest age, picks it before one still rising.
    numbers_.push_back(
        {label, ShadowOf(*label), label->Owner()->Parent()->GetComponent<eng::RectTransform>(), {}, kNumberLife_s});
  }
  opponents_ = MakeLabel("OpponentsLeft", self, {0.5f, 1}, {400, 60}, 36, {1, 1, 1});
  opponents_->Owner()->Parent()->GetComponent<eng::RectTransform>()->anchored_position = {0, -42};
  eng::Object* flash = MakeImage("ScreenFlash", self, {0, 0}, {0, 0}, {0, 0}, {1, 1, 1}, 0);
  auto* flash_rect = flash->GetComponent<eng::RectTransform>();
  flash_rect->anchor_max = {1, 1};
  screen_flash_ = flash->GetComponent<eng::UiImage>();
  flash->SetActive(false);
  eng::Object* band = MakeImage("BannerBand", self, {0.5f, 0.74f}, {0.5f, 0.5f}, {0, 150}, {0.05f, 0.05f, 0.08f}, 0.6f);
  auto* band_rect = band->GetComponent<eng::RectTransform>();
  band_rect->anchor_min = {0, 0.74f};
  band_rect->anchor_max = {1, 0.74f};
  banner_back_ = band;
  band->SetActive(false);
  banner_ = MakeLabel("Banner", band, {0.5f, 0.5f}, {900, 160}, 110, {1, 1, 1});

}

float BattleHud::Aspect() {
  if (!ui_) ui_ = eng::UiSystem::Find(GetEngine());
  const eng::UiSystem* ui = ui_;
  if (ui && ui->ScreenWidth_px() > 0 && ui->ScreenHeight_px() > 0) {
    return static_cast<float>(ui->ScreenWidth_px()) / static_cast<float>(ui->ScreenHeight_px());
  }
  return eng::kReferenceResolution.x / eng::kReferenceResolution.y;
}

// Called by OnAfterFrame's compare, which has checked that part.mesh is alive; the mesh gives the
// place of the blow. The number loop runs later in the same frame and places the label that is
// switched on here.
void BattleHud::Blow(Puppet& p, Part& part) {
  ++blows_seen_;
  const eng::Vec3 at = part.mesh->Owner()->Position();
  const bool head = part.part && part.part->DamagePartType == DamageableType::Head;
  Spark& spark = sparks_.emplace_back();
  spark.at = at;
  spark.pattern = blows_seen_;
  spark.head = head;
  // The oldest number makes way.
  auto oldest = std::max_element(numbers_.begin(), numbers_.end(),
                                 [](const Number& a, const Number& b) { return a.age_s < b.age_s; });
  // Numbers for the opponents' losses; the player's own show on its bar.
  if (!p.is_player && oldest != numbers_.end() && oldest->label && part.part) {
    oldest->age_s = 0;
    numbers_rising_ = true;
    // A little to the side, by blow, so numbers of a flurry do not stack.
    oldest->at = at + eng::Vec3{0.18f * static_cast<float>(blows_seen_ % 3 - 1), 0.25f, 0};
    oldest->label->SetText("-" + std::to_string(part.part->damageOnce));
    oldest->label->colour = head ? eng::Vec3{1, 0.35f, 0.2f} : eng::Vec3{1, 0.92f, 0.35f};
    oldest->label->font_size = head ? 44.0f : 34.0f;
    oldest->label->alpha = 1;
    SyncShadow(*oldest->label, oldest->shadow.Get());
    oldest->label->Owner()->Parent()->SetActive(true);
  }
  if (head && shakeOnHeadBlow) {
    if (auto* cam = eng::RenderScene::Of(GetEngine()).MainCamera()) cam->Shake(p.is_player ? 0.09f : 0.05f, 0.28f);
  }
}

// Runs once, since OnAfterFrame calls it only while outcome_ is empty. Without a player or a main
// camera there is no end flight, and the rest still plays.
void BattleHud::EndOfBattle(bool won) {
  outcome_ = won ? "win" : "fail";
  outcome_age_s_ = 0;
  // The camera leaves the chase and is flown from here (MoveEndCamera).
  for (const Puppet& p : puppets_) {
    if (p.is_player && p.health) hero_ = p.health->Owner();
  }
  eng::Camera* cam = eng::RenderScene::Of(GetEngine()).MainCamera();
  if (cam && hero_) {
    // Stops the camera following, which would compete with the positions set by MoveEndCamera.
    cam->target = nullptr;
    shot_from_ = cam->Owner()->Position();
    const eng::Vec3 f = hero_->Forward();
    // The player's heading on the ground, measured from +z toward +x: facing +x gives pi / 2. A
    // forward pointing almost straight up or down has no heading, and 0 is used.
    shot_heading_rad_ = eng::Vec3{f.x, 0, f.z}.LengthSquared() > 1e-4f ? std::atan2(f.x, f.z) : 0.0f;
  }
  for (Puppet& p : puppets_) {
    if (eng::Object* bar = p.bar.Get()) bar->SetActive(false);
  }
  if (banner_) {
    banner_->SetText(won ? winText : failText);
    banner_->colour = won ? eng::Vec3{1, 0.85f, 0.25f} : eng::Vec3{0.95f, 0.3f, 0.25f};
    SyncShadow(*banner_);
  }
  if (banner_back_) banner_back_->SetActive(true);
  if (screen_flash_) {
    screen_flash_->colour = won ? eng::Vec3{1, 0.95f, 0.75f} : eng::Vec3{0.75f, 0.05f, 0.05f};
    screen_flash_->Owner()->SetActive(true);
  }
}

void BattleHud::OnAfterFrame() {
  eng::Engine& engine = GetEngine();
  const float dt_s = engine.GetClock().FrameTime_s();
  // Bars, sparks and numbers follow game time; the ending follows unscaled time, so slowing or
  // pausing the game does not hold it up.
  const float real_dt_s = engine.GetClock().UnscaledFrameTime_s();
  if (!scene_) scene_ = &eng::RenderScene::Of(engine);
  eng::Camera* cam = scene_->MainCamera();
  if (!canvas_) canvas_ = GetComponentInParent<eng::Canvas>();
  const eng::Vec2 canvas_size = canvas_ ? canvas_->Size() : eng::kReferenceResolution;
  // The camera does not move until the end shot below: one projection serves every mark.
  const eng::Camera::ViewportProjection view = cam ? cam->Projection(Aspect()) : eng::Camera::ViewportProjection{};
  // Where `world` lands on the canvas (xy), when it is in or near the picture.
  auto project = [&](eng::Vec3 world, eng::Vec2& xy) {
    eng::Vec2 v;
    // The picture runs from 0 to 1; the 0.2 margin keeps marks just outside the edge. On a canvas
    // 1000 wide, v.x = 1.1 lands at 1100 and is kept, while 1.25 is refused.
    if (!(view.Project(world, v) && v.x > -0.2f && v.x < 1.2f && v.y > -0.2f && v.y < 1.2f)) return false;
    xy = {v.x * canvas_size.x, v.y * canvas_size.y};
    return true;
  };
  auto place = [&](eng::RectTransform* rect, eng::Vec3 world) {
    eng::Vec2 xy;
    const bool seen = project(world, xy);
    if (seen && rect) rect->anchored_position = xy;
    return seen;
  };
  // A bar whose spot, view and canvas keep their bits lands where it did (most
  // puppets stand still most frames): its placing is kept, not worked out again.
  const bool same_view = SameBits(view.valid, placed_view_.valid) && SameBits(view.to_local, placed_view_.to_local) &&
                         SameBits(view.eye, placed_view_.eye) && SameBits(view.near_m, placed_view_.near_m) &&
                         SameBits(view.tan_half, placed_view_.tan_half) && SameBits(view.aspect, placed_view_.aspect) &&
                         SameBits(canvas_size, placed_canvas_);
  // Stored only after same_view is worked out, or every frame would look unchanged.
  placed_view_ = view;
  placed_canvas_ = canvas_size;
  auto place_bar = [&](Puppet& p, eng::Vec3 world) {
    if (!(p.placed && same_view && SameBits(world, p.placed_world))) {
      p.placed = true;
      p.placed_world = world;
      p.placed_seen = project(world, p.placed_xy);
    }
    if (p.placed_seen) {
      if (eng::RectTransform* rect = p.bar_rect.Get()) rect->anchored_position = p.placed_xy;
    }
    return p.placed_seen;
  };

  // No flash started anywhere since the last compare: no part has a new one.
  const std::uint64_t flashes_started = eng::MeshRenderer::FlashesStarted();
  const bool any_flash = flashes_started != flashes_seen_;
  flashes_seen_ = flashes_started;
  bool player_down = false;
  for (Puppet& p : puppets_) {
    PuppetHealth* health = p.health.Get();
    eng::Object* bar = p.bar.Get();
    if (!health || !bar) continue;
    if (any_flash) {
      for (Part& part : p.parts) {
        const eng::MeshRenderer* mesh = part.mesh.Get();
        if (!mesh) continue;
        const std::uint64_t flashes = mesh->FlashCount();
        // Compared for difference, not by how much: two flashes of one part between compares give
        // one blow.
        if (flashes != part.flashes) {
          part.flashes = flashes;
          Blow(p, part);
        }
      }
    }
    // At least 1, so a maxHealth of 0 does not divide by zero. Health 30 of 120 fills 0.25, and
    // health below zero is clamped to empty.
    const float max_health = static_cast<float>(std::max(health->maxHealth, 1));
    const float health_01 = eng::Clamp01(static_cast<float>(health->currentHealth) / max_health);
    if (eng::UiImage* fill = p.fill.Get()) fill->fill_01 = health_01;
    // The chip waits a moment, then drains at a third of the bar a second.
    p.chip_01 = std::max(health_01, p.chip_01 - dt_s * 0.35f);
    if (eng::UiImage* chip = p.chip.Get()) chip->fill_01 = p.chip_01;
    if (p.is_player && health->isDeathing) player_down = true;
    const bool shown = outcome_.empty() && !health->isDeathing;
    if (!shown) p.placed = false;  // placed anew when shown again: the view may move meanwhile
    const bool show = shown && place_bar(p, health->Owner()->Position() + eng::Vec3{0, barAbove_m, 0});
    if (bar->ActiveSelf() != show) bar->SetActive(show);
  }

  for (Spark& s : sparks_) s.age_s += dt_s;
  std::erase_if(sparks_, [](const Spark& s) { return s.age_s >= kSparkLife_s; });
  if (numbers_rising_) {
    // Cleared and then set again by any number still alive, so the loop is skipped once all have
    // faded, until the next Blow.
    numbers_rising_ = false;
    for (Number& n : numbers_) {
      if (n.age_s >= kNumberLife_s) continue;
      eng::Label* label = n.label.Get();
      if (!label) continue;
      n.age_s += dt_s;
      // Halfway, at 0.4 s, the number has risen 0.3 and its alpha is 0.75; at t = 1 it is hidden
      // and free again.
      const float t = n.age_s / kNumberLife_s;
      eng::Object* number = label->Owner()->Parent();
      const bool show = t < 1 && place(n.rect.Get(), n.at + eng::Vec3{0, 0.6f * t, 0});
      label->alpha = 1 - t * t;
      SyncShadow(*label, n.shadow.Get());
      if (number->ActiveSelf() != show) number->SetActive(show);
      if (n.age_s < kNumberLife_s) numbers_rising_ = true;
    }
  }

  const int left = M1_Mgr::AiAmount();
  // Guards the win: a count of 0 before any opponent has been counted does not end the battle.
  if (left > 0) had_opponents_ = true;
  if (opponents_ && left != shown_opponents_) {
    shown_opponents_ = left;
    opponents_->SetText(opponentsText + std::to_string(left));
    SyncShadow(*opponents_);
  }

  if (outcome_.empty()) {
    // Defeat is tested first, so a frame in which the player and the last opponent both fall is a
    // fail.
    if (player_down) {
      EndOfBattle(false);
    } else if (had_opponents_ && left == 0) {
      EndOfBattle(true);
    }
  } else {
    outcome_age_s_ += real_dt_s;
    const float t = outcome_age_s_;
    if (screen_flash_) {
      screen_flash_->alpha = 0.55f * std::max(0.0f, 1 - t / 0.45f);
      if (t > 0.45f && screen_flash_->Owner()->ActiveSelf()) screen_flash_->Owner()->SetActive(false);
    }
    if (banner_) {
      // Drops in large and settles, holds a moment, then fades.
      const float in = Smooth01(t / 0.25f);
      // Starts at 190 and settles at 110 after 0.25 s; halfway, at 0.125 s, it is 150.
      banner_->font_size = 110 + 80 * (1 - in);
      // Begins at 0.9 s and is done at 1.25 s, when the band is switched off, and the banner, its
      // child, with it.
      const float fade = 1 - Smooth01((t - 0.9f) / 0.35f);  // short: the window comes up over it
      banner_->alpha = in * fade;
      SyncShadow(*banner_);
      if (auto* band = banner_back_.Get()) {
        band->GetComponent<eng::UiImage>()->alpha = 0.6f * in * fade;
        if (fade <= 0 && band->ActiveSelf()) band->SetActive(false);
      }
    }
    if (cam && hero_) MoveEndCamera(*cam, *hero_, Smooth01(t / 1.4f));
  }
}

// Works from the fixed start shot_from_ and k rather than the camera's last position, so the path
// does not depend on the frame rate. Angle and radius are taken around the hero; at k = 0 the
// result is the starting place, at k = 1 the end shot.
void BattleHud::MoveEndCamera(eng::Camera& cam, const eng::Object& hero, float k) {
  const bool won = outcome_ == "win";
  const eng::Vec3 p = hero.Position();
  const eng::Vec3 from = shot_from_ - p;
  const float a0 = std::atan2(from.x, from.z);
  const float r0 = std::sqrt(from.x * from.x + from.z * from.z);
  // Win: round to the front of the player, face height; fail: up over the fallen one, turning a little.
  float a1 = won ? shot_heading_rad_ : a0 + 0.6f;
  const float r1 = won ? 3.6f : 2.4f, h1 = won ? 1.45f : 6.0f, look1 = won ? 1.55f : 0.2f;
  // Brings the difference into -pi to pi, so the camera takes the shorter way round: from 3.0 to
  // -3.0 is -6.0, which becomes about 0.283.
  float turn = std::remainder(a1 - a0, 2 * eng::kPi);
  const float a = a0 + turn * k, r = r0 + (r1 - r0) * k, h = from.y + (h1 - from.y) * k;
  const eng::Vec3 at = p + eng::Vec3{std::sin(a) * r, h, std::cos(a) * r};
  const eng::Vec3 look = p + eng::Vec3{0, 1.0f + (look1 - 1.0f) * k, 0};
  cam.Owner()->SetPosition(at);
  // A zero-length direction gives no rotation, so the last one is kept.
  if ((look - at).LengthSquared() > 1e-6f) cam.Owner()->SetRotation(eng::Quat::LookRotation(look - at));
}

void BattleHud::AddSparks(eng::ParticleList& out) {
  if (sparks_.empty()) return;
  const eng::Camera* cam = eng::RenderScene::Of(GetEngine()).MainCamera();
  const eng::Vec3 eye = cam ? cam->Owner()->Position() : eng::Vec3{};
  for (Spark& s : sparks_) {
    if (!s.aimed) {
      // Sparks fly out on a fixed pattern turned by the blow's number.
      const float turn = static_cast<float>(s.pattern) * 2.39996f;  // the golden angle
      for (int i = 0; i < kSparksPerBlow; ++i) {
        // The middle of slice i of a sphere cut into kSparksPerBlow slices: y goes from near 1
        // down to near -1, and r is the circle's radius at that height. The 0.8 and 0.2 below then
        // shift the burst upward, y = -1 becoming -0.6.
        const float k = (static_cast<float>(i) + 0.5f) / kSparksPerBlow;
        const float y = 1 - 2 * k;
        const float r = std::sqrt(std::max(0.0f, 1 - y * y));
        const float phi = static_cast<float>(i) * 2.39996f + turn;
        s.dirs[i] = {r * std::cos(phi), y * 0.8f + 0.2f, r * std::sin(phi)};
      }
      s.aimed = true;
    }
    // Drawn a little in front of the part, toward the eye, so the body does not hide it.
    const eng::Vec3 at = cam ? s.at + (eye - s.at).Normalized() * 0.3f : s.at;
    const float t = s.age_s / kSparkLife_s;
    const float ease = 1 - (1 - t) * (1 - t);
    // A bright core, then the sparks flying out.
    out.Add(at, (s.head ? 0.5f : 0.4f) * (0.7f + 0.6f * ease), {1, 0.85f, 0.5f}, 1 - t * t, 1);
    const float reach_m = (s.head ? 0.75f : 0.55f) * ease;
    const float size_m = 0.13f * (1 - t) + 0.04f;
    const eng::Vec3 colour{1, 0.8f - 0.35f * t, 0.3f};
    const float alpha = 1 - 0.7f * t;
    for (const eng::Vec3& dir : s.dirs) out.Add(at + dir * reach_m, size_m, colour, alpha, 1);
  }
}

void BattleHud::OnEnable() {
  if (source_added_) return;
  spark_source_ = eng::ParticleSource::Bind(this, &BattleHud::AddSparks);
  eng::RenderScene::Of(GetEngine()).AddParticleSource(spark_source_);
  source_added_ = true;
}

void BattleHud::OnDisable() {
  if (!source_added_) return;
  // Find may give null when there is no render scene, and then there is nothing to remove the
  // source from.
  if (auto* scene = eng::RenderScene::Find(GetEngine())) scene->RemoveParticleSource(spark_source_);
  source_added_ = false;
  // Sparks left over would be drawn again after the next OnEnable.
  sparks_.clear();
}

// The source is bound to this object, so it has to leave the scene before the object goes; after
// an earlier OnDisable the flag makes this do nothing.
void BattleHud::OnDestroy() { OnDisable(); }
