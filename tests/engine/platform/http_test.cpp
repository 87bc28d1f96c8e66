// HTTP GET against real servers on 127.0.0.1: answers, error statuses,
// failures, stalls, trickles, redirects, body caps, TLS, the consent gate.
#include "engine/platform/http.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/consent_gate.h"
#include "tests/support/local_http_server.h"

namespace eng {
namespace {

using namespace std::chrono_literals;

const std::string kData = BRAWLER_SOURCE_DIR "/tests/engine/platform/data/";

// The engine is held by pointer so that a test can end the game midway by resetting it. The gate
// is opened for every test, and a test that needs it closed does so itself.
class HttpTest : public ::testing::Test {
 protected:
  HttpTest() : engine(std::make_unique<Engine>()) { ConsentGate::Open(); }
  ~HttpTest() override {
    // The gate and the extra CA file apply to the whole process, so both are put back for the
    // tests that follow.
    ConsentGate::Close();
    SetHttpCaFile("");
  }

  // Runs frames until `req` is done or `limit` of real time has passed.
  void RunUntilDone(const HttpRequestPtr& req, std::chrono::milliseconds limit = 10s) {
    // Measured in real time and not in frame time, because the transfers run over actual sockets.
    auto end = std::chrono::steady_clock::now() + limit;
    while (!req->IsDone() && std::chrono::steady_clock::now() < end) {
      engine->RunFrame(1.0f / 60.0f);
      // Without the pause the loop would race through thousands of frames before the local server
      // had answered.
      std::this_thread::sleep_for(1ms);
    }
  }
  // Each frame also takes at least 1 ms of real time, so the count is a lower bound on how long
  // the server has had to act.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      engine->RunFrame(1.0f / 60.0f);
      std::this_thread::sleep_for(1ms);
    }
  }
  // A success is matched only up to the arrow, since the status, size and time that follow vary. A
  // failure line can be matched whole because the request keeps its error text.
  bool LoggedEnd(const HttpRequestPtr& req) const {
    return req->Succeeded() ? log.Contains(LogLevel::Info, "http: " + req->Url() + " -> ")
                            : log.Has(LogLevel::Info, "http: " + req->Url() + " failed: " + req->Error());
  }

  LogCapture log;
  std::unique_ptr<Engine> engine;
  LocalHttpServer server;
};

