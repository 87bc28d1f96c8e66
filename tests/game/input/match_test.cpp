// A headless match in the shipped battle scene, played only through scripted
// presses: the player walks towards the opponents and clubs them until one
// dies of its blows and bleeding (nothing here touches health).
#include <gtest/gtest.h>

#include "engine/input/input.h"
#include "game/combat/Damage.h"
#include "game/combat/M1_Mgr.h"
#include "game/combat/PuppetCtrl.h"
#include "tests/support/game_fixture.h"

namespace {

class HeadlessMatch : public GameFixture {};

TEST_F(HeadlessMatch, ScriptedPressesWalkThePlayerInAndStrikeUntilAnOpponentDies) {
  ASSERT_TRUE(engine.Scenes().LoadNow(2));
  eng::Object* player = engine.Find("Player");
  ASSERT_TRUE(player);
  eng::InputSystem& input = eng::InputSystem::Of(engine);
  // Walk forward, towards Opponent1, for half a second; then the club (K) five times a second.
  ASSERT_TRUE(input.ScheduleControl(0.0, "<Keyboard>/w", {1, 0}));
  ASSERT_TRUE(input.ScheduleControl(0.5, "<Keyboard>/w", {0, 0}));
  for (double t = 0.6; t < 90; t += 0.2) {
    input.ScheduleControl(t, "<Keyboard>/k", {1, 0});
    input.ScheduleControl(t + 0.05, "<Keyboard>/k", {0, 0});
  }
  const float start_z = player->Position().z;
  Frames(40);
  EXPECT_GT(player->Position().z - start_z, 0.2f) << "walked towards the opponents";
  EXPECT_EQ(M1_Mgr::AiAmount(), 3);

  PuppetCtrl* fallen = nullptr;
  for (int frame = 0; frame < 60 * 90 && !fallen; ++frame) {
    Frames(1);
    for (PuppetCtrl* c : engine.FindComponents<PuppetCtrl>())
      if (c->CtrlType == CtrlType::AI && c->isDeathing) fallen = c;
  }
  ASSERT_TRUE(fallen) << "no opponent died in 90 s of clubbing";
  EXPECT_LE(fallen->GetComponent<PuppetHealth>()->currentHealth, 0);
  EXPECT_EQ(M1_Mgr::AiAmount(), 2);
  EXPECT_FALSE(player->GetComponent<PuppetCtrl>()->isDeathing) << "the player outlived it";
}

}  // namespace
