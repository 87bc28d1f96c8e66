// Adverts end to end: the gate, the dispatcher, the channel component, the
// bridge and the desktop host, with the channel the host reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/shell/ads/ADSDK.h"
#include "game/shell/ads/Admanager.h"
#include "tests/game/shell/shell_fixture.h"

namespace {

using Vornak::ADParam::ADSDK;
using Vornak::ADParam::NativeType;

class AdsFlow : public ShellFixture {
 protected:
  AdsFlow() { host_config.channel = 2; }  // VIVO
  // The advert gate as the entry scene has it, on the shipped record.
  ADSDK* StartGate() {
    engine.BeginBatch();
    eng::Object* obj = engine.CreateObject("ADSDK");
    obj->AddComponent<ADSDK>();
    obj->AddComponent<Vornak::ADParam::Admanager>();
    engine.EndBatch();
    Frames(1);  // its first frame: the loops' first native and banner
    return ADSDK::Instance();
  }
  bool Received(int id) const {
    std::vector<int> ids = Sent();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  }
};

TEST_F(AdsFlow, NothingReachesTheHostBeforeConsent) {
  ADSDK* sdk = StartGate();
  ASSERT_NE(sdk, nullptr);
  sdk->Reward([] {});
  Frames(2);
  EXPECT_FALSE(Received(203));
  EXPECT_FALSE(Received(210));
  EXPECT_FALSE(Received(205));
}

TEST_F(AdsFlow, AfterConsentAdvertsGoToTheReportedChannelAndVideosPayOnCodeOne) {
  eng::ConsentGate::Open();
  ADSDK* sdk = StartGate();
  ASSERT_NE(sdk, nullptr);
  EXPECT_EQ(Vornak::PlatformMessage::mChannel, 2);
  EXPECT_TRUE(Received(210));  // the loop's native: VIVO's model-view advert
  EXPECT_TRUE(Received(203));  // the loop's banner
  sdk->ShowNativeAd(NativeType::Pause);
  int grants = 0;
  sdk->Reward([&grants] { ++grants; });
  ASSERT_TRUE(Received(205));
  ASSERT_TRUE(host->Reply(205, 0));
  Frames(2);
  EXPECT_EQ(grants, 0);
  sdk->Reward([&grants] { ++grants; });
  ASSERT_TRUE(host->Reply(205, 1));
  Frames(2);
  EXPECT_EQ(grants, 1);
}

}  // namespace
