// The bridge's receive, queue and per-frame dispatch, and the channel
// components' reply routing.
#include <map>
#include <string>
#include <vector>

#include "tests/game/shell/shell_fixture.h"

using Vornak::GameEntry;

namespace {

// The fixture adds nothing to ShellFixture. It only gives these tests their own suite name, next
// to the variant below that runs without a host.
class BridgeTest : public ShellFixture {};

// Without a host (the game outside its Android application).
class NoHostTest : public ShellFixture {
 protected:
  // Googletest constructs the fixture before it calls SetUp, so the flag is already false when
  // SetUp runs.
  NoHostTest() { with_host = false; }
};

// Compares the name of each component's owner, not just the pointer, so two accessors returning
// each other's component would fail here. The scene accessor's object is called SceneMgr, unlike
// the accessor itself.
TEST_F(BridgeTest, RegistryHoldsTheEntrysComponents) {
  EXPECT_NE(GameEntry::CommonSDK(), nullptr);
  EXPECT_EQ(GameEntry::OPPOSDK()->Owner()->Name(), "OPPOSDK");
  EXPECT_EQ(GameEntry::VIVOSDK()->Owner()->Name(), "VIVOSDK");
  EXPECT_EQ(GameEntry::HUAWEISDK()->Owner()->Name(), "HUAWEISDK");
  EXPECT_EQ(GameEntry::OhayooSDK()->Owner()->Name(), "OhayooSDK");
  EXPECT_EQ(GameEntry::XiaoMiSDK()->Owner()->Name(), "XiaoMiSDK");
  EXPECT_EQ(GameEntry::Scene()->Owner()->Name(), "SceneMgr");
  // The receiver has to outlive a scene change, because the shell is carried from the entry scene
  // into the main menu and replies go on arriving there.
  eng::Object* receiver = engine.Find("KivoGameObject4Platform");
  ASSERT_NE(receiver, nullptr);
  EXPECT_TRUE(receiver->KeptAcrossLoads());
  // Pointer identity matters here: the helper that CommonSDK holds must be the very component on
  // the receiver, not a second instance with a state of its own.
  EXPECT_EQ(GameEntry::CommonSDK()->m_CommonSDKHelper.Get(), receiver->GetComponent<CommonSDKHelper>());
}

// A reply is only queued when it arrives, and the handler runs from the next frame. The slot is
// not emptied after a run, so a second reply without a new request runs the same handler again.
TEST_F(BridgeTest, RewardedVideoReplyRunsTheHandlerInTheNextFrameAndAgainOnARepeat) {
  std::vector<int> codes;
  eng::LogCapture log;
  GameEntry::OPPOSDK()->OPPOADVideoPlay(std::nullopt, [&](int code) { codes.push_back(code); });
  EXPECT_TRUE(log.Has(eng::LogLevel::Info, "OPPO video play  =>"));
  // The extra key with an array value shows that unknown keys are ignored: the reply still counts
  // as well formed.
  Reply(R"({"iMsgId": 105, "iPararm1": 1, "extra": [1, 2]})");
  EXPECT_TRUE(codes.empty()) << "no handler runs inside the host's call";
  Frames(1);
  EXPECT_EQ(codes, std::vector<int>{1});
  // No request precedes this reply, so a second 1 in the list can only come from the handler left
  // in the slot.
  Reply(R"({"iMsgId": 105, "iPararm1": 1})");
  Frames(1);
  EXPECT_EQ(codes, (std::vector<int>{1, 1}));
}

// The three requests go out as init, video, login, but their replies arrive as login, init, video.
// The expected list follows the replies, across three channels, and a single frame handles all
// three.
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
  // The number in the message is the id minus the base of its channel: 309 has base 300 and gives
  // 9. 100 and 199 are the two ends of one range, 99 and 600 the nearest ids outside all ranges.
  // -105 would land on a routed OPPO event if its sign were dropped.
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
    // The capture lives for one iteration, so the counts below cover this case alone.
    eng::LogCapture log;
    Reply(R"({"iMsgId": )" + std::to_string(c.id) + R"(, "iPararm1": 1})");
    Frames(1);
    if (c.error) {
      EXPECT_TRUE(log.Has(eng::LogLevel::Error, c.error));
      // Exactly one error line, so an id that reached two channel components would fail even with
      // the right text present.
      EXPECT_EQ(log.Count(eng::LogLevel::Error), 1u);
    } else {
      // Stricter than counting errors: an id outside every range must not produce a line at any
      // level.
      EXPECT_TRUE(log.Lines().empty());
    }
  }
}

