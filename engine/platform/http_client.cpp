/*
 * HttpGet hands a checked URL to the current engine's client, which starts it as a libcurl easy
 * handle or parks it in waiting_ until the consent gate opens. libcurl's multi socket interface
 * then drives the transfers: OnSocket maintains fds_, OnTimer maintains timer_due_, and Advance
 * feeds whatever is ready or due back into libcurl. CollectDone takes finished transfers out of
 * active_, and a request ends in Complete or Fail, where Finish comes last, once its results are
 * set. The CA blob and the start counter are shared by the whole process.
 */
#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "engine/core/log.h"
#include "engine/core/text_file.h"
#include "engine/platform/consent_gate.h"
#include "engine/platform/endpoints.h"
#include "engine/platform/internal/http_client.h"

namespace eng {
namespace {

std::uint64_t started_count = 0;
std::string ca_blob;  // system CAs followed by the extra file's, when one is set

// Both the client's constructor and SetHttpCaFile call this, since either may be the first to
// touch libcurl, and the global set-up has to come before other handles are made.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const curl_version_info_data* v = curl_version_info(CURLVERSION_NOW);
    if (!(v->features & CURL_VERSION_ASYNCHDNS)) {
      Log::Warning("http: libcurl {} resolves names on the calling thread; a slow lookup stalls frames", v->version);
    }
  });
}

long Millis(float s) {
  double ms = static_cast<double>(s) * 1000.0;
  if (!(ms >= 1.0)) return 1;  // NaN and non-positive too: never "no time-out"
  return ms > 1e9 ? 1000000000L : static_cast<long>(ms);
}

std::string BodyCapText(std::size_t cap) { return fmt::format("body larger than {} bytes", cap); }

}  // namespace

// Held by unique_ptr because libcurl keeps raw pointers to it and to its error buffer: it must
// stay at one address and outlive the easy handle.
struct HttpClient::Transfer {
  HttpRequestPtr req;
  CURL* easy = nullptr;
  std::string body;
  bool over_cap = false;
  char error[CURL_ERROR_SIZE] = {};
  Clock::time_point start;

  // Returning less than n aborts the transfer, and over_cap lets Complete name the real cause. A
  // body of exactly the cap passes: with a cap of 1000 and 900 bytes held, a chunk of 100 is taken
  // and one of 101 is refused.
  static size_t OnData(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    size_t n = size * count;
    if (t->body.size() + n > t->req->Limits().max_body_bytes) {
      t->over_cap = true;
      return 0;  // libcurl ends the transfer with a write error
    }
    t->body.append(data, n);
    return n;
  }
};

HttpClient::HttpClient() {
  GlobalInit();
  multi_ = curl_multi_init();
  curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &HttpClient::OnSocket);
  curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &HttpClient::OnTimer);
  curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
}

// Handles leave the multi handle before either is freed. libcurl may still call OnSocket and
// OnTimer from here, which works because the members outlive the destructor's body.
HttpClient::~HttpClient() {
  for (auto& t : active_) {
    curl_multi_remove_handle(multi_, t->easy);
    curl_easy_cleanup(t->easy);
    Fail(*t->req, "the game ended");
  }
  for (auto& req : waiting_) Fail(*req, "the game ended before consent was given");
  curl_multi_cleanup(multi_);
}

HttpClient& HttpClient::Of(Engine& engine) {
  if (auto* c = engine.GetSystem<HttpClient>()) return *c;
  return *engine.AddSystem(std::make_unique<HttpClient>());
}

// Static, so that HttpGet can fail a request when there is no client. The elapsed time is left
// alone: Complete sets it beforehand, and on the other paths it stays 0.
void HttpClient::Fail(HttpRequest& req, const std::string& reason) {
  req.status_ = 0;
  req.body_.clear();
  req.error_ = reason;
  Log::Info("http: {} failed: {}", req.url_, reason);
  req.Finish();
}

// A request added after the gate opens but before the next Advance goes out ahead of those already
// waiting.
void HttpClient::Add(HttpRequestPtr req) {
  if (ConsentGate::IsOpen()) Start(std::move(req));
  else waiting_.push_back(std::move(req));
}

