// SceneComponent: the load behind the notice page.
#include "engine/core/scene.h"
#include "tests/game/shell/shell_fixture.h"

using Vornak::GameEntry;

namespace {

class SceneComponentTest : public ShellFixture {
 protected:
  // The base SetUp has to run first, because it creates the entry used here. The notice page hangs
  // below the entry's Canvas, so it is kept with the entry when the scene changes. It starts
  // hidden, so any later visibility comes from the load.
  void SetUp() override {
    ShellFixture::SetUp();
    notice = engine.CreateObject("pag_Advise", entry->FindChild("Canvas"));
    notice->SetActive(false);
    GameEntry::UI()->pag_Advise = notice;
    GameEntry::UI()->mysdk = entry;
  }
  eng::Object* notice = nullptr;
};

TEST_F(SceneComponentTest, TheNoticePageShowsUntilTheFrameTheLoadFinishes) {
  GameEntry::Scene()->LoadSceneAsync(1);
  EXPECT_TRUE(notice->ActiveSelf());
  EXPECT_TRUE(GameEntry::Scene()->IsID);
  EXPECT_EQ(GameEntry::Scene()->sceneID, 1);
  int frames = 0;
  // Loading takes an open number of frames, so the loop watches the active scene and gives up
  // after 10. The page must be visible before each of those frames.
  while (engine.Scenes().ActiveIndex() != 1 && frames < 10) {
    EXPECT_TRUE(notice->ActiveSelf()) << "frame " << frames;
    Frames(1);
    ++frames;
  }
  ASSERT_EQ(engine.Scenes().ActiveIndex(), 1);
  EXPECT_FALSE(notice->ActiveSelf()) << "hidden in the frame the load finished";
  // The shell came along: the registry still answers in the main menu.
  EXPECT_TRUE(entry->KeptAcrossLoads());
  EXPECT_NE(GameEntry::OPPOSDK(), nullptr);
  EXPECT_NE(engine.Find("KivoGameObject4Platform"), nullptr);
}

TEST_F(SceneComponentTest, ByNameAndARefusedLoad) {
  GameEntry::Scene()->LoadSceneAsync(std::string("MainMenu"));
  EXPECT_FALSE(GameEntry::Scene()->IsID);
  Frames(3);
  EXPECT_EQ(engine.Scenes().ActiveName(), "MainMenu");
  EXPECT_FALSE(notice->ActiveSelf());

  eng::LogCapture log;
  GameEntry::Scene()->LoadSceneAsync(std::string("NoSuchScene"));
  Frames(2);
  // At least one, because more than one part may report the refused load.
  EXPECT_GE(log.Count(eng::LogLevel::Error), 1u);
  EXPECT_EQ(engine.Scenes().ActiveName(), "MainMenu");
  EXPECT_FALSE(notice->ActiveSelf()) << "a refused load leaves no notice page behind";
}

}  // namespace