// Every reply id the game consumes runs the slot its request filled.
TEST_F(BridgeTest, EveryConsumedReplyIdReachesItsSlot) {
  // Shared by all cases through the lambda below, which captures it by reference. -1 stands for
  // "no handler ran", since the replies carry 7.
  int last = -1;
  auto h = [&](int c) { last = c; };
  struct Case {
    int id;
    // The request is wrapped in a function so that it is made inside the loop, directly before its
    // own reply, and not while the table is being built.
    std::function<void()> request;
  };
  // The hundreds digit picks the channel and the rest the event, so 205 is event 5 of the channel
  // with base 200. A request added to a channel component with a handler of its own needs a row
  // here.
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
    // Cleared after the request and before the reply. Without this the 7 left by the previous case
    // would let a reply that reaches no handler pass.
    last = -1;
    eng::LogCapture log;
    Reply(R"({"iMsgId": )" + std::to_string(c.id) + R"(, "iPararm1": 7})");
    Frames(1);
    EXPECT_EQ(last, 7);
    // A routed id must not also fall into the "No EventId" error of its component.
    EXPECT_EQ(log.Count(eng::LogLevel::Error), 0u);
  }
}

// There is one slot per event, not a list of waiting handlers. The second request replaces the
// first handler, which is then never called, so one reply gives the counts 0 and 1.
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
  // Ten thousand nested arrays are 20,000 characters of well-formed JSON. The case is about
  // nesting depth: the text must end in a logged error, not in exhausted recursion.
  const std::string deep = std::string(10000, '[') + std::string(10000, ']');
  // Apart from its padding of 204,800 characters this is a valid reply for id 105, so size is the
  // only ground for refusing it. If it were accepted, the handler would run twice in its round.
  const std::string huge = R"({"iMsgId": 105, "iPararm1": 1, "pad": ")" + std::string(200 * 1024, 'x') + "\"}";
  // Several numbers are picked to look valid after a careless conversion. 4294967401 is 2^32 + 105
  // and would become 105 when cut to 32 bits, as would 105.5 when its fraction is dropped.
  // 2147483648 is one more than a 32-bit int can hold. Strings and null are refused as well, not
  // converted.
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
  // Adds the code instead of counting calls. The good reply contributes exactly 1, so a bad reply
  // that got through with its own value of 1 would raise the sum to 2.
  GameEntry::OPPOSDK()->OPPOADVideoPlay(std::nullopt, [&](int code) { runs += code; });
  for (const std::string& text : bad) {
    // Shortened because the deep and huge texts would otherwise flood the failure message.
    SCOPED_TRACE(text.substr(0, 60));
    eng::LogCapture log;
    Reply(text);
    // Queued in the same frame as the bad reply and behind it, so it is handled only if dropping
    // the bad one does not stop the loop over the queue.
    Reply(R"({"iMsgId": 105, "iPararm1": 1})");
    Frames(1);
    // One line per bad reply: the error is neither swallowed nor repeated, and the good reply adds
    // none.
    EXPECT_EQ(log.Count(eng::LogLevel::Error), 1u);
    EXPECT_EQ(runs, 1);
    runs = 0;
  }
}

// No request has filled the slot for 102, so dispatch must test the slot before calling it. The id
// itself is routed, which is why there is no "No EventId" error here, unlike for 103 in the range
// test.
TEST_F(BridgeTest, RoutedReplyWithAnEmptySlotDoesNothing) {
  eng::LogCapture log;
  Reply(R"({"iMsgId": 102, "iPararm1": 1})");
  Frames(1);
  EXPECT_EQ(log.Count(eng::LogLevel::Error), 0u);
}

