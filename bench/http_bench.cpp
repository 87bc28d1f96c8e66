// The HTTP client's cost per frame: nothing in flight (must cost nothing: no
// system call, only a check of two lists), and ten requests in flight against
// a real server on 127.0.0.1 that answers none of them (goal: under 20 us).
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "engine/core/engine.h"
#include "engine/platform/consent_gate.h"
#include "engine/platform/http.h"
#include "engine/platform/internal/http_client.h"
#include "tests/support/local_http_server.h"

namespace {

void BM_HttpFrameIdle(benchmark::State& state) {
  eng::Engine engine;
  eng::HttpClient& client = eng::HttpClient::Of(engine);
  for (auto _ : state) client.Advance();
}
BENCHMARK(BM_HttpFrameIdle);

void BM_HttpFrameTenInFlight(benchmark::State& state) {
  LocalHttpServer server;
  eng::Engine engine;
  eng::ConsentGate::Open();
  eng::HttpClient& client = eng::HttpClient::Of(engine);
  eng::HttpLimits limits;
  limits.timeout_s = 600;
  std::vector<eng::HttpRequestPtr> reqs;
  for (int i = 0; i < 10; ++i) reqs.push_back(eng::HttpGet(server.Url("/stall"), limits));
  // Let all ten connect and send, so the loop measures waiting transfers.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (server.Hits() < 10 && std::chrono::steady_clock::now() < end) {
    client.Advance();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (server.Hits() < 10) state.SkipWithError("the ten requests did not reach the server");
  for (auto _ : state) client.Advance();
  state.counters["in_flight"] = static_cast<double>(client.Pending());
}
BENCHMARK(BM_HttpFrameTenInFlight)->Unit(benchmark::kMicrosecond);

}  // namespace
