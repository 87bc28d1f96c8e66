// GameEntry: the platform-info document and the remote switch file.
#include <httplib.h>

#include <chrono>
#include <thread>

#include "engine/platform/http.h"
#include "tests/game/shell/shell_fixture.h"

using Vornak::GameEntry;
using Vornak::PlatformMessage;

namespace {

// A host whose platform info is any text (the desktop host always sends a good one).
class TextHost final : public eng::Host {
 public:
  explicit TextHost(std::string info) : info_(std::move(info)) {}
  // Requests are swallowed, since these tests only care about the text that getInfo returns.
  void SendKivoMessageToPlatform(int, const std::optional<std::string>&) override {}
  std::string getInfo() override { return info_; }

 private:
  std::string info_;
};

// Turns off the fixture's own host, because each test installs one with its own document. That has
// to happen before BuildEntry, so that the entry finds the test's host when it starts.
class PlatformInfoTest : public ShellFixture {
 protected:
  PlatformInfoTest() { with_host = false; }
};

// Outside input: whatever the host sends, what was read before a bad key stays,
// an error is logged, and the start screen is still shown.
TEST_F(PlatformInfoTest, ReadsTheKeysInOrderAndKeepsWhatCameBeforeABadOne) {
  struct Case {
    const char* info;
    const char* servertype;
    int channel;
    const char* company;
    const char* qq;
    bool error;
  };
  // The keys are read as mServertype, mChannel, mCompany, mQQ, and reading stops at the first bad
  // one. In the third row mCompany is missing, so mQQ stays empty although the document has it.
  // 4294967297 is 2^32 + 1 and would pass for channel 1 if cut to 32 bits; it is refused and the
  // channel stays 0. Channel 9 is taken as it is: the reader does not check for known channels.
  const Case cases[] = {
      {R"({"mServertype":"public_server","mChannel":2,"mCompany":"C","mQQ":"Q","x":[]})", "public_server", 2, "C", "Q",
       false},
      {R"({"mServertype":"dev_server","mChannel":9,"mCompany":"","mQQ":""})", "dev_server", 9, "", "", false},
      {R"({"mServertype":"public_server","mChannel":3,"mQQ":"Q"})", "public_server", 3, "", "", true},
      {R"({"mServertype":"public_server","mChannel":"3","mCompany":"C","mQQ":"Q"})", "public_server", 0, "", "", true},
      {R"({"mServertype":"public_server","mChannel":4294967297,"mCompany":"C","mQQ":"Q"})", "public_server", 0, "", "",
       true},
      {R"({"mChannel":1,"mCompany":"C","mQQ":"Q"})", "", 0, "", "", true},
      {"", "", 0, "", "", true},
      {"[1, 2]", "", 0, "", "", true},
      {"{\"mServertype\": \"pub", "", 0, "", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info);
    // The fields are static and would carry the previous case's values into this one, hiding a key
    // that was never read.
    PlatformMessage::Reset();
    eng::InstallHost(engine, std::make_unique<TextHost>(c.info));
    eng::LogCapture log;
    BuildEntry();
    Frames(1);
    EXPECT_EQ(PlatformMessage::mServertype, c.servertype);
    EXPECT_EQ(PlatformMessage::mChannel, c.channel);
    EXPECT_EQ(PlatformMessage::mCompany, c.company);
    EXPECT_EQ(PlatformMessage::mQQ, c.qq);
    // One error even when several keys are absent, because reading ends at the first.
    EXPECT_EQ(log.Count(eng::LogLevel::Error), c.error ? 1u : 0u);
    // Each round builds its own entry, so the old one has to go before the next is created.
    engine.DestroyNow(entry);
  }
}

// The same reading path with a document written by the desktop host itself. The Chinese text and
// the space check that what one side writes the other reads back unchanged. The server type is not
// set here, so public_server is the default of the config.
TEST_F(PlatformInfoTest, TheDesktopHostsDocumentFillsTheConfiguration) {
  eng::DesktopHostConfig config;
  config.channel = 5;
  config.company = "公司";
  config.qq = "QQ 1";
  eng::InstallHost(engine, std::make_unique<eng::DesktopHost>(config));
  BuildEntry();
  Frames(1);
  EXPECT_EQ(PlatformMessage::mServertype, "public_server");
  EXPECT_EQ(PlatformMessage::mChannel, 5);
  EXPECT_EQ(PlatformMessage::mCompany, "公司");
  EXPECT_EQ(PlatformMessage::mQQ, "QQ 1");
}

// A switch-file server on 127.0.0.1 answering every path with one status and body.
class SwitchServer {
 public:
  // Returns only once the server is running, so a test can send a request to Url() straight away.
  SwitchServer(int status, std::string body) {
    // Status and body are captured by value, because the handler is called from the server's
    // thread long after the constructor's arguments are gone.
    server_.Get(".*", [status, body](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(body, "text/plain");
    });
    server_.set_keep_alive_max_count(1);  // no idle connection delays the stop
    // Takes whatever port is free, so parallel test runs do not collide. Binding comes before the
    // thread starts, so port_ is final before anyone can read it.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~SwitchServer() {
    // The stop makes listen_after_bind return, which lets the join finish. Destroying a thread
    // that has not been joined would end the process.
    server_.stop();
    thread_.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/KivoAD/pvqhdrsx.txt"; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

class SwitchFileTest : public ShellFixture {
 protected:
  void SetUp() override {}  // each case builds its own entry
  // Runs frames until no HTTP request of this engine is waiting or in flight.
  void UntilRequestsEnd() {
    // Real network traffic needs real time, so each frame is followed by a 2 ms sleep. The bound
    // of 2000 rounds, at least four seconds of sleep, turns a stuck request into a failed
    // assertion instead of a hanging test.
    for (int i = 0; i < 2000 && eng::HttpRequestsPending() > 0; ++i) {
      Frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Frames(1);
    ASSERT_EQ(eng::HttpRequestsPending(), 0u);
  }
  // Everything the entry depends on is set before it is built: cleared fields, the host with its
  // channel, the URL and the consent. An assertion that fails in here only leaves this helper, not
  // the test that called it.
  void Start(int channel, const std::string& url) {
    PlatformMessage::Reset();
    host_config.channel = channel;
    eng::InstallHost(engine, std::make_unique<eng::DesktopHost>(host_config));
    ASSERT_TRUE(eng::Endpoints::Override("switch_file=" + url));
    eng::ConsentGate::Open();
    BuildEntry();
    Frames(1);
  }
};

TEST_F(SwitchFileTest, TheChannelsKeyGivesTheNetSwitch) {
  struct Case {
    int channel;
    int status;
    const char* body;
    bool net_switch;
    const char* error;  // part of the one error line; nullptr: none
  };
  // Channel 1 reads "oppo", channel 2 reads "vivo", and the others listed, 0 included, read "hw".
  // The first rows give the remaining keys the opposite value, so reading the wrong key flips the
  // result. The value must be a real boolean: the string "true" is an error and leaves the switch
  // off.
  const Case cases[] = {
      {2, 200, R"({"oppo": false, "vivo": true, "hw": false})", true, nullptr},
      {1, 200, R"({"oppo": true, "vivo": false, "hw": false})", true, nullptr},
      {1, 200, R"({"oppo": false, "vivo": true, "hw": true})", false, nullptr},
      {3, 200, R"({"oppo": false, "vivo": false, "hw": true, "more": 1})", true, nullptr},
      {4, 200, R"({"oppo": false, "vivo": false, "hw": true})", true, nullptr},
      {5, 200, R"({"oppo": true, "vivo": true, "hw": false})", false, nullptr},
      {0, 200, R"({"hw": true})", true, nullptr},
      {2, 404, "<html><body>Not Found</body></html>", false, "switch file"},
      {2, 200, "not json", false, "switch file"},
      {2, 200, R"({"oppo": true, "hw": true})", false, "switch file: vivo"},
      {3, 200, R"({"hw": "true"})", false, "switch file: hw"},
      {3, 200, R"([true])", false, "switch file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.channel) + " " + c.body);
    // Lives until the end of the round and so outlasts the request, which UntilRequestsEnd waits
    // for.
    SwitchServer server(c.status, c.body);
    eng::LogCapture log;
    Start(c.channel, server.Url());
    UntilRequestsEnd();
    EXPECT_EQ(PlatformMessage::mNetSwitch, c.net_switch);
    if (c.error) {
      EXPECT_TRUE(log.Contains(eng::LogLevel::Error, c.error));
      // An answer with a bad status or body is not a failed transfer. This text is kept for
      // requests that got no answer, as in the next test.
      EXPECT_FALSE(log.Contains(eng::LogLevel::Error, "Error While Sending: "));
    } else {
      EXPECT_EQ(log.Count(eng::LogLevel::Error), 0u);
    }
    engine.DestroyNow(entry);
  }
}

TEST_F(SwitchFileTest, ANetworkFailureIsLoggedAndLeavesTheSwitch) {
  int port = 0;
  {
    SwitchServer gone(200, "{}");  // a port that was just free and is closed again
    // Takes the part after the last colon. For 40123/KivoAD/... stoi reads 40123 and stops at the
    // slash.
    port = std::stoi(gone.Url().substr(gone.Url().rfind(':') + 1));
  }
  eng::LogCapture log;
  Start(3, "http://127.0.0.1:" + std::to_string(port) + "/KivoAD/pvqhdrsx.txt");
  UntilRequestsEnd();
  EXPECT_FALSE(PlatformMessage::mNetSwitch);
  EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "Error While Sending: "));
}

TEST_F(SwitchFileTest, NothingGoesOutBeforeConsent) {
  SwitchServer server(200, R"({"oppo": true})");
  // Repeats the steps of Start except for opening the gate, which has to stay closed until the
  // first checks are done.
  PlatformMessage::Reset();
  host_config.channel = 1;
  eng::InstallHost(engine, std::make_unique<eng::DesktopHost>(host_config));
  ASSERT_TRUE(eng::Endpoints::Override("switch_file=" + server.Url()));
  // Remembered because the counter may already be above zero; only the difference counts.
  const std::uint64_t started = eng::HttpRequestsStarted();
  BuildEntry();
  Frames(30);
  EXPECT_EQ(eng::HttpRequestsStarted(), started);
  // The request is held back, not dropped: it is pending but not started, even after 30 frames.
  EXPECT_EQ(eng::HttpRequestsPending(), 1u);
  eng::ConsentGate::Open();
  UntilRequestsEnd();
  // Opening the gate releases that one waiting request, and no second one is sent.
  EXPECT_EQ(eng::HttpRequestsStarted(), started + 1);
  EXPECT_TRUE(PlatformMessage::mNetSwitch);
}

}  // namespace
