#pragma once
// The HTTP client of one engine: an engine System that owns a libcurl multi
// handle and advances every transfer in the input phase. Engine-internal
// (the benchmark drives Advance directly).
#include <poll.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/engine.h"
#include "engine/platform/http.h"

namespace eng {

class HttpClient final : public System {
 public:
  HttpClient();
  ~HttpClient() override;  // fails what waits or is in flight
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // The engine's client, added as a system on first use.
  static HttpClient& Of(Engine& engine);

  // Starts `req`, or keeps it until the consent gate opens.
  void Add(HttpRequestPtr req);
  // One step: start what the gate now lets through, serve ready sockets and
  // due timers, finish completed transfers. Returns at once (no system call)
  // when nothing waits or is in flight.
  void Advance();
  std::size_t Pending() const { return waiting_.size() + active_.size(); }

  void Input() override { Advance(); }

  // Completes `req` as failed with `reason`, logging its end line.
  static void Fail(HttpRequest& req, const std::string& reason);

 private:
  struct Transfer;
  using Clock = std::chrono::steady_clock;

  void Start(HttpRequestPtr req);
  void CollectDone();
  void Complete(Transfer& t, int curl_code);
  static int OnSocket(void* easy, int fd, int what, void* self, void* socketp);
  static int OnTimer(void* multi, long timeout_ms, void* self);

  void* multi_ = nullptr;  // CURLM*
  std::vector<HttpRequestPtr> waiting_;
  std::vector<std::unique_ptr<Transfer>> active_;
  std::vector<pollfd> fds_;  // the sockets libcurl asked us to watch
  std::vector<pollfd> ready_;
  std::optional<Clock::time_point> timer_due_;
};

}  // namespace eng
