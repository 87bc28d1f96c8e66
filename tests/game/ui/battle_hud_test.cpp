// The battle's heads-up display: bars that follow health and heads, blows seen
// as marks, the opponents left, the end of the battle; and a battle that plays
// the same with it as without it.
#include "game/ui/BattleHud.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/resources.h"
#include "engine/render/components.h"
#include "engine/render/render_scene.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui_system.h"
#include "game/combat/BattleReport.h"
#include "tests/game/combat/combat_fixture.h"

namespace {

class Hud : public CombatRig {
 protected:
  Hud() {
    eng::Object* eye = engine.CreateObject("Eye");
    cam = eye->AddComponent<eng::Camera>();
    player = Puppet("Player", {0, 0.02f, 0});
    opponent = Puppet("Opponent", {0, 0.02f, 6}, CtrlType::AI, PuppetTeam::Team2);
    hud_root = engine.GetResources().Instantiate("UI/BattleHud");
    hud = hud_root ? hud_root->GetComponent<BattleHud>() : nullptr;
    if (player) cam->target = player->Owner();
  }
  eng::Object* Bar(const std::string& puppet) const { return hud_root->FindChild("Bar_" + puppet); }
  float Fill(const std::string& puppet) const {
    return Bar(puppet)->FindChild("Fill")->GetComponent<eng::UiImage>()->fill_01;
  }
  // `bone`: "Body", "Body/Head"...
  static eng::MeshRenderer* MeshOf(PuppetCtrl* p, const std::string& bone) {
    eng::Object* mesh = p->Owner()->FindChild("Model/Hips/" + bone + "/Mesh");
    EXPECT_NE(mesh, nullptr) << bone;
    return mesh ? mesh->GetComponent<eng::MeshRenderer>() : nullptr;
  }