void HttpClient::Start(HttpRequestPtr req) {
  auto t = std::make_unique<Transfer>();
  t->req = std::move(req);
  t->easy = curl_easy_init();
  if (!t->easy) {
    Fail(*t->req, "the HTTP library could not make a request");
    return;
  }
  const HttpLimits& lim = t->req->Limits();
  CURL* e = t->easy;
  curl_easy_setopt(e, CURLOPT_URL, t->req->Url().c_str());
  curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  // Keeps libcurl from using signals for time-outs, which would affect the whole process.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // A request that started encrypted stays encrypted: no redirect down to plain http.
  const bool https = t->req->Url().starts_with("https://");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(std::max(0, lim.max_redirects)));
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, Millis(lim.connect_timeout_s));
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, Millis(lim.timeout_s));
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!ca_blob.empty()) {
    // Copied, so SetHttpCaFile may change ca_blob while this transfer runs; the transfer keeps the
    // CAs it started with.
    curl_blob blob{ca_blob.data(), ca_blob.size(), CURL_BLOB_COPY};
    curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
  }
  // Refuses a body by its announced length, before it is received; OnData covers bodies that
  // announce none. A cap of 0 means "no limit" here, but OnData still refuses the first byte.
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(lim.max_body_bytes));
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnData);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
  curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
  curl_easy_setopt(e, CURLOPT_USERAGENT, "brawler");

  t->start = Clock::now();
  t->req->started_ = true;
  ++started_count;
  Log::Info("http: GET {}", t->req->Url());
  // Adding the handle makes libcurl request a time-out through OnTimer; serving that in Advance
  // gets the transfer moving.
  if (curl_multi_add_handle(multi_, e) != CURLM_OK) {
    curl_easy_cleanup(e);
    Fail(*t->req, "the HTTP library could not start the request");
    return;
  }
  active_.push_back(std::move(t));
}

void HttpClient::Advance() {
  if (waiting_.empty() && active_.empty()) return;  // the idle frame: no system call
  if (!waiting_.empty() && ConsentGate::IsOpen()) {
    std::vector<HttpRequestPtr> now;
    // Emptied first, so a request queued while Start runs cannot disturb the loop.
    now.swap(waiting_);
    for (auto& req : now) Start(std::move(req));
  }
  if (active_.empty()) return;

  int running = 0;
  bool acted = false;
  if (!fds_.empty() && poll(fds_.data(), fds_.size(), 0) > 0) {
    ready_.clear();
    for (const pollfd& p : fds_)
      if (p.revents) ready_.push_back(p);  // copied: callbacks below change fds_
    for (const pollfd& p : ready_) {
      int ev = 0;
      if (p.revents & POLLIN) ev |= CURL_CSELECT_IN;
      if (p.revents & POLLOUT) ev |= CURL_CSELECT_OUT;
      // A hang-up can arrive together with data: POLLIN | POLLHUP becomes IN | ERR, so libcurl
      // still reads what is left.
      if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) ev |= CURL_CSELECT_ERR;
      curl_multi_socket_action(multi_, p.fd, ev, &running);
    }
    acted = true;
  }
  if (timer_due_ && Clock::now() >= *timer_due_) {
    // Cleared before the call, because libcurl may set the next deadline from inside it and a
    // later reset would lose that one.
    timer_due_.reset();
    curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
    acted = true;
  }
  if (acted) CollectDone();
}

void HttpClient::CollectDone() {
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    // The message does not survive removing the handle, so its fields are copied out first.
    CURL* easy = msg->easy_handle;
    int code = msg->data.result;
    auto it = std::find_if(active_.begin(), active_.end(), [&](const auto& t) { return t->easy == easy; });
    if (it == active_.end()) continue;
    std::unique_ptr<Transfer> t = std::move(*it);
    // Out of active_ before Complete, so Pending no longer counts the request when it finishes.
    // The easy handle is freed only afterwards, as Complete still asks it for the status.
    active_.erase(it);
    curl_multi_remove_handle(multi_, easy);
    Complete(*t, code);
    curl_easy_cleanup(easy);
  }
}

