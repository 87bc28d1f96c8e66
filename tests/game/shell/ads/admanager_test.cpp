// The dispatcher: which channel call each advert becomes, and when a video pays.
#include "game/shell/ads/Admanager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/shell/ads/ads_fixture.h"

namespace {

using Vornak::ADParam::Admanager;
using Strings = std::vector<std::string>;

// Each test sets the channel of the run, calls one method of the dispatcher and reads the outcome
// from the captured Info lines, so the text and order of the log stand in for the channel calls.
// The video tests go a step further: HostReply sends an answer back through the bridge and a
// counter shows how often the reward action ran. The channel is a static of PlatformMessage, so it
// has to be set before the call under test.
class AdmanagerTest : public AdsFixture {
 protected:
  AdmanagerTest() {
    eng::Object* obj = engine.CreateObject("ADSDK");
    ads = obj->AddComponent<Admanager>();
  }
  eng::Ref<Admanager> ads;
};

TEST_F(AdmanagerTest, ChannelTables) {
  // Whole lists are compared, so an extra line fails as much as a missing one. Channels 0, 4, 6
  // and -1 give only the dispatcher's own line. The native number is 10 on channel 2 but 4 on
  // channels 1, 3 and 5.
  struct Case {
    int channel;
    Strings banner, native, video;
  } cases[] = {
      {0, {"KIVO_ANDROID banner"}, {"KIVO_ANDROID 原生"}, {"观看视频"}},
      {1,
       {"KIVO_ANDROID banner", "OPPO OPPOCommon =>3"},
       {"KIVO_ANDROID 原生", "OPPO OPPOCommon =>4"},
       {"观看视频", "OPPO video play  =>"}},
      {2,
       {"KIVO_ANDROID banner", "VIVO VIVOCommon =>3"},
       {"KIVO_ANDROID 原生", "VIVO VIVOCommon =>10"},
       {"观看视频", "VIVO video play  =>"}},
      {3,
       {"KIVO_ANDROID banner", "HUAWEI HUAWEICommon =>3"},
       {"KIVO_ANDROID 原生", "HUAWEI HUAWEICommon =>4"},
       {"观看视频", "HUAWEI video play  =>"}},
      {4, {"KIVO_ANDROID banner"}, {"KIVO_ANDROID 原生"}, {"观看视频"}},
      {5,
       {"KIVO_ANDROID banner", "XiaoMi XiaoMiCommon =>3"},
       {"KIVO_ANDROID 原生", "XiaoMi XiaoMiCommon =>4"},
       {"观看视频", "XiaoMi video play  =>"}},
      {6, {"KIVO_ANDROID banner"}, {"KIVO_ANDROID 原生"}, {"观看视频"}},
      {-1, {"KIVO_ANDROID banner"}, {"KIVO_ANDROID 原生"}, {"观看视频"}},
  };
  for (const Case& c : cases) {
    SetChannel(c.channel);
    // All three captures stay alive to the end of the round, so each one is read straight after
    // its own call, before the next call can log.
    eng::LogCapture banner;
    ads->showBannerAD();
    EXPECT_EQ(Infos(banner), c.banner) << "channel " << c.channel;
    eng::LogCapture native;
    ads->showNativeAD();
    EXPECT_EQ(Infos(native), c.native) << "channel " << c.channel;
    eng::LogCapture video;
    ads->WatchVideo([] {});
    EXPECT_EQ(Infos(video), c.video) << "channel " << c.channel;
    EXPECT_EQ(banner.Count(eng::LogLevel::Error) + native.Count(eng::LogLevel::Error), 0u);
  }
}

TEST_F(AdmanagerTest, OppoWithTopShowsNoBannerOrNativeButPlaysVideos) {
  SetChannel(1);
  // With top set, channel 1 loses the "=>3" and "=>4" lines that the table above expects; the
  // video line stays.
  ads->top = engine.CreateObject("Top");
  eng::LogCapture logs;
  ads->showBannerAD();
  ads->showNativeAD();
  ads->WatchVideo({});
  EXPECT_EQ(Infos(logs), (Strings{"KIVO_ANDROID banner", "KIVO_ANDROID 原生", "观看视频", "OPPO video play  =>"}));
}

TEST_F(AdmanagerTest, VideoPaysOnlyForCodeOneEachTime) {
  // The reply id is the channel number times 100 plus 5, so channel 3 is answered with 305.
  struct Case {
    int channel, reply_id;
  } cases[] = {{1, 105}, {2, 205}, {3, 305}, {5, 505}};
  for (const Case& c : cases) {
    SetChannel(c.channel);
    int grants = 0;
    ads->WatchVideo([&grants] { ++grants; });
    eng::LogCapture logs;
    // Codes 0 and 2 lie on both sides of 1, which rules out a test for "not zero" or "at least
    // one". HostReply runs a frame itself, so the counter can be read at once.
    HostReply(c.reply_id, 0);
    HostReply(c.reply_id, 2);
    EXPECT_EQ(grants, 0) << c.channel;
    EXPECT_FALSE(logs.Has(eng::LogLevel::Info, "激励视频"));
    HostReply(c.reply_id, 1);
    EXPECT_EQ(grants, 1) << c.channel;
    EXPECT_TRUE(logs.Has(eng::LogLevel::Info, "激励视频"));
    HostReply(c.reply_id, 1);  // the channel keeps its handler: a repeated reply pays again
    EXPECT_EQ(grants, 2) << c.channel;
  }
}

TEST_F(AdmanagerTest, TwoVideosBeforeTheFirstAnswerPayOnlyTheSecond) {
  SetChannel(2);
  int first = 0, second = 0;
  ads->WatchVideo([&first] { ++first; });
  ads->WatchVideo([&second] { ++second; });
  // One reply arrives for two requests. The later action has taken the place of the earlier one on
  // this channel, so the first is lost and not queued.
  HostReply(205, 1);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST_F(AdmanagerTest, OhayooVideoNeverPaysAndEmptyActionIsHarmless) {
  SetChannel(4);
  int grants = 0;
  ads->WatchVideo([&grants] { ++grants; });
  // 405 follows the same numbering as the paying channels, and still the action does not run.
  HostReply(405, 1);
  EXPECT_EQ(grants, 0);
  SetChannel(3);
  ads->WatchVideo({});
  eng::LogCapture logs;
  HostReply(305, 1);
  // This line is written on the paying path, so it shows that the reply got that far and met the
  // empty action there.
  EXPECT_TRUE(logs.Has(eng::LogLevel::Info, "激励视频"));
}

TEST_F(AdmanagerTest, MoreGamesOnlyOnOppo) {
  for (int channel : {0, 1, 2, 3, 4, 5}) {
    SetChannel(channel);
    eng::LogCapture logs;
    ads->moregame();
    EXPECT_EQ(logs.Has(eng::LogLevel::Info, "OPPO OPPOCommon =>12"), channel == 1) << channel;
  }
}

TEST_F(AdmanagerTest, MoreButtonVisibleOnlyOnOppo) {
  for (int channel : {0, 1, 2, 4}) {
    SetChannel(channel);
    eng::Object* obj = engine.CreateObject("Dispatcher");
    eng::Object* btn = engine.CreateObject("MoreBtn");
    // A fresh dispatcher and button for each channel keep the state of one round out of the next.
    // moreBtn is assigned after AddComponent, so a frame has to run before the button is read.
    eng::Ref<Admanager> d = obj->AddComponent<Admanager>();
    d->moreBtn = btn;
    Frames(1);
    EXPECT_EQ(btn->ActiveSelf(), channel == 1) << channel;
  }
}

TEST_F(AdmanagerTest, MissingChannelComponentIsAnErrorNotACrash) {
  engine.DestroyNow(engine.Find("GameEntry/VIVOSDK"));
  SetChannel(2);
  int grants = 0;
  eng::LogCapture logs;
  ads->showBannerAD();
  ads->showNativeAD();
  ads->WatchVideo([&grants] { ++grants; });
  // One error for each of the three calls: every call looks for the component again and reports it
  // missing.
  EXPECT_EQ(logs.Count(eng::LogLevel::Error), 3u);
  EXPECT_TRUE(logs.Contains(eng::LogLevel::Error, "no VIVOSDK component"));
  EXPECT_EQ(grants, 0);
}

}  // namespace