  eng::Camera* cam = nullptr;
  PuppetCtrl* player = nullptr;
  PuppetCtrl* opponent = nullptr;
  eng::Object* hud_root = nullptr;
  BattleHud* hud = nullptr;
};

TEST_F(Hud, BarsFollowHealthAndStandOverTheHeads) {
  ASSERT_TRUE(player && opponent && hud);
  Frames(2);
  EXPECT_EQ(hud->TrackedPuppets(), 2);
  for (const char* name : {"Player", "Opponent"}) {
    ASSERT_NE(Bar(name), nullptr) << name;
    EXPECT_TRUE(Bar(name)->ActiveSelf()) << name;
    EXPECT_FLOAT_EQ(Fill(name), 1.0f) << name;
  }
  // The opponent stands farther up the picture than the player, and higher than its own feet.
  auto y_of = [&](const char* name) { return Bar(name)->GetComponent<eng::RectTransform>()->anchored_position.y; };
  EXPECT_GT(y_of("Opponent"), y_of("Player") - 1);
  eng::Vec2 feet;
  ASSERT_TRUE(cam->WorldToViewport(opponent->Owner()->Position(), 1334.0f / 750.0f, feet));
  EXPECT_GT(y_of("Opponent"), feet.y * hud_root->GetComponent<eng::Canvas>()->Size().y);

  auto* health = opponent->GetComponent<PuppetHealth>();
  health->Damage(health->maxHealth / 4);
  Frames(1);
  EXPECT_NEAR(Fill("Opponent"), 0.75f, 1e-4f);
  // The pale chip lags behind the bar, then catches up.
  auto* chip = Bar("Opponent")->FindChild("Chip")->GetComponent<eng::UiImage>();
  EXPECT_GT(chip->fill_01, 0.9f);
  Frames(120);
  EXPECT_NEAR(chip->fill_01, 0.75f, 1e-4f);

  health->Damage(health->maxHealth);  // dead: its bar goes
  Frames(1);
  EXPECT_FALSE(Bar("Opponent")->ActiveSelf());
}

// Each frame's bars are placed by the camera as it stands in that frame (it
// moves before the HUD looks), exactly where WorldToViewport puts them.
TEST_F(Hud, BarsArePlacedByTheCameraOfTheirFrame) {
  ASSERT_TRUE(player && opponent && hud);
  Frames(2);
  const eng::Vec2 size = hud_root->GetComponent<eng::Canvas>()->Size();
  struct Step {
    eng::Vec3 player_at;
    float turn_deg;
    float fov_deg;
  };
  for (const Step& step : {Step{{0.5f, 0.02f, 0}, 20, 50}, Step{{0.5f, 0.02f, -1}, -35, 50},
                           Step{{-1, 0.02f, 0.5f}, 10, 70}, Step{{-1, 0.02f, 0.5f}, 0, 40}}) {
    player->Owner()->SetPosition(step.player_at);
    player->Owner()->Rotate(eng::Vec3::Up(), step.turn_deg);
    cam->fov_deg = step.fov_deg;
    const eng::Vec3 eye_before = cam->Owner()->Position();
    Frames(1);
    EXPECT_NE(cam->Owner()->Position(), eye_before) << "the camera follows";
    eng::Vec2 v;
    ASSERT_TRUE(cam->WorldToViewport(opponent->Owner()->Position() + eng::Vec3{0, hud->barAbove_m, 0},
                                     1334.0f / 750.0f, v));
    EXPECT_EQ(Bar("Opponent")->GetComponent<eng::RectTransform>()->anchored_position,
              (eng::Vec2{v.x * size.x, v.y * size.y}));
  }
}

// A bar over a puppet that stands still under a still camera keeps its place;
// any one thing that places it, changed, moves it where WorldToViewport says.
TEST_F(Hud, AStillBarMovesWithEachThingThatPlacesIt) {
  ASSERT_TRUE(player && opponent && hud);
  cam->target = nullptr;
  cam->Owner()->SetPosition({0, 2, -3});
  Frames(10);
  auto bar_at = [&] { return Bar("Opponent")->GetComponent<eng::RectTransform>()->anchored_position; };
  struct Change {
    const char* what;
    void (*apply)(PuppetCtrl& opponent, eng::Camera& cam, BattleHud& hud);
  } changes[] = {
      {"nothing", [](PuppetCtrl&, eng::Camera&, BattleHud&) {}},
      {"the puppet steps aside", [](PuppetCtrl& o, eng::Camera&, BattleHud&) {
         o.Owner()->SetPosition(o.Owner()->Position() + eng::Vec3{0.3f, 0, 0});
       }},
      {"the camera moves", [](PuppetCtrl&, eng::Camera& c, BattleHud&) { c.Owner()->SetPosition({0.5f, 2, -3}); }},
      {"the camera turns", [](PuppetCtrl&, eng::Camera& c, BattleHud&) {
         c.Owner()->SetRotation(eng::Quat::AngleAxis(5, eng::Vec3::Up()));
       }},
      {"the lens widens", [](PuppetCtrl&, eng::Camera& c, BattleHud&) { c.fov_deg = 70; }},
      {"the bar rises", [](PuppetCtrl&, eng::Camera&, BattleHud& h) { h.barAbove_m = 2.6f; }},
      {"the screen widens", [](PuppetCtrl&, eng::Camera& c, BattleHud&) {
         eng::UiSystem::Of(c.GetEngine()).SetScreenSize_px(1500, 750);
       }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    const eng::Vec2 before = bar_at();
    c.apply(*opponent, *cam, *hud);
    Frames(1);
    const eng::UiSystem& ui = eng::UiSystem::Of(engine);
    const float aspect = static_cast<float>(ui.ScreenWidth_px()) / static_cast<float>(ui.ScreenHeight_px());
    const eng::Vec2 size = hud_root->GetComponent<eng::Canvas>()->Size();
    eng::Vec2 v;
    ASSERT_TRUE(cam->WorldToViewport(opponent->Owner()->Position() + eng::Vec3{0, hud->barAbove_m, 0}, aspect, v));
    EXPECT_EQ(bar_at(), (eng::Vec2{v.x * size.x, v.y * size.y}));
    if (std::string_view(c.what) != "nothing") {
      EXPECT_NE(bar_at(), before);
    }
  }
}

TEST_F(Hud, BlowsMakeSparksNumbersAndAHeadBlowShakesThePicture) {
  ASSERT_TRUE(player && opponent && hud);
  Frames(2);
  eng::ParticleList particles;
  eng::RenderScene::Of(engine).CollectParticles(particles);
  EXPECT_EQ(particles.Size(), 0u);

  MeshOf(opponent, "Body")->Flash(0.15f);  // as DamageablePart does on a blow
  Frames(1);
  EXPECT_EQ(hud->BlowsSeen(), 1);
  eng::RenderScene::Of(engine).CollectParticles(particles);
  EXPECT_GT(particles.Size(), 10u);
  EXPECT_EQ(cam->ShakeOffset().Length(), 0) << "a body blow does not shake";
  int numbers = 0;
  for (eng::Object* child : hud_root->Children()) {
    if (child->Name() == "Number" && child->ActiveSelf()) {
      ++numbers;
      EXPECT_EQ(child->GetComponent<eng::Label>()->Text(), "-300");
    }
  }
  EXPECT_EQ(numbers, 1);

  MeshOf(opponent, "Body/Head")->Flash(0.15f);
  Frames(1);
  EXPECT_EQ(hud->BlowsSeen(), 2);
  EXPECT_GT(cam->ShakeOffset().Length() + [&] { Frames(1); return cam->ShakeOffset().Length(); }(), 0);

  Frames(60);  // sparks and numbers are short-lived
  eng::RenderScene::Of(engine).CollectParticles(particles);
  EXPECT_EQ(particles.Size(), 0u);
  for (eng::Object* child : hud_root->Children()) {
    if (child->Name() == "Number") {
      EXPECT_FALSE(child->ActiveSelf());
    }
  }
  EXPECT_EQ(hud->BlowsSeen(), 2);  // the fading flash is no new blow

  // A blow after every number has gone shows one again, for its life only.
  auto shown_numbers = [&] {
    int n = 0;
    for (eng::Object* child : hud_root->Children()) n += child->Name() == "Number" && child->ActiveSelf();
    return n;
  };
  MeshOf(opponent, "Body")->Flash(0.15f);
  Frames(1);
  EXPECT_EQ(shown_numbers(), 1);
  Frames(60);
  EXPECT_EQ(shown_numbers(), 0);
}

// Blows are looked for only when some mesh started a flash since the last
// look: each flash of a frame is one blow, on any puppet; a mesh outside the
// puppets (here the stray one) starts none, yet a blow in its frame is seen.
TEST_F(Hud, EveryFlashOfAFrameIsOneBlow) {
  ASSERT_TRUE(player && opponent && hud);
  auto* stray = engine.CreateObject("Stray")->AddComponent<eng::MeshRenderer>();
  Frames(2);
  struct Case {
    const char* what;
    std::vector<eng::MeshRenderer*> flashed;
    int blows;
  };
  const Case cases[] = {
      {"none", {}, 0},
      {"a stray mesh", {stray}, 0},
      {"the stray and a part", {stray, MeshOf(opponent, "Body")}, 1},
      {"two puppets' parts", {MeshOf(player, "Body"), MeshOf(opponent, "Body/Head")}, 2},
      {"one part twice", {MeshOf(opponent, "Body"), MeshOf(opponent, "Body")}, 1},
  };
  for (const Case& c : cases) {
    const int before = hud->BlowsSeen();
    for (eng::MeshRenderer* mesh : c.flashed) mesh->Flash(0.15f);
    Frames(1);
    EXPECT_EQ(hud->BlowsSeen() - before, c.blows) << c.what;
    Frames(1);
    EXPECT_EQ(hud->BlowsSeen() - before, c.blows) << c.what << ": a frame with no flash sees none";
  }
}

TEST_F(Hud, CountsOpponentsAndPresentsTheEnd) {
  ASSERT_TRUE(player && opponent && hud);
  M1_Mgr::SetAiAmount(1);  // as the opponent's AI does when it begins (switched off here)
  Frames(2);
  auto* counter = hud_root->FindChild("OpponentsLeft/Text")->GetComponent<eng::Label>();
  EXPECT_EQ(counter->Text(), "剩余敌人 1");
  EXPECT_EQ(hud->Outcome(), "");

  auto* health = opponent->GetComponent<PuppetHealth>();
  health->Damage(health->maxHealth);
  Frames(2);
  EXPECT_EQ(counter->Text(), "剩余敌人 0");
  EXPECT_EQ(hud->Outcome(), "win");
  eng::Object* band = hud_root->FindChild("BannerBand");
  EXPECT_TRUE(band->ActiveSelf());
  EXPECT_EQ(band->FindChild("Banner/Text")->GetComponent<eng::Label>()->Text(), "胜利!");
  Frames(90);
  // The camera has come round in front of the player, looking at it.
  const eng::Vec3 to_camera = cam->Owner()->Position() - player->Owner()->Position();
  EXPECT_GT(eng::Dot(to_camera, player->Owner()->Forward()), 2.0f);
  EXPECT_LT(eng::Dot(cam->Owner()->Forward(), player->Owner()->Forward()), -0.5f);
  EXPECT_FALSE(Bar("Player")->ActiveSelf());
  Frames(200);
  EXPECT_FALSE(band->ActiveSelf());  // the banner is short

  // Once decided, it stays decided.
  player->GetComponent<PuppetHealth>()->Damage(1'000'000);
  Frames(2);
  EXPECT_EQ(hud->Outcome(), "win");
}

TEST_F(Hud, ThePlayersFallIsAFail) {
  ASSERT_TRUE(player && opponent && hud);
  Frames(2);
  player->GetComponent<PuppetHealth>()->Damage(1'000'000);
  Frames(2);
  EXPECT_EQ(hud->Outcome(), "fail");
  EXPECT_EQ(hud_root->FindChild("BannerBand/Banner/Text")->GetComponent<eng::Label>()->Text(), "失败");
}

// The same seeded battle, with the display and without it.
class HudOrNot : public GameFixture {
 protected:
  std::string Battle(bool with_hud) {
    engine.GetRandom().Seed(11);
    EXPECT_TRUE(engine.Scenes().LoadNow(2));
    if (!with_hud) {
      BattleHud* hud = engine.FindComponent<BattleHud>();
      EXPECT_NE(hud, nullptr);
      if (hud) engine.DestroyNow(hud->Owner());
    }
    Frames(60 * 12);
    return BattleReport(engine);
  }
};

TEST_F(HudOrNot, TheBattlePlaysTheSame) {
  const std::string without = Battle(false);
  const std::string with = Battle(true);
  EXPECT_EQ(with, without);
  EXPECT_NE(with.find("health="), std::string::npos);
}

}  // namespace