void HttpClient::Complete(Transfer& t, int curl_code) {
  HttpRequest& req = *t.req;
  req.elapsed_ms_ = std::chrono::duration<double, std::milli>(Clock::now() - t.start).count();
  if (curl_code != CURLE_OK) {
    std::string reason;
    // The cap comes first: stopping in OnData otherwise shows up as a generic write error.
    if (t.over_cap || curl_code == CURLE_FILESIZE_EXCEEDED) reason = BodyCapText(req.Limits().max_body_bytes);
    else if (t.error[0]) reason = t.error;
    else reason = curl_easy_strerror(static_cast<CURLcode>(curl_code));
    Fail(req, reason);
    return;
  }
  // HTTP error statuses get here too: a 404 is a success with status 404 and its body kept.
  long status = 0;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
  req.status_ = static_cast<int>(status);
  req.body_ = std::move(t.body);
  req.error_.clear();
  // Adding 0.5 before the cast rounds to the nearest millisecond: 12.6 is logged as 13.
  Log::Info("http: {} -> {}, {} bytes, {} ms", req.url_, req.status_, req.body_.size(),
            static_cast<long long>(req.elapsed_ms_ + 0.5));
  req.Finish();
}

// Keeps one entry per descriptor, updated in place when libcurl's interest changes.
// CURL_POLL_INOUT has both bits set, so it yields POLLIN | POLLOUT.
int HttpClient::OnSocket(void*, int fd, int what, void* self_p, void*) {
  auto* self = static_cast<HttpClient*>(self_p);
  auto it = std::find_if(self->fds_.begin(), self->fds_.end(), [&](const pollfd& p) { return p.fd == fd; });
  if (what == CURL_POLL_REMOVE) {
    if (it != self->fds_.end()) self->fds_.erase(it);
    return 0;
  }
  short events = 0;
  if (what & CURL_POLL_IN) events |= POLLIN;
  if (what & CURL_POLL_OUT) events |= POLLOUT;
  if (it == self->fds_.end()) self->fds_.push_back(pollfd{fd, events, 0});
  else it->events = events;
  return 0;
}

// There is one timer per multi handle, so a new value replaces the old; -1 cancels it, and 0 is
// due at the next check in Advance.
int HttpClient::OnTimer(void*, long timeout_ms, void* self_p) {
  auto* self = static_cast<HttpClient*>(self_p);
  if (timeout_ms < 0) self->timer_due_.reset();
  else self->timer_due_ = Clock::now() + std::chrono::milliseconds(timeout_ms);
  return 0;
}

// --- the public functions ----------------------------------------------------------

HttpRequestPtr HttpGet(std::string url, HttpLimits limits) {
  auto req = std::make_shared<HttpRequest>(std::move(url), limits);
  Engine* engine = Engine::CurrentOrNull();
  if (!engine) HttpClient::Fail(*req, "no engine is running");
  else if (!Endpoints::IsWebUrl(req->Url())) HttpClient::Fail(*req, "not an http or https URL");
  else HttpClient::Of(*engine).Add(req);
  return req;
}

std::uint64_t HttpRequestsStarted() { return started_count; }

// Looks the client up without Of, so that asking never creates one.
std::size_t HttpRequestsPending() {
  Engine* engine = Engine::CurrentOrNull();
  HttpClient* c = engine ? engine->GetSystem<HttpClient>() : nullptr;
  return c ? c->Pending() : 0;
}

// Affects requests started from now on, including those still waiting at the gate. On failure the
// previous setting stays in force.
bool SetHttpCaFile(const std::string& path) {
  if (path.empty()) {
    ca_blob.clear();
    return true;
  }
  std::string extra, error;
  if (!ReadTextFile(path, extra, error, 4u << 20)) {
    Log::Error("http: CA file {}: {}", path, error);
    return false;
  }
  if (extra.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
    Log::Error("http: CA file {}: holds no PEM certificate", path);
    return false;
  }
  // The blob replaces libcurl's default bundle, so the system's CAs go first.
  GlobalInit();
  std::string system;
  if (CURL* e = curl_easy_init()) {
    char* bundle = nullptr;
    if (curl_easy_getinfo(e, CURLINFO_CAINFO, &bundle) == CURLE_OK && bundle && *bundle) {
      if (!ReadTextFile(bundle, system, error, 16u << 20)) {
        Log::Warning("http: the system CA bundle {} could not be read ({}); trusting {} only", bundle, error, path);
      }
    }
    curl_easy_cleanup(e);
  }
  // The newline keeps the last PEM marker of one file apart from the first of the next when the
  // bundle does not end in one.
  ca_blob = system + "\n" + extra;
  return true;
}

}  // namespace eng
