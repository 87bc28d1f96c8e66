// Computer opponents, and one whole fight in the battle scene.
#include <gtest/gtest.h>

#include "engine/animation/animation.h"
#include "engine/core/scene.h"
#include "game/combat/BattleReport.h"
#include "tests/game/combat/combat_fixture.h"

namespace {

// An opponent (AI team) aimed at a standing player.
class Opponents : public CombatRig {
 protected:
  PuppetCtrl* player = Puppet("Player", {0, 0.02f, 0});
  PuppetCtrl* Opponent(eng::Vec3 at, bool switched_on = true) {
    PuppetCtrl* o = Puppet("Opponent", at, CtrlType::AI, PuppetTeam::Team2);
    auto* ai = o->Owner()->FindChild("Model")->GetComponent<PuppetAiMono>();
    ai->PlayerCtrl = player;
    ai->SetEnabled(switched_on);
    return o;
  }
  PuppetAiMono* Ai(PuppetCtrl* o) { return o->Owner()->FindChild("Model")->GetComponent<PuppetAiMono>(); }
};

TEST_F(Opponents, CountThemselvesWhenTheyBeginUnlessSwitchedOff) {
  Opponent({0, 0.02f, 6});
  Opponent({6, 0.02f, 0});
  PuppetCtrl* idle = Opponent({-6, 0.02f, 0}, /*switched_on=*/false);
  Frames(1);
  EXPECT_EQ(M1_Mgr::AiAmount(), 2);
  idle->PuppetDeath();  // never counted, still lowers the count
  EXPECT_EQ(M1_Mgr::AiAmount(), 1);
}

TEST_F(Opponents, WithinReachTheyStrikeAtOnceOtherwiseTheyPursue) {
  struct Case {
    const char* what;
    float distance;
    bool attacks;
  } cases[] = {{"exactly at attackRange", 2.0f, true}, {"on the player's spot", 0.0f, true},
               {"just out of reach", 2.05f, false},    {"fifty units away", 50.0f, false}};
  player->Owner()->SetActive(false);  // a target without colliders: no blows disturb the decision
  for (const auto& c : cases) {
    player->Owner()->SetPosition({0, 0.02f, 0});
    PuppetCtrl* o = Opponent({0, 0.02f, c.distance});
    o->CC->SetEnabled(false);  // keep it where it stands: only its decisions are under test
    Ai(o)->attackRange = 2.0f;
    Frames(1);  // first frame: the routine's first pass
    EXPECT_EQ(o->isAttacking, c.attacks) << c.what;
    if (c.attacks) {
      EXPECT_EQ(o->inputMoveValue, eng::Vec2(0, 0)) << c.what;
    } else {
      EXPECT_NEAR(o->inputMoveValue.y, -1.0f, 1e-4f) << c.what;  // towards -z, where the player is
    }
    engine.DestroyNow(o->Owner());
  }
}

TEST_F(Opponents, WalkStraightAtThePlayerAndTurnToFaceIt) {
  PuppetCtrl* o = Opponent({6, 0.02f, 6});
  Frames(60);  // one second
  eng::Vec3 p = o->Owner()->Position();
  EXPECT_LT(p.x, 6.0f);
  EXPECT_NEAR(p.x, p.z, 0.05f);  // on the diagonal towards the origin
  eng::Vec3 facing = Ai(o)->Owner()->Forward();
  EXPECT_LT(facing.x, -0.5f);
  EXPECT_LT(facing.z, -0.5f);
}

// The battle scene as shipped: three opponents walk up to a standing player.
class Fight : public GameFixture {
 protected:
  Fight() {
    EXPECT_TRUE(engine.Scenes().LoadNow(2));
    for (PuppetCtrl* c : engine.FindComponents<PuppetCtrl>()) (c->CtrlType == CtrlType::Player ? player : opponent) = c;
    group = engine.FindComponent<InGameGroup>();
  }
  PuppetCtrl* player = nullptr;
  PuppetCtrl* opponent = nullptr;  // the last listed
  InGameGroup* group = nullptr;
};

TEST_F(Fight, OpponentsWalkUpStrikeThroughThePhysicsAndKillThePlayer) {
  ASSERT_TRUE(player && opponent && group);
  PuppetHealth* health = player->GetComponent<PuppetHealth>();
  float start_distance = eng::Distance(player->Owner()->Position(), opponent->Owner()->Position());
  Frames(1);
  EXPECT_EQ(M1_Mgr::AiAmount(), 3);

  // Until the first blow lands, nothing but opponents walking.
  int frames = 1;
  while (health->currentHealth == health->maxHealth && frames < 60 * 30) {
    Frames(1);
    ++frames;
  }
  ASSERT_LT(health->currentHealth, health->maxHealth) << "no blow landed in 30 s";
  EXPECT_LT(eng::Distance(player->Owner()->Position(), opponent->Owner()->Position()), start_distance);
  // The first blows are whole table rows: some part bled for the first time.
  int struck_parts = 0;
  for (DamageablePart* part : engine.FindComponents<DamageablePart>()) {
    if (part->hasHit && part->GetComponentInParent<PuppetCtrl>() == player) ++struck_parts;
  }
  EXPECT_GE(struck_parts, 1);

  // With the clock stopped nobody moves or bleeds.
  engine.GetClock().SetTimeScale(0);
  int frozen = health->currentHealth;
  eng::Vec3 where = opponent->Owner()->Position();
  Frames(120);
  EXPECT_EQ(health->currentHealth, frozen);
  EXPECT_EQ(opponent->Owner()->Position(), where);
  engine.GetClock().SetTimeScale(1);

  while (!player->isDeathing && frames < 60 * 60) {
    Frames(1);
    ++frames;
  }
  EXPECT_TRUE(player->isDeathing) << "the player was still alive after 60 s";
  EXPECT_EQ(player->CurrentState, StateEnum::Death);
  Frames(120);  // lethal damage keeps coming; the window is asked for once
  EXPECT_EQ(group->ShownCount(InGameWndEnum::FailWnd), 1);
  EXPECT_EQ(group->ShownCount(InGameWndEnum::WinWnd), 0);
  EXPECT_EQ(player->AC->CurrentStateName(), "Death");
  EXPECT_LT(player->Owner()->FindChild("Model/Hips/Body/Head")->Position().y, 0.6f);  // lying down

  std::string report = BattleReport(engine);
  EXPECT_NE(report.find("puppet Player team=Team1 health="), std::string::npos);
  EXPECT_NE(report.find(" dead\n"), std::string::npos);
  EXPECT_NE(report.find("living opponents: 3\n"), std::string::npos);
}

}  // namespace
