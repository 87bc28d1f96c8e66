// The host interface: the inbox handed over at the start of the next frame,
// the consent gate on requests, the desktop host's policy and configuration,
// and the message table.
#include "engine/platform/host.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/message.h"
#include "engine/platform/consent_gate.h"
#include "engine/platform/desktop_host.h"
#include "engine/platform/host_messages.h"

namespace eng {
namespace {

constexpr float kFrame_s = 1.0f / 60.0f;
const std::string kAssets = BRAWLER_SOURCE_DIR "/assets/platform/";

// Stands in for the game's receiver object.
class Receiver : public Component {
 public:
  // Besides the text, the frame number and thread are kept, so a test can prove when and where a
  // message was delivered.
  struct Got {
    std::string text;
    std::uint64_t frame;
    std::thread::id thread;
  };
  std::vector<Got> got;
  void OnMessageFromPlatform2Kivo(const std::string& text) {
    got.push_back({text, GetEngine().GetClock().FrameCount(), std::this_thread::get_id()});
  }
};

// A failed load is reported as a test failure and then yields an empty table, so the optional is
// not dereferenced without a value.
HostMessageTable ShippedTable() {
  auto t = HostMessageTable::Load(kAssets + "host_messages.json");
  EXPECT_TRUE(t);
  return t ? *t : HostMessageTable{};
}

class HostTest : public ::testing::Test {
 protected:
  // The object and operation names must equal the receiver named in the shipped table, because
  // that is where the host's replies are addressed. TheMessageTableHoldsEveryChannel checks those
  // two names.
  HostTest() {
    RegisterOperation<Receiver>("OnMessageFromPlatform2Kivo", &Receiver::OnMessageFromPlatform2Kivo);
    HostMessageTable::SetDefault(ShippedTable());
    receiver = engine.CreateObject("KivoGameObject4Platform")->AddComponent<Receiver>();
  }
  // The consent gate and the quit request are process-wide. Without this, a test that opened the
  // gate would let the next one send requests it expects to be held back.
  ~HostTest() override {
    ConsentGate::Close();
    ResetQuitRequest();
  }
  // The reference is taken before the host is moved away; it stays usable as long as that host
  // remains installed.
  DesktopHost& Install(DesktopHostConfig config = {}) {
    auto host = std::make_unique<DesktopHost>(std::move(config));
    DesktopHost& ref = *host;
    InstallHost(engine, std::move(host));
    return ref;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.RunFrame(kFrame_s);
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto& g : receiver->got) out.push_back(g.text);
    return out;
  }

  LogCapture log;
  Engine engine;
  Receiver* receiver = nullptr;
};

TEST_F(HostTest, PostedTextsReachTheNamedObjectAtTheNextFrameOnTheMainThread) {
  Install();
  Frames(1);
  std::thread host_thread([] {
    for (int i = 0; i < 3; ++i) PostToObject("KivoGameObject4Platform", "OnMessageFromPlatform2Kivo", std::to_string(i));
    PostToObject("NoSuchObject", "OnMessageFromPlatform2Kivo", "lost");
    PostToObject("KivoGameObject4Platform", "NoSuchOperation", "lost too");
  });
  // Joining first guarantees that all five posts are queued before the check below, so an empty
  // receiver means they are waiting, not that the thread was slow.
  host_thread.join();
  EXPECT_TRUE(receiver->got.empty());  // nothing runs inside the host's call
  // Read before the frame runs: the messages must arrive in exactly the next one, not merely at
  // some later time.
  std::uint64_t next = engine.GetClock().FrameCount() + 1;
  Frames(1);
  // Texts keep the order in which they were posted, and the two that cannot be delivered do not
  // hold up the others.
  ASSERT_EQ(Texts(), (std::vector<std::string>{"0", "1", "2"}));
  for (const auto& g : receiver->got) {
    EXPECT_EQ(g.frame, next);
    EXPECT_EQ(g.thread, std::this_thread::get_id());
  }
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "no object \"NoSuchObject\""));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "has no operation NoSuchOperation"));
  // Undeliverable messages are dropped with their warning rather than kept for another try.
  EXPECT_EQ(PostedPending(), 0u);
}

TEST_F(HostTest, TheGateLetsOnlyThePrivacyPolicyRequestThroughBeforeConsent) {
  DesktopHost& host = Install();
  // The gate is closed at this point. Request -2 is the one the table allows before consent, while
  // 101 is refused before it reaches the host's record.
  SendToHost(101, std::nullopt);
  SendToHost(-2, std::nullopt);
  EXPECT_TRUE(log.Has(LogLevel::Warning, "host: request 101 held back: the player has not agreed to the privacy policy"));
  ASSERT_EQ(host.Requests().size(), 1u);
  EXPECT_EQ(host.Requests()[0].msg_id, -2);
  ConsentGate::Open();
  SendToHost(101, std::nullopt);
  // Two, not three: -2 and the new 101. The 101 that was held back earlier is not sent once the
  // gate opens.
  EXPECT_EQ(host.Requests().size(), 2u);
}