TEST_F(NoHostTest, RequestsLeaveNoTraceAndPlatformInfoIsEmpty) {
  eng::LogCapture log;
  GameEntry::CommonSDK()->SendKivoMessageToPlatform(105, std::nullopt);
  // Has to be checked before the platform info is read, because that call writes a warning into
  // the same capture.
  EXPECT_TRUE(log.Lines().empty());
  // Having no host gives an empty string and a warning, not an error, so callers must be able to
  // deal with empty text.
  EXPECT_EQ(GameEntry::CommonSDK()->GetPlatformInfo(), "");
  EXPECT_TRUE(log.Has(eng::LogLevel::Warning, "不存在安卓对象"));
}

}  // namespace

namespace {

TEST_F(BridgeTest, RequestsReachTheHostWithTheirChannelsIds) {
  // The gate has to be open first. While it is closed these four requests would be held back, as
  // the next test shows.
  eng::ConsentGate::Open();
  eng::LogCapture log;
  // The Common calls take the bare event number and add the base of their channel: 9 becomes 509
  // for XiaoMi, and 12 becomes 112 for OPPO.
  GameEntry::XiaoMiSDK()->XiaoMiCommon(9);
  GameEntry::OPPOSDK()->OPPOCommon(12);
  // A null handler is allowed, and the request still goes out.
  GameEntry::HUAWEISDK()->HUAWEILogin(std::nullopt, nullptr);
  GameEntry::VIVOSDK()->VIVOADInsterVideoPlay(std::string(R"({"k":1})"), nullptr);
  EXPECT_EQ(Sent(), (std::vector<int>{509, 112, 307, 208}));
  EXPECT_TRUE(log.Has(eng::LogLevel::Info, "XiaoMi XiaoMiCommon =>9"));
  EXPECT_TRUE(log.Has(eng::LogLevel::Info, "SendKivoMessageToPlatform in kivo:509"));
  EXPECT_TRUE(log.Has(eng::LogLevel::Info, "HUAWEI Login =>"));
  EXPECT_TRUE(log.Has(eng::LogLevel::Info, R"(VIVO inster video play  =>{"k":1})"));
  // An assertion, because the lines below index entries 0 and 3 and must not run on a shorter
  // list.
  ASSERT_EQ(host->Requests().size(), 4u);
  // A request without a document reaches the host as an absent value, not as an empty string.
  // Entry 0 is the XiaoMi call, and entry 3 the VIVO call that carries JSON.
  EXPECT_FALSE(host->Requests()[0].json.has_value());
  EXPECT_EQ(host->Requests()[3].json, std::optional<std::string>(R"({"k":1})"));
}

// With the gate closed, 101 and 106 never reach the host, while -2 does. The privacy policy has to
// stay reachable because it is needed before consent can be given.
TEST_F(BridgeTest, BeforeConsentOnlyThePrivacyPolicyRequestLeaves) {
  GameEntry::OPPOSDK()->OPPOADInit(std::nullopt, nullptr);
  GameEntry::OPPOSDK()->OPPOCommon(6);
  GameEntry::CommonSDK()->SendKivoMessageToPlatform(-2, std::nullopt);
  EXPECT_EQ(Sent(), std::vector<int>{-2});
}

// The channel components' constants are the shared message table's.
TEST_F(BridgeTest, EventConstantsMatchTheHostMessageTable) {
  using namespace Vornak;
  // Name and value are both listed, so a renamed event and a renumbered one each fail with the
  // channel and event shown in the trace.
  struct Case {
    const char* channel;
    const char* name;
    int value;
  };
  const Case cases[] = {
      {"oppo", "EVENT_INITAD", OPPOSDKComponent::EVENT_INITAD},
      {"oppo", "EVENT_INITGAMECENTER", OPPOSDKComponent::EVENT_INITGAMECENTER},
      {"oppo", "EVENT_ADBANNER", OPPOSDKComponent::EVENT_ADBANNER},
      {"oppo", "EVENT_ADINSERT", OPPOSDKComponent::EVENT_ADINSERT},
      {"oppo", "EVENT_ADVIDEO", OPPOSDKComponent::EVENT_ADVIDEO},
      {"oppo", "EVENT_ADKAIPING", OPPOSDKComponent::EVENT_ADKAIPING},
      {"oppo", "EVENT_OPPOLOGIN", OPPOSDKComponent::EVENT_OPPOLOGIN},
      {"oppo", "EVENT_ADINSERTVIDEO", OPPOSDKComponent::EVENT_ADINSERTVIDEO},
      {"oppo", "EVENT_ADNATIVEADVERSE", OPPOSDKComponent::EVENT_ADNATIVEADVERSE},
      {"oppo", "EVENT_ADNATIVEBANNER", OPPOSDKComponent::EVENT_ADNATIVEBANNER},
      {"oppo", "EVENT_ADICON", OPPOSDKComponent::EVENT_ADICON},
      {"oppo", "EVENT_MORE", OPPOSDKComponent::EVENT_MORE},
      {"vivo", "EVENT_INITAD", VIVOSDKComponent::EVENT_INITAD},
      {"vivo", "EVENT_INITGAMECENTER", VIVOSDKComponent::EVENT_INITGAMECENTER},
      {"vivo", "EVENT_ADBANNER", VIVOSDKComponent::EVENT_ADBANNER},
      {"vivo", "EVENT_ADINSERT", VIVOSDKComponent::EVENT_ADINSERT},
      {"vivo", "EVENT_ADVIDEO", VIVOSDKComponent::EVENT_ADVIDEO},
      {"vivo", "EVENT_ADKAIPING", VIVOSDKComponent::EVENT_ADKAIPING},
      {"vivo", "EVENT_ADINSERTVIDEO", VIVOSDKComponent::EVENT_ADINSERTVIDEO},
      {"vivo", "EVENT_ADINSERTIMAGE", VIVOSDKComponent::EVENT_ADINSERTIMAGE},
      {"vivo", "EVENT_ADMODELVIEW", VIVOSDKComponent::EVENT_ADMODELVIEW},
      {"vivo", "EVENT_ADICON", VIVOSDKComponent::EVENT_ADICON},
      {"huawei", "EVENT_INITAD", HUAWEISDKComponent::EVENT_INITAD},
      {"huawei", "EVENT_INITGAMECENTER", HUAWEISDKComponent::EVENT_INITGAMECENTER},
      {"huawei", "EVENT_ADBANNER", HUAWEISDKComponent::EVENT_ADBANNER},
      {"huawei", "EVENT_ADINSERT", HUAWEISDKComponent::EVENT_ADINSERT},
      {"huawei", "EVENT_ADVIDEO", HUAWEISDKComponent::EVENT_ADVIDEO},
      {"huawei", "EVENT_ADKAIPING", HUAWEISDKComponent::EVENT_ADKAIPING},
      {"huawei", "EVENT_HWLOGIN", HUAWEISDKComponent::EVENT_HWLOGIN},
      {"huawei", "EVENT_ADINSERTVIDEO", HUAWEISDKComponent::EVENT_ADINSERTVIDEO},
      {"ohayoo", "EVENT_INITAD", OhayooSDKComponent::EVENT_INITAD},
      {"ohayoo", "EVENT_INITGAMECENTER", OhayooSDKComponent::EVENT_INITGAMECENTER},
      {"ohayoo", "EVENT_ADBANNER", OhayooSDKComponent::EVENT_ADBANNER},
      {"ohayoo", "EVENT_ADINSERT", OhayooSDKComponent::EVENT_ADINSERT},
      {"ohayoo", "EVENT_ADVIDEO", OhayooSDKComponent::EVENT_ADVIDEO},
      {"ohayoo", "EVENT_ADKAIPING", OhayooSDKComponent::EVENT_ADKAIPING},
      {"ohayoo", "EVENT_OYLOGIN", OhayooSDKComponent::EVENT_OYLOGIN},
      {"ohayoo", "EVENT_SwitchAccount", OhayooSDKComponent::EVENT_SwitchAccount},
      {"ohayoo", "EVENT_SwitchBindAccount", OhayooSDKComponent::EVENT_SwitchBindAccount},
      {"ohayoo", "EVENT_OPENPRIVACY", OhayooSDKComponent::EVENT_OPENPRIVACY},
      {"xiaomi", "EVENT_INITAD", XiaoMiSDKComponent::EVENT_INITAD},
      {"xiaomi", "EVENT_INITGAMECENTER", XiaoMiSDKComponent::EVENT_INITGAMECENTER},
      {"xiaomi", "EVENT_ADBANNER", XiaoMiSDKComponent::EVENT_ADBANNER},
      {"xiaomi", "EVENT_ADINSERT", XiaoMiSDKComponent::EVENT_ADINSERT},
      {"xiaomi", "EVENT_ADVIDEO", XiaoMiSDKComponent::EVENT_ADVIDEO},
      {"xiaomi", "EVENT_ADKAIPING", XiaoMiSDKComponent::EVENT_ADKAIPING},
      {"xiaomi", "EVENT_OYLOGIN", XiaoMiSDKComponent::EVENT_OYLOGIN},
      {"xiaomi", "EVENT_NATIVE", XiaoMiSDKComponent::EVENT_NATIVE},
      {"xiaomi", "EVENT_ADNATIVEADVERSE", XiaoMiSDKComponent::EVENT_ADNATIVEADVERSE},
  };
  const eng::HostMessageTable& table = eng::HostMessageTable::Default();
  // Counts the constants checked per channel, for the comparison with the table's size after the
  // loop.
  std::map<std::string, std::size_t> count;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.channel) + " " + c.name);
    const eng::HostChannel* channel = table.ChannelByName(c.channel);
    // Stops the test here, because the next lines dereference the channel and then the iterator.
    ASSERT_NE(channel, nullptr);
    auto it = channel->events.find(c.name);
    ASSERT_NE(it, channel->events.end());
    EXPECT_EQ(it->second, c.value);
    ++count[c.channel];
  }
  // Closes the other direction. The loop proves that each listed constant is in the table; equal
  // counts prove that the table has no further event in these channels. Adding an event to the
  // table therefore also needs a row above.
  for (const auto& [name, n] : count) EXPECT_EQ(table.ChannelByName(name)->events.size(), n) << name;
  // The bases turn an event number into an id, as in 100 + 12 = 112 for OPPO and 500 + 9 = 509 for
  // XiaoMi.
  EXPECT_EQ(table.ChannelByName("oppo")->base, 100);
  EXPECT_EQ(table.ChannelByName("xiaomi")->base, 500);
}

}  // namespace

