// Cost of the settings store's operations on a real file in the temp dir.
// Goal: a committed SetInt (synced to disk before it returns) under 1 ms median.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/platform/settings_store.h"

namespace {

namespace fs = std::filesystem;

// A store in a fresh temp directory, removed afterwards.
class BenchStore {
 public:
  BenchStore() {
    std::string pattern = (fs::temp_directory_path() / "settings_store_bench.XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    store_ = std::make_unique<eng::SettingsStore>(dir_ + "/settings.db");
  }
  ~BenchStore() {
    store_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  eng::SettingsStore& operator*() { return *store_; }

 private:
  std::string dir_;
  std::unique_ptr<eng::SettingsStore> store_;
};

void BM_SetIntCommitted(benchmark::State& state) {
  BenchStore store;
  int32_t coins = 0;
  for (auto _ : state) (*store).SetInt("CurrentCoinNum", ++coins);
}
BENCHMARK(BM_SetIntCommitted)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_GetInt(benchmark::State& state) {
  BenchStore store;
  for (int i = 0; i < 100; ++i) (*store).SetInt("key " + std::to_string(i), i);
  (*store).SetInt("CurrentCoinNum", 1000);
  for (auto _ : state) benchmark::DoNotOptimize((*store).GetInt("CurrentCoinNum", 0));
}
BENCHMARK(BM_GetInt)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