TEST_F(HttpTest, AnswersFailuresAndLimits) {
  struct Case {
    std::string path;
    HttpLimits limits;
    int status;            // 0: fails
    std::string body;      // expected body (success) or part of the error (failure)
  };
  HttpLimits small;
  small.max_body_bytes = 1000;
  // The 0.4 s limit is used against answers that would take far longer, so these cases end by
  // timing out.
  HttpLimits quick;
  quick.timeout_s = 0.4f;
  const Case cases[] = {
      {"/ok", {}, 200, "hello"},
      {"/status/500", {}, 500, "status 500"},           // an error status is still a response
      {"/status/404", {}, 404, "status 404"},
      {"/redirect/3", {}, 200, "hello"},                 // a few redirects are followed
      {"/redirect/4", {}, 0, "redirects"},               // one more is too many
      {"/loop", {}, 0, "redirects"},
      {"/to-file", {}, 0, ""},                           // only http and https are followed
      {"/bytes/1000", small, 200, std::string(1000, 'x')},
      {"/bytes/1001", small, 0, "body larger than 1000 bytes"},    // announced length
      {"/chunked/5000", small, 0, "body larger than 1000 bytes"},  // found while receiving
      {"/trickle/10/20", {}, 200, std::string(10, 'x')},
      {"/trickle/1000/20", quick, 0, "timed out"},
      {"/stall", quick, 0, "timed out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto start = std::chrono::steady_clock::now();
    HttpRequestPtr req = HttpGet(server.Url(c.path), c.limits);
    RunUntilDone(req);
    ASSERT_TRUE(req->IsDone());
    EXPECT_TRUE(log.Has(LogLevel::Info, "http: GET " + req->Url()));
    EXPECT_TRUE(LoggedEnd(req));
    // Status 0 in the table marks the cases that must fail; in all others, an error status such as
    // 500 still counts as success, with its body delivered.
    if (c.status) {
      EXPECT_TRUE(req->Succeeded()) << req->Error();
      EXPECT_EQ(req->Status(), c.status);
      EXPECT_EQ(req->Body(), c.body);
      // The milliseconds are rounded from the request's own elapsed time in the same way as in the
      // log line, so the two agree without any tolerance.
      EXPECT_TRUE(log.Has(LogLevel::Info, fmt::format("http: {} -> {}, {} bytes, {} ms", req->Url(), c.status,
                                                      c.body.size(), std::llround(req->Elapsed_ms()))));
    } else {
      EXPECT_FALSE(req->Succeeded());
      EXPECT_EQ(req->Status(), 0);
      EXPECT_TRUE(req->Body().empty());  // never a truncated body
      EXPECT_FALSE(req->Error().empty());
      EXPECT_NE(req->Error().find(c.body), std::string::npos) << req->Error();
    }
    // Time-outs end the request close to their limit, not at the server's pace.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::duration<float>(c.limits.timeout_s + 1.5f));
  }
}

TEST_F(HttpTest, UnreachableAndUnusableAddressesFail) {
  int closed_port = 0;
  {
    // Starting a server and destroying it at once yields a port number that nothing is listening
    // on any more, so the connection is refused instead of hanging.
    LocalHttpServer gone;
    closed_port = gone.Port();
  }
  for (std::string url : {"http://127.0.0.1:" + std::to_string(closed_port) + "/ok", std::string("ftp://127.0.0.1/x"),
                          std::string("file:///etc/passwd"), std::string("not a url")}) {
    SCOPED_TRACE(url);
    HttpRequestPtr req = HttpGet(url);
    RunUntilDone(req);
    ASSERT_TRUE(req->IsDone());
    EXPECT_FALSE(req->Succeeded());
    EXPECT_TRUE(LoggedEnd(req));
  }
  // Another scheme is turned down with its own message, and the refusal is logged like any other
  // failed request.
  EXPECT_TRUE(log.Has(LogLevel::Info, "http: file:///etc/passwd failed: not an http or https URL"));
}

// A routine waiting for a request resumes in the frame the request finished in.
class Fetcher : public Component {
 public:
  HttpRequestPtr req;
  // Zero and the status of -1 stand for "not resumed yet"; the test loop runs until the status
  // changes.
  std::uint64_t resumed_frame = 0;
  int status = -1;
  // The URL is taken by value because a coroutine keeps its own copy of such parameters. A
  // reference to the caller's temporary would dangle after the first suspension.
  Routine Fetch(std::string url) {
    req = HttpGet(std::move(url));
    co_await WaitFor(req);
    resumed_frame = GetEngine().GetClock().FrameCount();
    status = req->Status();
  }
};

TEST_F(HttpTest, RoutinesAwaitRequests) {
  auto* f = engine->CreateObject("fetcher")->AddComponent<Fetcher>();
  f->StartRoutine(f->Fetch(server.Url("/ok")));
  std::uint64_t done_frame = 0;
  for (int i = 0; i < 5000 && f->status < 0; ++i) {
    engine->RunFrame(1.0f / 60.0f);
    // Checked right after the frame has run, so the clock still shows the number of the frame in
    // which the request finished. It is recorded once, on the first frame where the request is
    // done.
    if (f->req->IsDone() && !done_frame) done_frame = engine->GetClock().FrameCount();
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(f->status, 200);
  EXPECT_EQ(f->resumed_frame, done_frame);
}

TEST_F(HttpTest, TlsIsVerifiedAndAnExtraCaCanBeTrusted) {
  LocalHttpServer tls(kData + "server.pem", kData + "server.key");
  // Sent before the CA file is set, so the server's certificate has no known issuer yet and the
  // error must mention it.
  HttpRequestPtr untrusted = HttpGet(tls.Url("/ok"));
  RunUntilDone(untrusted);
  EXPECT_FALSE(untrusted->Succeeded());
  EXPECT_NE(untrusted->Error().find("certificate"), std::string::npos) << untrusted->Error();

  // The setting affects requests made from now on; no new engine is needed for it to take hold.
  ASSERT_TRUE(SetHttpCaFile(kData + "ca.pem"));
  HttpRequestPtr trusted = HttpGet(tls.Url("/ok"));
  RunUntilDone(trusted);
  EXPECT_TRUE(trusted->Succeeded()) << trusted->Error();
  EXPECT_EQ(trusted->Body(), "hello");

  // The host name is checked too: the certificate names 127.0.0.1, not localhost.
  HttpRequestPtr wrong_host = HttpGet(tls.Url("/ok", "localhost"));
  RunUntilDone(wrong_host);
  EXPECT_FALSE(wrong_host->Succeeded());

  // Redirects stay on https: to another https address yes, down to plain http no.
  HttpRequestPtr to_https = HttpGet(tls.Url("/goto?url=" + tls.Url("/ok")));
  RunUntilDone(to_https);
  EXPECT_EQ(to_https->Body(), "hello") << to_https->Error();
  HttpRequestPtr to_plain = HttpGet(tls.Url("/goto?url=" + server.Url("/ok")));
  RunUntilDone(to_plain);
  EXPECT_FALSE(to_plain->Succeeded());
  // The plain server saw no connection at all: the redirect is refused before anything is sent,
  // not after the answer arrives.
  EXPECT_EQ(server.Hits(), 0);

  // A file that exists but holds no certificate is refused just as a missing one is.
  EXPECT_FALSE(SetHttpCaFile(kData + "server.key"));      // no certificate in it
  EXPECT_FALSE(SetHttpCaFile(kData + "no-such-file.pem"));
}

TEST_F(HttpTest, NothingLeavesWhileTheGateIsClosed) {
  ConsentGate::Close();
  // The counter runs for the whole process and includes earlier tests, so only the difference from
  // this starting value means anything.
  std::uint64_t started = HttpRequestsStarted();
  HttpRequestPtr req = HttpGet(server.Url("/ok"));
  Frames(30);
  EXPECT_FALSE(req->IsDone());
  EXPECT_FALSE(req->IsStarted());
  EXPECT_EQ(server.Hits(), 0);
  EXPECT_EQ(HttpRequestsStarted(), started);
  EXPECT_FALSE(log.Contains(LogLevel::Info, "http: GET"));
  // The request is parked, not failed: it still counts as pending and goes out by itself once the
  // gate opens, without a second HttpGet.
  EXPECT_EQ(HttpRequestsPending(), 1u);

  ConsentGate::Open();
  RunUntilDone(req);
  EXPECT_TRUE(req->Succeeded());
  EXPECT_EQ(server.Hits(), 1);
  EXPECT_EQ(HttpRequestsStarted(), started + 1);
}

TEST_F(HttpTest, TheGameEndingFailsWaitingAndRunningRequests) {
  HttpRequestPtr running = HttpGet(server.Url("/stall"));
  // Gives the stalled request time to get under way before the gate closes behind it.
  Frames(20);
  // Closing the gate holds back new requests but does not cut off the one already running, which
  // is why the two end with different errors below.
  ConsentGate::Close();
  HttpRequestPtr waiting = HttpGet(server.Url("/ok"));
  Frames(2);
  // Destroying the engine completes both requests at once. The test's own handles remain valid
  // afterwards, so their state can still be read.
  engine.reset();
  ASSERT_TRUE(running->IsDone() && waiting->IsDone());
  EXPECT_EQ(running->Error(), "the game ended");
  EXPECT_EQ(waiting->Error(), "the game ended before consent was given");
  EXPECT_TRUE(LoggedEnd(running));
  EXPECT_TRUE(LoggedEnd(waiting));
  EXPECT_FALSE(waiting->IsStarted());
}

TEST(HttpLibrary, ResolvesNamesOffTheMainThread) {
  // Asks the libcurl actually linked in. Without asynchronous lookups a slow name server would
  // block the thread that drives the transfers, and with it the frame.
  const curl_version_info_data* v = curl_version_info(CURLVERSION_NOW);
  EXPECT_TRUE(v->features & CURL_VERSION_ASYNCHDNS);
}

}  // namespace
}  // namespace eng