namespace {

// An entry object that lacks a child: logged at creation; what needs the
// missing component logs and does nothing, and the rest works.
TEST_F(NoHostTest, AMissingChildIsLoggedAndItsRepliesDropped) {
  eng::LogCapture log;
  // The complete entry made by the fixture goes first, so the registry answers from the incomplete
  // one built below. The log capture is already running and catches what that creation logs.
  engine.DestroyNow(entry);
  entry = engine.CreateObject("GameEntry");
  engine.BeginBatch();
  engine.CreateObject("CommonSDK", entry)->AddComponent<CommonSDKComponent>();
  engine.CreateObject("OPPOSDK", entry)->AddComponent<Vornak::OPPOSDKComponent>();
  // Added after its two children, inside the same batch. The other channels' children are left out
  // on purpose.
  entry->AddComponent<Vornak::GameEntry>();
  engine.EndBatch();
  EXPECT_TRUE(log.Has(eng::LogLevel::Error, "GameEntry: child \"HUAWEISDK\" with its component is missing"));
  // The accessor returns null for a missing child, so callers cannot take a channel component for
  // granted.
  EXPECT_EQ(GameEntry::HUAWEISDK(), nullptr);
  Frames(1);  // first frame: no start screen to show, no crash
  int runs = 0;
  GameEntry::OPPOSDK()->OPPOADVideoPlay(std::nullopt, [&](int) { ++runs; });
  // The reply without a component comes first. The handler for 105 running once then shows that
  // the error does not hold up the rest of the queue.
  Reply(R"({"iMsgId": 305, "iPararm1": 1})");
  Reply(R"({"iMsgId": 105, "iPararm1": 1})");
  Frames(1);
  EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "reply 305 has no channel component"));
  EXPECT_EQ(runs, 1);
}

}  // namespace
