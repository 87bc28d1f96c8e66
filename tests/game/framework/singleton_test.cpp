// Persistent singletons and the current window group.
#include <gtest/gtest.h>

#include "engine/core/scene.h"
#include "game/framework/Singleton.h"
#include "game/framework/UIGroup.h"
#include "game/scenes/ScenarioMgr.h"
#include "tests/support/game_fixture.h"

namespace {

constexpr int kMainMenu = 1, kBattle = 2;

using Singletons = GameFixture;

TEST_F(Singletons, InstanceWithNoSceneCopyMakesOneThatSurvivesLoads) {
  ASSERT_TRUE(engine.Scenes().LoadNow(0));
  // Makes sure that scene 0 brings no copy, so the call below has to create the object itself.
  ASSERT_EQ(engine.FindComponent<ScenarioMgr>(), nullptr);
  ScenarioMgr* mgr = ScenarioMgr::Instance();
  ASSERT_NE(mgr, nullptr);
  EXPECT_EQ(mgr->Owner()->Name(), "ScenarioMgr");
  EXPECT_TRUE(mgr->Owner()->KeptAcrossLoads());
  ASSERT_TRUE(engine.Scenes().LoadNow(kBattle));
  // The load replaces the scene, yet the same pointer must come back, because the object made on
  // demand is kept across loads.
  EXPECT_EQ(ScenarioMgr::Instance(), mgr);
  EXPECT_FALSE(mgr->IsDestroyed());
}

TEST_F(Singletons, SecondCopyInALoadedSceneDestroysItselfAtCreation) {
  ASSERT_TRUE(engine.Scenes().LoadNow(kMainMenu));  // carries a ScenarioMgr
  ScenarioMgr* first = ScenarioMgr::Instance();
  ASSERT_NE(first, nullptr);
  // An instance made on demand is named after its class, so any other name shows that the scene's
  // copy was adopted.
  EXPECT_NE(first->Owner()->Name(), "ScenarioMgr") << "taken from the scene, not made";
  ASSERT_TRUE(engine.Scenes().LoadNow(kMainMenu));  // again: a second copy appears and leaves
  EXPECT_EQ(ScenarioMgr::Instance(), first);
  EXPECT_EQ(engine.FindComponents<ScenarioMgr>().size(), 1u);
}

TEST_F(Singletons, DestroyedHolderIsReplacedByALiveOne) {
  ScenarioMgr* first = ScenarioMgr::Instance();
  // The reference turns false once its target is destroyed, which the raw pointer cannot show;
  // that pointer must not be followed after the next line.
  eng::Ref<ScenarioMgr> first_ref = first;
  engine.DestroyNow(first->Owner());
  ScenarioMgr* second = ScenarioMgr::Instance();
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(first_ref);
  EXPECT_FALSE(second->IsDestroyed());
}

struct Counted : SingletonClass<Counted> {
  // Counts constructions, since comparing addresses alone would not reveal a second object made
  // and thrown away.
  static inline int made = 0;
  Counted() { ++made; }
};

TEST(SingletonClassTest, MadeOnceOnFirstAccess) {
  // The instance belongs to the process, so it is dropped before the counter is cleared; the first
  // access then has to construct it.
  Counted::ResetInstanceForTests();
  Counted::made = 0;
  Counted& a = Counted::Instance();
  Counted& b = Counted::Instance();
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(Counted::made, 1);
}

TEST_F(Singletons, CurrentGroupIsTheLastCreated) {
  ASSERT_TRUE(engine.Scenes().LoadNow(kBattle));
  UIGroup* first = UIMgr::CurrentUIGroup.Get();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(engine.Scenes().LoadNow(kBattle));
  UIGroup* second = UIMgr::CurrentUIGroup.Get();
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(second->IsDestroyed());
  // Compared with the group found in the scene and not with the first pointer, whose memory may
  // have been reused after the second load.
  EXPECT_EQ(engine.FindComponent<UIGroup>(), second);
}

}  // namespace