TEST_F(HostTest, NoHostDropsRequestsSilently) {
  ConsentGate::Open();
  // Drops whatever was logged during set-up, so the empty log below speaks only for the request.
  log.Clear();
  SendToHost(105, std::nullopt);
  EXPECT_EQ(CurrentHost(), nullptr);
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(HostTest, TheDefaultPolicyAnswersRepliedEventsWithOneAfterAShortDelay) {
  DesktopHost& host = Install();
  EXPECT_EQ(CurrentHost(), &host);
  Frames(1);
  // These calls go straight to the host and bypass SendToHost, so the consent gate plays no part
  // in this test.
  host.SendKivoMessageToPlatform(101, std::nullopt);
  host.SendKivoMessageToPlatform(103, std::nullopt);  // a banner: no reply
  host.SendKivoMessageToPlatform(105, std::string("{\"k\":1}"));
  EXPECT_TRUE(log.Has(LogLevel::Info, "host: request 101 null"));
  EXPECT_TRUE(log.Has(LogLevel::Info, "host: request 105 {\"k\":1}"));
  // Only requests the table marks as replied are listed; the banner request 103 was logged but
  // nothing is owed for it.
  EXPECT_EQ(host.AwaitingReply(), (std::vector<int>{101, 105}));
  engine.GetClock().SetTimeScale(0);  // the host keeps real time, as a paused game does not stop it
  Frames(15);                         // 0.25 s
  EXPECT_TRUE(receiver->got.empty());
  // By now 25 frames, about 0.42 s, have passed. Together with the check after 15 frames this
  // places the default delay between 0.25 s and 0.42 s.
  Frames(10);
  EXPECT_EQ(Texts(), (std::vector<std::string>{R"({"iMsgId":101,"iPararm1":1})", R"({"iMsgId":105,"iPararm1":1})"}));
  EXPECT_TRUE(log.Has(LogLevel::Info, R"(host: reply {"iMsgId":101,"iPararm1":1})"));
  EXPECT_TRUE(host.AwaitingReply().empty());
}

TEST_F(HostTest, OverridesManualModeAndRawReplies) {
  DesktopHostConfig config;
  // A policy holds whether to reply, the codes to give in turn, and the delay in seconds. When the
  // codes run out the last one repeats, so three requests for 307 get 0, 1 and 1.
  config.overrides[307] = HostReplyPolicy{true, {0, 1}, 0.0f};   // a failed login, then success
  config.overrides[105] = HostReplyPolicy{false, {1}, 0.0f};     // the video never answers
  config.overrides[103] = HostReplyPolicy{true, {2}, 0.0f};      // an id the table leaves unanswered
  DesktopHost& host = Install(config);
  // With no delay, the replies come in the order of the requests. 105 leaves no gap in the list,
  // and 103 is answered because an override outranks the table.
  for (int id : {307, 307, 307, 105, 103}) host.SendKivoMessageToPlatform(id, std::nullopt);
  Frames(3);
  EXPECT_EQ(Texts(), (std::vector<std::string>{R"({"iMsgId":307,"iPararm1":0})", R"({"iMsgId":307,"iPararm1":1})",
                                               R"({"iMsgId":307,"iPararm1":1})", R"({"iMsgId":103,"iPararm1":2})"}));

  receiver->got.clear();
  host.SetAutoReply(false);
  host.SendKivoMessageToPlatform(101, std::nullopt);
  host.SendKivoMessageToPlatform(102, std::nullopt);
  // Two seconds, well beyond the default delay, so silence here means manual mode and not a reply
  // still under way.
  Frames(120);
  EXPECT_TRUE(receiver->got.empty());
  // The earlier 105 is absent: a request whose policy says not to reply is not counted as awaiting
  // one.
  EXPECT_EQ(host.AwaitingReply(), (std::vector<int>{101, 102}));
  // Replies may be given out of order; answering 102 leaves 101 waiting, as the last check shows.
  EXPECT_TRUE(host.Reply(102, 0));
  EXPECT_FALSE(host.Reply(108, 1));  // nothing awaits it
  // A raw reply is passed on unparsed and settles no waiting request, so malformed answers can be
  // tried on the receiver.
  host.DeliverReply("not json at all");
  Frames(1);
  EXPECT_EQ(Texts(), (std::vector<std::string>{R"({"iMsgId":102,"iPararm1":0})", "not json at all"}));
  EXPECT_EQ(host.AwaitingReply(), (std::vector<int>{101}));
}

TEST_F(HostTest, PlatformInfoNamesTheChannelAndServer) {
  DesktopHostConfig config;
  ASSERT_TRUE(config.Load(kAssets + "desktop_host.json"));
  EXPECT_EQ(config.channel, 1);
  EXPECT_EQ(config.server_type, "public_server");
  // The lookups return optionals; both names are known ones, so they can be dereferenced directly.
  // "huawei" gives 3, the number expected in the info text.
  config.channel = *DesktopHostConfig::ChannelNumber("huawei");
  config.server_type = *DesktopHostConfig::ServerType("dev");
  DesktopHost host(config);
  // The ordered variant keeps keys as they appear in the text. The default JSON type would sort
  // them, and the order check below would no longer test what getInfo produced.
  auto doc = nlohmann::ordered_json::parse(host.getInfo());
  std::vector<std::string> keys;
  for (auto it = doc.begin(); it != doc.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"mServertype", "mChannel", "mCompany", "mQQ"}));
  EXPECT_EQ(doc["mChannel"], 3);
  EXPECT_EQ(doc["mServertype"], "dev_server");
  EXPECT_TRUE(doc["mCompany"].is_string() && doc["mQQ"].is_string());
}

