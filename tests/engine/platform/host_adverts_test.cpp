// The desktop host's stand-in adverts: a video that runs to its end replies
// the policy's code, one closed early replies 0, videos play in turn, banner
// and native placeholders show and go.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/message.h"
#include "engine/platform/desktop_host.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/widgets.h"

namespace eng {
namespace {

// The fixed time step handed to every frame, so test time does not depend on how fast the machine
// is.
constexpr float kFrame_s = 1.0f / 60.0f;

class Inbox : public Component {
 public:
  std::vector<std::string> got;
  void Take(const std::string& text) { got.push_back(text); }
};

class HostAdvertsTest : public ::testing::Test {
 protected:
  // Config() is static because it runs in the initializer list, before the engine exists. The
  // operation, the default message table and the receiver object are all in place before the host
  // is installed, so a reply finds its target from the first frame on.
  HostAdvertsTest() : engine(Config()) {
    RegisterOperation<Inbox>("OnMessageFromPlatform2Kivo", &Inbox::Take);
    auto table = HostMessageTable::Load(BRAWLER_SOURCE_DIR "/assets/platform/host_messages.json");
    EXPECT_TRUE(table);
    HostMessageTable::SetDefault(*table);
    inbox = engine.CreateObject("KivoGameObject4Platform")->AddComponent<Inbox>();
    DesktopHostConfig config;
    // Short enough to play through in 120 frames; the countdown texts expected below follow from
    // this value.
    config.video_length_s = 2;
    auto h = std::make_unique<DesktopHost>(config);
    // The plain pointer is taken before ownership moves into InstallHost, and the tests use it
    // while the host stays installed.
    host = h.get();
    host->SetAdvertsVisible(true);
    InstallHost(engine, std::move(h));
  }
  static EngineConfig Config() {
    UiSystem::SetFontFile(BRAWLER_FONT_FILE);
    EngineConfig c;
    c.assets_dir = BRAWLER_SOURCE_DIR "/assets";
    return c;
  }
  // Adding a half rounds to the nearest frame count, so 0.1 s gives 6 frames even if the division
  // lands slightly below 6. Plain truncation could then run one frame too few.
  void Seconds(float s) {
    for (int i = 0; i < static_cast<int>(s / kFrame_s + 0.5f); ++i) engine.RunFrame(kFrame_s);
  }
  // Looked up anew at each call, since the screen comes and goes with the video; null when no
  // video screen is found.
  Label* Countdown() const {
    Object* o = engine.Find("DesktopHostAdverts/Video/Screen/Countdown");
    return o ? o->GetComponent<Label>() : nullptr;
  }
  Button* CloseButton() const {
    Object* o = engine.Find("Video/Close");
    return o ? o->GetComponent<Button>() : nullptr;
  }

  LogCapture log;
  Engine engine;
  Inbox* inbox = nullptr;
  DesktopHost* host = nullptr;
};

TEST_F(HostAdvertsTest, AVideoWatchedToTheEndEarnsItsReward) {
  host->SendKivoMessageToPlatform(105, std::nullopt);
  EXPECT_TRUE(host->VideoPlaying());
  ASSERT_NE(Countdown(), nullptr);
  EXPECT_EQ(Countdown()->Text(), "2");
  // After 90 frames 0.5 s of the 2 s video is left and the label reads 1, so the countdown rounds
  // up.
  Seconds(1.5f);
  EXPECT_EQ(Countdown()->Text(), "1");
  EXPECT_TRUE(inbox->got.empty());  // the reply waits for the video, not for the policy's delay
  // Another 36 frames bring the total to 2.1 s, just past the end, leaving a few frames for the
  // reply to arrive.
  Seconds(0.6f);
  EXPECT_FALSE(host->VideoPlaying());
  EXPECT_EQ(inbox->got, (std::vector<std::string>{R"({"iMsgId":105,"iPararm1":1})"}));
}

TEST_F(HostAdvertsTest, ClosingEarlyRepliesZeroAndTheNextVideoPlays) {
  // The second request arrives while the first video is on screen, so it has to wait its turn
  // instead of replacing it.
  host->SendKivoMessageToPlatform(205, std::nullopt);
  host->SendKivoMessageToPlatform(105, std::nullopt);
  Seconds(0.5f);
  ASSERT_NE(CloseButton(), nullptr);
  CloseButton()->Click();  // the player closes the first one
  Seconds(0.1f);
  EXPECT_EQ(inbox->got, (std::vector<std::string>{R"({"iMsgId":205,"iPararm1":0})"}));
  EXPECT_TRUE(host->VideoPlaying());
  // The waiting video starts with its full length: at most 0.1 s has played, and 1.9 s rounds up
  // to 2.
  EXPECT_EQ(Countdown()->Text(), "2");
  // Long enough for the whole 2 s video wherever in the last 0.1 s it began.
  Seconds(2.1f);
  EXPECT_EQ(inbox->got.back(), R"({"iMsgId":105,"iPararm1":1})");
}

TEST_F(HostAdvertsTest, BannerAndNativePlaceholdersShowAndGo) {
  host->SendKivoMessageToPlatform(103, std::nullopt);  // banner
  host->SendKivoMessageToPlatform(210, std::nullopt);  // VIVO's native advert
  Seconds(0.1f);
  EXPECT_TRUE(host->BannerShowing());
  EXPECT_TRUE(host->NativeShowing());
  // Closing the native advert must leave the banner alone, so each placeholder keeps its own
  // state.
  engine.Find("Native/Close")->GetComponent<Button>()->Click();
  Seconds(0.1f);
  EXPECT_FALSE(host->NativeShowing());
  EXPECT_TRUE(host->BannerShowing());
  // Nothing closes the banner here: it has to go by itself within these 30 s.
  Seconds(30);
  EXPECT_FALSE(host->BannerShowing());
  EXPECT_TRUE(inbox->got.empty());  // neither gets a reply
}

}  // namespace
}  // namespace eng
