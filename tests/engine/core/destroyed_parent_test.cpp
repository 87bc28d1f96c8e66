// Building under a parent that is already destroyed (OnDestroy spawning an
// effect under its own object, or a stale pointer before the frame ends):
// Copy, Instantiate and Resources::Instantiate give null (no roots) and one
// error; nothing is built and nothing crashes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "engine/core/data_file.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"

namespace {

namespace fs = std::filesystem;

// Runs `on_destroy` from its OnDestroy, with its own (destroyed) object as the parent.
class Spawner : public eng::Component {
 public:
  std::function<void(eng::Object*)> on_destroy;
  void OnDestroy() override {
    if (on_destroy) on_destroy(Owner());
  }
};


TEST(DestroyedParent, BuildersGiveNullAndOneError) {
  fs::path dir = fs::temp_directory_path() / ("destroyed_parent_test_" + std::to_string(::getpid()));
  fs::create_directories(dir / "resources/Effect");
  std::ofstream(dir / "resources/Effect/BloodFlow.json")
      << R"({"objects": [{"name": "BloodFlow", "children": [{"name": "Drop"}]}]})";

  using Build = bool (*)(eng::Engine&, eng::Object* parent);  // true: nothing was built
  struct Case {
    const char* what;
    Build build;
  } builders[] = {
      {"Resources::Instantiate",
       [](eng::Engine& e, eng::Object* parent) { return e.GetResources().Instantiate("Effect/BloodFlow", parent) == nullptr; }},
      {"Instantiate",
       [](eng::Engine& e, eng::Object* parent) {
         auto file = eng::DataFile::Parse(R"({"objects": [{"name": "Spark"}, {"name": "Smoke"}]})", "inline",
                                          &e.GetResources());
         return file && eng::Instantiate(e, *file, parent).empty();
       }},
      {"Copy",
       [](eng::Engine& e, eng::Object* parent) {
         eng::Object* original = e.Find("/Original");
         return original && eng::Copy(*original, parent) == nullptr;
       }},
  };
  enum class When { InOnDestroy, AfterDestroyNow };
  for (When when : {When::InOnDestroy, When::AfterDestroyNow}) {
    for (const Case& c : builders) {
      std::string what = std::string(c.what) + (when == When::InOnDestroy ? " in OnDestroy" : " after DestroyNow");
      eng::EngineConfig config;
      config.assets_dir = dir.string();
      eng::Engine engine(config);
      eng::Object* original = engine.CreateObject("Original");
      engine.CreateObject("Child", original);
      eng::Object* victim = engine.CreateObject("Victim");
      auto* spawner = victim->AddComponent<Spawner>();
      engine.RunFrame(1.0f / 60);
      std::size_t objects_before = engine.ObjectCount();

      eng::LogCapture logs;
      bool nothing = false;
      if (when == When::InOnDestroy) {
        spawner->on_destroy = [&](eng::Object* own) { nothing = c.build(engine, own); };
        engine.DestroyNow(victim);
      } else {
        engine.DestroyNow(victim);
        nothing = c.build(engine, victim);
      }
      EXPECT_TRUE(nothing) << what;
      EXPECT_EQ(logs.Count(eng::LogLevel::Error), 1u) << what;
      engine.RunFrame(1.0f / 60);
      EXPECT_EQ(engine.ObjectCount(), objects_before - 1) << what;  // only the victim went
    }
  }
  fs::remove_all(dir);
}

}  // namespace
