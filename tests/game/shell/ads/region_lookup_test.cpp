// The region lookup against real servers on 127.0.0.1: answers that block and
// that do not, and every failure ending as "no answer", within the time-out.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "tests/game/shell/ads/adsdk_fixture.h"
#include "tests/support/local_http_server.h"

namespace {

using namespace Vornak::ADParam;
using namespace std::chrono_literals;

// Answers GET /getIp with the text it was given.
class RegionServer {
 public:
  // The server answers from its own thread for as long as the object lives. The handler reads
  // body_ through this, so the object must not move while the thread runs.
  explicit RegionServer(std::string body) : body_(std::move(body)) {
    server_.set_keep_alive_max_count(1);  // no idle connection delays the stop
    server_.Get("/getIp", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(body_, "text/plain; charset=utf-8");
    });
    // Binding comes before the thread starts, so port_ is final when Url() is called. The
    // constructor then waits until the server runs, so the first request cannot come too early.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~RegionServer() {
    // Stopping has to come first: it ends the listening loop, and without that the join would wait
    // for ever.
    server_.stop();
    thread_.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/getIp"; }

 private:
  httplib::Server server_;
  std::string body_;
  int port_ = 0;
  std::thread thread_;
};

// The tests point the region lookup at a local server, create a gate with region blocking on and
// pump frames until the request has ended. The result is then read from the statics isAdInit,
// which tells whether an answer came, and isLimitLocation, which holds the verdict, and from
// LimitCheck, which combines them. Network work takes real time, so the waiting goes by the steady
// clock and not by game time.
class RegionLookup : public AdsdkFixture {
 protected:
  RegionLookup() {
    // Low limits keep the failure tests short and make 5000 bytes exceed the cap of 4096. They are
    // set before any gate exists, and the base fixture restores the old values.
    ADSDK::lookupLimits.connect_timeout_s = 1.0f;
    ADSDK::lookupLimits.timeout_s = 1.0f;
    ADSDK::lookupLimits.max_body_bytes = 4096;
  }
  // Creates the gate with region blocking on against `url`, and waits for the lookup.
  ADSDK* LookUp(const std::string& url) {
    // The address must be in place before the gate is made: the request is already pending when
    // MakeAdsdk returns, as checked below.
    EXPECT_TRUE(eng::Endpoints::Override("region_lookup=" + url));
    auto record = OpenRecord();
    record->LimitLocationOpen = true;
    ADSDK* sdk = MakeAdsdk(record);
    EXPECT_EQ(eng::HttpRequestsPending(), 1u);
    auto start = std::chrono::steady_clock::now();
    RunUntil([] { return eng::HttpRequestsPending() == 0; });
    lookup_time = std::chrono::steady_clock::now() - start;
    Frames(1);  // the routine resumes
    return sdk;
  }
  std::chrono::steady_clock::duration lookup_time{};
};

TEST_F(RegionLookup, AnswerTextIsSearchedForWholeRegionNames) {
  // A name matches only in full and unbroken: "上海" without its last character does not block, nor
  // does a name split by a blank, while a full name inside a longer address does.
  struct Case {
    std::string body;
    bool blocked;
  } cases[] = {
      {R"({"ip": "1.2.3.4", "city": "上海市", "isp": "电信"})", true},
      {"上海", false},
      {"浙江省杭州市西湖区", true},
      {"HANGZHOU 杭 州市", false},
      {"", false},
      {"四川省成都市", true},
  };
  for (const Case& c : cases) {
    // An answer kept from the row before would stop the new gate from asking, so each row starts
    // from cleared statics.
    ADSDK::ResetStatics();
    RegionServer server(c.body);
    eng::LogCapture logs;
    ADSDK* sdk = LookUp(server.Url());
    EXPECT_TRUE(ADSDK::isAdInit) << c.body;
    EXPECT_EQ(ADSDK::isLimitLocation, c.blocked) << c.body;
    EXPECT_EQ(logs.Count(eng::LogLevel::Error), 0u) << c.body;
    logs.Clear();
    EXPECT_EQ(sdk->LimitCheck(false), !c.blocked) << c.body;
    EXPECT_EQ(logs.Has(eng::LogLevel::Info, "屏蔽原因 : 当前地区被屏蔽"), c.blocked) << c.body;
    EXPECT_FALSE(logs.Has(eng::LogLevel::Info, "当前地区被屏蔽原因 ： 广告初始化失败"));
    engine.DestroyNow(sdk->Owner());
  }
}

TEST_F(RegionLookup, FailuresLeaveTheRegionBlockedForTheRun) {
  LocalHttpServer http;
  struct Case {
    std::string url;
    std::string error;  // part of the error line
  } cases[] = {
      {"http://127.0.0.1:1/getIp", ""},                // down: nothing listens
      {http.Url("/status/500"), "answered HTTP 500"},  // server error
      {http.Url("/status/404"), "answered HTTP 404"},
      {http.Url("/stall"), ""},           // past the time-out
      {http.Url("/trickle/100/50"), ""},  // slower than the time-out
      {http.Url("/bytes/5000"), ""},      // over the answer cap
      {http.Url("/loop"), ""},            // redirects for ever
  };
  for (const Case& c : cases) {
    ADSDK::ResetStatics();
    eng::LogCapture logs;
    ADSDK* sdk = LookUp(c.url);
    // The limits are one second each, so 3 seconds leaves room for a slow machine and still
    // catches a lookup that ignores its time-out.
    EXPECT_LT(lookup_time, 3s) << c.url;
    EXPECT_FALSE(ADSDK::isAdInit) << c.url;
    // Each failure is reported exactly once, whatever its kind.
    ASSERT_EQ(logs.Count(eng::LogLevel::Error), 1u) << c.url;
    if (!c.error.empty()) {
      EXPECT_TRUE(logs.Contains(eng::LogLevel::Error, c.error)) << c.url;
    }
    logs.Clear();
    EXPECT_FALSE(sdk->LimitCheck(false));
    EXPECT_EQ(Infos(logs),
              (std::vector<std::string>{"当前地区被屏蔽原因 ： 广告初始化失败", "屏蔽原因 : 当前地区被屏蔽"}));
    engine.DestroyNow(sdk->Owner());
  }
}

TEST_F(RegionLookup, AnswersThatAreNotTextCountAsNoAnswer) {
  // The first body is given an explicit length to keep the zero byte: nine bytes of city name, the
  // zero and three letters make 13. It is refused although a readable name stands in front.
  const std::string bodies[] = {
      std::string("北京市\0binary", 13),
      "\xe4\xb8\x8a\xe6\xb5\xb7\xe5\xb8",  // cut inside a character
      "\xc0\xaf",                          // overlong
      "\xed\xa0\x80",                      // a surrogate
      "\x89PNG\r\n\x1a\n",
  };
  for (const std::string& body : bodies) {
    ADSDK::ResetStatics();
    RegionServer server(body);
    eng::LogCapture logs;
    ADSDK* sdk = LookUp(server.Url());
    EXPECT_FALSE(ADSDK::isAdInit);
    // The region flag stays false and yet the gate refuses below, so it is the missing answer that
    // blocks, not a verdict.
    EXPECT_FALSE(ADSDK::isLimitLocation);
    EXPECT_TRUE(logs.Contains(eng::LogLevel::Error, "is not UTF-8 text"));
    EXPECT_FALSE(sdk->LimitCheck(false));
    engine.DestroyNow(sdk->Owner());
  }
}

TEST_F(RegionLookup, RunsOnceAndOnlyWhenRegionBlockingIsOn) {
  RegionServer server("上海市");
  ASSERT_TRUE(eng::Endpoints::Override("region_lookup=" + server.Url()));
  // The counter runs on across tests, so only the difference from this value means anything.
  const std::uint64_t before = eng::HttpRequestsStarted();
  MakeAdsdk(OpenRecord());  // region blocking off
  Frames(3);
  EXPECT_EQ(eng::HttpRequestsStarted(), before);
  // Clearing the statics lets the next gate start like the first of a run and ask for the region.
  ADSDK::ResetStatics();
  LookUp(server.Url());
  EXPECT_EQ(eng::HttpRequestsStarted(), before + 1);
  // A duplicate asks nothing: the answer is there already.
  auto record = OpenRecord();
  record->LimitLocationOpen = true;
  MakeAdsdk(record, "ADSDK (2)");
  Frames(3);
  EXPECT_EQ(eng::HttpRequestsStarted(), before + 1);
}

TEST_F(RegionLookup, WaitsForConsentAndIsBlockedMeanwhile) {
  eng::ConsentGate::Close();
  RegionServer server("上海");
  ASSERT_TRUE(eng::Endpoints::Override("region_lookup=" + server.Url()));
  auto record = OpenRecord();
  record->LimitLocationOpen = true;
  ADSDK* sdk = MakeAdsdk(record);
  const std::uint64_t before = eng::HttpRequestsStarted();
  Frames(5);
  EXPECT_EQ(eng::HttpRequestsStarted(), before);
  EXPECT_FALSE(sdk->LimitCheck(false));
  eng::ConsentGate::Open();
  // This wait relies on the held-back request counting as pending while consent is closed;
  // otherwise it would return at once, before any answer.
  RunUntil([] { return eng::HttpRequestsPending() == 0; });
  Frames(1);
  EXPECT_TRUE(ADSDK::isAdInit);
  // The server's text lacks the last character of the full name and so does not block. The refusal
  // before consent therefore came from the missing answer alone.
  EXPECT_TRUE(sdk->LimitCheck(false));
}

}  // namespace