// Loading is all or nothing: a text with one wrong value must leave each field checked here as it
// was, even when the fault lies in a later part.
TEST_F(HostTest, UnusableHostConfigurationsChangeNothing) {
  const std::string path = (std::filesystem::temp_directory_path() / "host_test_config.json").string();
  for (const char* text : {"", "[1]", R"({"channel": "nokia"})", R"({"server": 1})", R"({"mode": "sometimes"})",
                           R"({"reply": {"delay_s": -1}})", R"({"reply": {"code": 1.5}})",
                           R"({"reply": {"code": 99999999999}})", R"({"overrides": {"abc": {}}})",
                           R"({"overrides": {"105": {"codes": []}}})", R"({"video_length_s": 1e9})",
                           R"({"company": 5})"}) {
    std::ofstream(path) << text;
    DesktopHostConfig config;
    // Set before Load, so a failed load that resets or partly fills the configuration shows up as
    // a changed channel.
    config.channel = 2;
    EXPECT_FALSE(config.Load(path)) << text;
    EXPECT_EQ(config.channel, 2) << text;
    EXPECT_TRUE(config.overrides.empty()) << text;
  }
  std::filesystem::remove(path);
  // Names must match exactly, including case.
  EXPECT_EQ(DesktopHostConfig::ChannelNumber("Oppo"), std::nullopt);
  EXPECT_EQ(DesktopHostConfig::ServerType("staging"), std::nullopt);
}

TEST_F(HostTest, TheMessageTableHoldsEveryChannel) {
  HostMessageTable t = ShippedTable();
  ASSERT_EQ(t.channels.size(), 5u);
  for (const HostChannel& c : t.channels) {
    // A message id is the channel's base plus the event number: the video event 5 on channel 1 is
    // 105, and on channel 3 it is 305.
    EXPECT_EQ(c.base, c.number * 100) << c.name;
    // The pointers are compared, not the contents: lookups return an entry inside the table
    // itself, so the result is valid only as long as the table is.
    EXPECT_EQ(t.ChannelByName(c.name), &c);
    EXPECT_EQ(c.events.at("EVENT_ADVIDEO"), 5) << c.name;
  }
  struct Case {
    int id;
    const char* channel;  // nullptr: none
    bool reply;
  };
  // A channel owns the hundred ids from its base on, so 599 still belongs to xiaomi although
  // nothing replies to it, while 99 and 600 fall just outside the first and last channels.
  const Case cases[] = {{101, "oppo", true},     {103, "oppo", false},   {107, "oppo", false}, {205, "vivo", true},
                        {307, "huawei", true},   {408, "ohayoo", false}, {507, "xiaomi", true}, {599, "xiaomi", false},
                        {99, nullptr, false},    {600, nullptr, false},  {-2, nullptr, false}};
  for (const Case& c : cases) {
    const HostChannel* ch = t.ChannelOfId(c.id);
    if (c.channel) {
      EXPECT_EQ(ch ? ch->name : "", c.channel) << c.id;
    } else {
      EXPECT_EQ(ch, nullptr) << c.id;
    }
    EXPECT_EQ(t.HasReply(c.id), c.reply) << c.id;
  }
  EXPECT_TRUE(t.AllowedBeforeConsent(-2));
  EXPECT_FALSE(t.AllowedBeforeConsent(101));
  EXPECT_EQ(t.receiver_object, "KivoGameObject4Platform");
  EXPECT_EQ(t.receiver_operation, "OnMessageFromPlatform2Kivo");
}

TEST_F(HostTest, QuitAndTheQuickGameExit) {
  EXPECT_FALSE(QuitRequested());
  // The call only records the wish to quit and returns; the process keeps running, which is why
  // the flag can be checked afterwards.
  ExitQuickGame();
  EXPECT_TRUE(QuitRequested());
  EXPECT_TRUE(log.Has(LogLevel::Info, "quick game: exit"));
}

}  // namespace
}  // namespace eng
