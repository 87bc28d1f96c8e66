// Cost of making objects from the field registry: copying a live subtree
// ("create a copy of…", e.g. an effect or a puppet) and building a checked prefab file.
#include <benchmark/benchmark.h>

#include "engine/core/data_file.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"

namespace {

class BenchMover : public eng::Component {
 public:
  float speed = 1;
  eng::Vec3 dir{0, 0, 1};
  static void DescribeFields(eng::Fields<BenchMover>& f) {
    f.Add("speed", &BenchMover::speed).Add("dir", &BenchMover::dir);
  }
};

class BenchPuppet : public eng::Component {
 public:
  std::int32_t hp = 100;
  std::string title = "puppet";
  eng::Ref<eng::Object> target;
  eng::Ref<BenchMover> mover;
  std::vector<std::string> tags{"a", "b"};
  static void DescribeFields(eng::Fields<BenchPuppet>& f) {
    f.Add("hp", &BenchPuppet::hp)
        .Add("title", &BenchPuppet::title)
        .Add("target", &BenchPuppet::target)
        .Add("mover", &BenchPuppet::mover)
        .Add("tags", &BenchPuppet::tags);
  }
};

void RegisterOnce() {
  static const bool done = [] {
    eng::RegisterComponent<BenchMover>("BenchMover");
    eng::RegisterComponent<BenchPuppet>("BenchPuppet");
    return true;
  }();
  (void)done;
}

// A root with `children` children, each with a mover and a puppet pointing inside the subtree.
eng::Object* MakeSubtree(eng::Engine& engine, int children) {
  eng::Object* root = engine.CreateObject("Puppet");
  auto* root_mover = root->AddComponent<BenchMover>();
  for (int i = 0; i < children; ++i) {
    eng::Object* child = engine.CreateObject("Part", root);
    child->AddComponent<BenchMover>();
    auto* puppet = child->AddComponent<BenchPuppet>();
    puppet->target = root;
    puppet->mover = root_mover;
  }
  return root;
}

// Destroys the copies now and then, so memory stays flat (outside the timing).
void Churn(eng::Engine& engine, std::vector<eng::Object*>& made, benchmark::State& state) {
  if (made.size() < 256) return;
  state.PauseTiming();
  for (eng::Object* o : made) engine.DestroyNow(o);
  made.clear();
  engine.RunFrame(1.0f / 60.0f);
  state.ResumeTiming();
}

void BM_CopySubtree(benchmark::State& state) {
  RegisterOnce();
  eng::Engine engine;
  eng::Object* original = MakeSubtree(engine, static_cast<int>(state.range(0)));
  std::vector<eng::Object*> made;
  for (auto _ : state) {
    made.push_back(eng::Copy(*original));
    Churn(engine, made, state);
  }
  state.SetItemsProcessed(state.iterations() * (state.range(0) + 1));  // objects copied
}
BENCHMARK(BM_CopySubtree)->Arg(1)->Arg(16)->Arg(64);

void BM_InstantiateCheckedFile(benchmark::State& state) {
  RegisterOnce();
  eng::Engine engine;
  eng::Object* original = MakeSubtree(engine, static_cast<int>(state.range(0)));
  auto file = eng::DataFile::Parse(eng::Dump(*original), "bench", &engine.GetResources());
  std::vector<eng::Object*> made;
  for (auto _ : state) {
    made.push_back(eng::Instantiate(engine, *file).front());
    Churn(engine, made, state);
  }
  state.SetItemsProcessed(state.iterations() * (state.range(0) + 1));
}
BENCHMARK(BM_InstantiateCheckedFile)->Arg(1)->Arg(16)->Arg(64);

}  // namespace
