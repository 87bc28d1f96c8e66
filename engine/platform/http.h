#pragma once
// HTTP GET requests for text bodies, advanced once per frame by the engine.
//
//   eng::HttpRequestPtr req = eng::HttpGet(eng::Endpoints::Url("switch_file"));
//   co_await eng::WaitFor(req);                 // inside a routine
//   if (!req->Succeeded()) Log::Error("{}", req->Error());
//   else if (req->Status() == 200) Use(req->Body());
//
// Contract:
// - A request waits while the consent gate (consent_gate.h) is closed and
//   starts in the first frame after it opens; if the engine ends first, it
//   fails ("the game ended before consent was given"). Nothing leaves the
//   device while the gate is closed.
// - On start it logs "http: GET URL"; at its end exactly one of
//   "http: URL -> STATUS, N bytes, T ms" or "http: URL failed: REASON".
// - Transfers advance in the input phase of each frame (never blocking: name
//   lookups run on libcurl's resolver threads), so a routine waiting on the
//   request resumes in the routines phase of the frame it finished in.
//   A frame with no request waiting or in flight costs no system call.
// - Limits (HttpLimits): connect and overall time-outs, a few redirects,
//   and a body cap checked while receiving: a longer body is a failure,
//   never a truncated success. TLS peer and host verification are always on;
//   SetHttpCaFile adds one more trusted CA. Only http and https are spoken,
//   and a redirect never takes an https request down to plain http.
// - Succeeded() means a response arrived, whatever its status; callers
//   decide what an error status means to them.
//
// Main thread only. The client belongs to the current engine and is made by
// its first request; the engine's end fails whatever is still in flight.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/async.h"

namespace eng {

struct HttpLimits {
  float connect_timeout_s = 5.0f;
  float timeout_s = 15.0f;                  // whole request, redirects included
  int max_redirects = 3;
  std::size_t max_body_bytes = 256 * 1024;  // a longer body fails the request
};

class HttpRequest final : public AsyncOperation {
 public:
  HttpRequest(std::string url, HttpLimits limits) : url_(std::move(url)), limits_(limits) {}

  const std::string& Url() const { return url_; }
  const HttpLimits& Limits() const { return limits_; }
  // True once it left the consent gate and went out.
  bool IsStarted() const { return started_; }

  // Valid once IsDone():
  bool Succeeded() const { return IsDone() && error_.empty(); }
  int Status() const { return status_; }                // 0 when it failed
  const std::string& Body() const { return body_; }     // empty when failed
  const std::string& Error() const { return error_; }   // why it failed; empty on success
  double Elapsed_ms() const { return elapsed_ms_; }     // from start to end (real time)

 private:
  friend class HttpClient;
  std::string url_;
  HttpLimits limits_;
  bool started_ = false;
  int status_ = 0;
  std::string body_;
  std::string error_;
  double elapsed_ms_ = 0;
};

using HttpRequestPtr = std::shared_ptr<HttpRequest>;

// Starts (or, while the consent gate is closed, queues) a GET of `url` on the
// current engine's client. Never null: without an engine, or for a URL that is
// not http(s), the request is returned already failed (and logged).
HttpRequestPtr HttpGet(std::string url, HttpLimits limits = {});

// Requests that went out since the process started (the consent gate's tests
// and the scenario runner count them).
std::uint64_t HttpRequestsStarted();
// Requests of the current engine waiting at the gate or in flight.
std::size_t HttpRequestsPending();

// Trusts the CA certificates in the PEM file `path` in addition to the
// system's (QA's staging servers; the app's --ca-file). Verification stays
// on. Returns false, logging why, when the file cannot be read or holds no
// certificate. An empty path goes back to the system's CAs only.
bool SetHttpCaFile(const std::string& path);

}  // namespace eng
