// The bridge's receive, queue and per-frame dispatch, and the channel
// components' reply routing.
#include <string>
#include <vector>

#include "tests/game/shell/shell_fixture.h"

using Vornak::GameEntry;

namespace {

class BridgeTest : public ShellFixture {};

TEST_F(BridgeTest, RegistryHoldsTheEntrysComponents) {
  EXPECT_NE(GameEntry::CommonSDK(), nullptr);
  EXPECT_EQ(GameEntry::OPPOSDK()->Owner()->Name(), "OPPOSDK");
  EXPECT_EQ(GameEntry::VIVOSDK()->Owner()->Name(), "VIVOSDK");
  EXPECT_EQ(GameEntry::HUAWEISDK()->Owner()->Name(), "HUAWEISDK");
  EXPECT_EQ(GameEntry::OhayooSDK()->Owner()->Name(), "OhayooSDK");
  EXPECT_EQ(GameEntry::XiaoMiSDK()->Owner()->Name(), "XiaoMiSDK");
  EXPECT_EQ(GameEntry::Scene()->Owner()->Name(), "SceneMgr");
  eng::Object* receiver = engine.Find("KivoGameObject4Platform");
  ASSERT_NE(receiver, nullptr);
  EXPECT_TRUE(receiver->KeptAcrossLoads());
  EXPECT_EQ(GameEntry::CommonSDK()->m_CommonSDKHelper.Get(), receiver->GetComponent<CommonSDKHelper>());
}

TEST_F(BridgeTest, RewardedVideoReplyRunsTheHandlerInTheNextFrameAndAgainOnARepeat) {
  std::vector<int> codes;
  eng::LogCapture log;
  GameEntry::OPPOSDK()->OPPOADVideoPlay(std::nullopt, [&](int code) { codes.push_back(code); });
  EXPECT_TRUE(log.Has(eng::LogLevel::Info, "OPPO video play  =>"));
  Reply(R"({"iMsgId": 105, "iPararm1": 1, "extra": [1, 2]})");
  EXPECT_TRUE(codes.empty()) << "no handler runs inside the host's call";
  Frames(1);
  EXPECT_EQ(codes, std::vector<int>{1});
  Reply(R"({"iMsgId": 105, "iPararm1": 1})");
  Frames(1);
  EXPECT_EQ(codes, (std::vector<int>{1, 1}));
}

TEST_F(BridgeTest, RepliesOfOneFrameAreHandledInArrivalOrder) {
  std::vector<std::string> seen;
  GameEntry::OPPOSDK()->OPPOADInit(std::nullopt, [&](int c) { seen.push_back("init " + std::to_string(c)); });
  GameEntry::VIVOSDK()->VIVOADVideoPlay(std::nullopt, [&](int c) { seen.push_back("video " + std::to_string(c)); });
  GameEntry::HUAWEISDK()->HUAWEILogin(std::nullopt, [&](int c) { seen.push_back("login " + std::to_string(c)); });
  Reply(R"({"iMsgId": 307, "iPararm1": 0})");
  Reply(R"({"iMsgId": 101, "iPararm1": 1})");
  Reply(R"({"iMsgId": 205, "iPararm1": 2})");
  Frames(1);
  EXPECT_EQ(seen, (std::vector<std::string>{"login 0", "init 1", "video 2"}));
}

// Ids inside a channel's range reach its component, which logs events it does
// not route; ids outside every range vanish without a trace.
TEST_F(BridgeTest, DispatchByIdRange) {
  struct Case {
    int id;
    const char* error;  // nullptr: no log line at all
  };
  const Case cases[] = {
      {100, "PlatformMessage.PLATFORM_OPPO No EventId:0"},
      {199, "PlatformMessage.PLATFORM_OPPO No EventId:99"},
      {103, "PlatformMessage.PLATFORM_OPPO No EventId:3"},
      {500, "PlatformMessage.PLATFORM_XiaoMi No EventId:0"},
      {599, "PlatformMessage.PLATFORM_XiaoMi No EventId:99"},
      {408, "PlatformMessage.PLATFORM_Ohayoo No EventId:8"},
      {508, "PlatformMessage.PLATFORM_XiaoMi No EventId:8"},
      {207, "PlatformMessage.PLATFORM_VIVO No EventId:7"},
      {309, "PlatformMessage.PLATFORM_HUAWEI No EventId:9"},
      {99, nullptr},
      {600, nullptr},
      {0, nullptr},
      {-2, nullptr},
      {-105, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    eng::LogCapture log;
    Reply(R"({"iMsgId": )" + std::to_string(c.id) + R"(, "iPararm1": 1})");
    Frames(1);
    if (c.error) {
      EXPECT_TRUE(log.Has(eng::LogLevel::Error, c.error));
      EXPECT_EQ(log.Count(eng::LogLevel::Error), 1u);
    } else {
      EXPECT_TRUE(log.Lines().empty());
    }
  }
}

// Every reply id the game consumes runs the slot its request filled.
TEST_F(BridgeTest, EveryConsumedReplyIdReachesItsSlot) {
  int last = -1;
  auto h = [&](int c) { last = c; };
  struct Case {
    int id;
    std::function<void()> request;
  };
  const Case cases[] = {
      {101, [&] { GameEntry::OPPOSDK()->OPPOADInit(std::nullopt, h); }},
      {102, [&] { GameEntry::OPPOSDK()->OPPOGameCenterInit(std::nullopt, h); }},
      {105, [&] { GameEntry::OPPOSDK()->OPPOADVideoPlay(std::nullopt, h); }},
      {108, [&] { GameEntry::OPPOSDK()->OPPOADInsterVideoPlay(std::nullopt, h); }},
      {201, [&] { GameEntry::VIVOSDK()->VIVOADInit(std::nullopt, h); }},
      {202, [&] { GameEntry::VIVOSDK()->VIVOGameCenterInit(std::nullopt, h); }},
      {205, [&] { GameEntry::VIVOSDK()->VIVOADVideoPlay(std::nullopt, h); }},
      {208, [&] { GameEntry::VIVOSDK()->VIVOADInsterVideoPlay(std::nullopt, h); }},
      {301, [&] { GameEntry::HUAWEISDK()->HUAWEIADInit(std::nullopt, h); }},
      {302, [&] { GameEntry::HUAWEISDK()->HUAWEIGameCenterInit(std::nullopt, h); }},
      {305, [&] { GameEntry::HUAWEISDK()->HUAWEIADVideoPlay(std::nullopt, h); }},
      {307, [&] { GameEntry::HUAWEISDK()->HUAWEILogin(std::nullopt, h); }},
      {308, [&] { GameEntry::HUAWEISDK()->HUAWEIADInsterVideoPlay(std::nullopt, h); }},
      {401, [&] { GameEntry::OhayooSDK()->OhayooADInit(std::nullopt, h); }},
      {402, [&] { GameEntry::OhayooSDK()->OhayooGameCenterInit(std::nullopt, h); }},
      {405, [&] { GameEntry::OhayooSDK()->OhayooADVideoPlay(std::nullopt, h); }},
      {407, [&] { GameEntry::OhayooSDK()->OhayooLogin(std::nullopt, h); }},
      {501, [&] { GameEntry::XiaoMiSDK()->XiaoMiADInit(std::nullopt, h); }},
      {502, [&] { GameEntry::XiaoMiSDK()->XiaoMiGameCenterInit(std::nullopt, h); }},
      {505, [&] { GameEntry::XiaoMiSDK()->XiaoMiADVideoPlay(std::nullopt, h); }},
      {507, [&] { GameEntry::XiaoMiSDK()->XiaoMiLogin(std::nullopt, h); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    c.request();
    last = -1;
    eng::LogCapture log;
    Reply(R"({"iMsgId": )" + std::to_string(c.id) + R"(, "iPararm1": 7})");
    Frames(1);
    EXPECT_EQ(last, 7);
    EXPECT_EQ(log.Count(eng::LogLevel::Error), 0u);
  }
}

TEST_F(BridgeTest, ASecondRequestTakesOverTheSlot) {
  int first = 0, second = 0;
  GameEntry::HUAWEISDK()->HUAWEIADVideoPlay(std::nullopt, [&](int) { ++first; });
  GameEntry::HUAWEISDK()->HUAWEIADVideoPlay(std::nullopt, [&](int) { ++second; });
  Reply(R"({"iMsgId": 305, "iPararm1": 1})");
  Frames(1);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

// Outside input from the host: every bad reply is logged and dropped, and the
// replies queued behind it are still handled.
TEST_F(BridgeTest, BadRepliesAreLoggedAndDroppedAndTheQueueGoesOn) {
  const std::string deep = std::string(10000, '[') + std::string(10000, ']');
  const std::string huge = R"({"iMsgId": 105, "iPararm1": 1, "pad": ")" + std::string(200 * 1024, 'x') + "\"}";
  const std::string bad[] = {
      "not json",
      "",
      R"({"iPararm1": 1})",
      R"({"iMsgId": "105", "iPararm1": 1})",
      R"({"iMsgId": 105.5, "iPararm1": 1})",
      R"({"iMsgId": 4294967401, "iPararm1": 1})",
      R"({"iMsgId": -9223372036854775808, "iPararm1": 1})",
      R"({"iMsgId": 18446744073709551615, "iPararm1": 1})",
      R"([105, 1])",
      R"({"iMsgId": 105})",
      R"({"iMsgId": 105, "iPararm1": "1"})",
      R"({"iMsgId": 105, "iPararm1": 2147483648})",
      R"({"iMsgId": 105, "iPararm1": null})",
      deep,
      huge,
  };
  int runs = 0;
  GameEntry::OPPOSDK()->OPPOADVideoPlay(std::nullopt, [&](int code) { runs += code; });
  for (const std::string& text : bad) {
    SCOPED_TRACE(text.substr(0, 60));
    eng::LogCapture log;
    Reply(text);
    Reply(R"({"iMsgId": 105, "iPararm1": 1})");
    Frames(1);
    EXPECT_EQ(log.Count(eng::LogLevel::Error), 1u);
    EXPECT_EQ(runs, 1);
    runs = 0;
  }
}

TEST_F(BridgeTest, RoutedReplyWithAnEmptySlotDoesNothing) {
  eng::LogCapture log;
  Reply(R"({"iMsgId": 102, "iPararm1": 1})");
  Frames(1);
  EXPECT_EQ(log.Count(eng::LogLevel::Error), 0u);
}

TEST_F(BridgeTest, WithoutAHostRequestsLeaveNoTraceAndPlatformInfoIsEmpty) {
  eng::LogCapture log;
  GameEntry::CommonSDK()->SendKivoMessageToPlatform(105, std::nullopt);
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(GameEntry::CommonSDK()->GetPlatformInfo(), "");
  EXPECT_TRUE(log.Has(eng::LogLevel::Warning, "不存在安卓对象"));
}

}  // namespace
