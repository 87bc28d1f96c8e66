#include "engine/core/scene.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/data_file.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace eng {

class SceneManager::LoadOp : public AsyncOperation {
 public:
  int index = -1;
  std::shared_ptr<const DataFile> file;
  bool prepared = false;
  void Progress(float p) { SetProgress(p); }
  void Done() { Finish(); }
  void Failed(std::string error) { Fail(std::move(error)); }
};

SceneManager::SceneManager(Engine& engine) : engine_(engine) {}
SceneManager::~SceneManager() = default;

bool SceneManager::ReadBuildList() {
  std::string path = engine_.Config().assets_dir + "/build.json";
  std::ifstream in(path);
  if (!in) {
    Log::Error("scene build list \"{}\" is missing", path);
    return false;
  }
  nlohmann::json j = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object() || !j.contains("scenes") || !j["scenes"].is_array()) {
    Log::Error("scene build list \"{}\": expected {{\"scenes\": [...]}}", path);
    return false;
  }
  std::vector<SceneInfo> list;
  for (std::size_t i = 0; i < j["scenes"].size(); ++i) {
    const auto& s = j["scenes"][i];
    if (!s.is_object() || !s.contains("name") || !s["name"].is_string() || !s.contains("file") ||
        !s["file"].is_string()) {
      Log::Error("scene build list \"{}\": scenes[{}] needs a string \"name\" and \"file\"", path, i);
      return false;
    }
    list.push_back({s["name"].get<std::string>(), s["file"].get<std::string>()});
  }
  scenes_ = std::move(list);
  return true;
}

void SceneManager::SetBuildList(std::vector<SceneInfo> scenes) { scenes_ = std::move(scenes); }

int SceneManager::IndexOf(std::string_view name) const {
  for (std::size_t i = 0; i < scenes_.size(); ++i)
    if (scenes_[i].name == name) return static_cast<int>(i);
  return -1;
}

std::string SceneManager::ActiveName() const {
  return active_index_ >= 0 && active_index_ < static_cast<int>(scenes_.size()) ? scenes_[active_index_].name : "";
}

std::string SceneManager::PathOf(int build_index) const {
  return engine_.Config().assets_dir + "/" + scenes_[build_index].file;
}

AsyncOp SceneManager::LoadAsync(int build_index, bool allow_activation) {
  if (build_index < 0 || build_index >= static_cast<int>(scenes_.size())) {
    Log::Error("scene load refused: no scene with build index {} (the build list has {})", build_index,
               scenes_.size());
    return nullptr;
  }
  auto op = std::make_shared<LoadOp>();
  op->index = build_index;
  op->SetAllowActivation(allow_activation);
  pending_.push_back(op);
  return op;
}

AsyncOp SceneManager::LoadAsync(std::string_view name, bool allow_activation) {
  int index = IndexOf(name);
  if (index < 0) {
    Log::Error("scene load refused: no scene named \"{}\" in the build list", name);
    return nullptr;
  }
  return LoadAsync(index, allow_activation);
}

bool SceneManager::LoadNow(int build_index) {
  if (build_index < 0 || build_index >= static_cast<int>(scenes_.size())) {
    Log::Error("scene load refused: no scene with build index {} (the build list has {})", build_index,
               scenes_.size());
    return false;
  }
  LoadOp op;
  op.index = build_index;
  if (!Prepare(op)) return false;
  Activate(op);
  return true;
}

bool SceneManager::Prepare(LoadOp& op) {
  op.prepared = true;
  std::string path = PathOf(op.index);
  std::string why;
  {
    LogCapture reasons;  // the loader logs why; the operation keeps it for its callers
    op.file = DataFile::Load(path);
    for (const LogLine& line : reasons.Lines())
      if (line.level == LogLevel::Error) why = line.text;
  }
  if (!op.file) {
    if (why.starts_with(path + ": ")) why.erase(0, path.size() + 2);  // the file is named once
    if (why.empty()) why = "the file is unusable";
    std::string error = fmt::format("scene \"{}\" (build index {}) not loaded from \"{}\": {}",
                                    scenes_[op.index].name, op.index, path, why);
    Log::Error("{}; the current scene stays", error);
    op.Failed(std::move(error));
    return false;
  }
  op.Progress(0.9f);
  return true;
}

void SceneManager::Activate(LoadOp& op) {
  engine_.DestroySceneObjects();
  engine_.SetCurrentSceneHandle(next_handle_++);
  active_index_ = op.index;
  Instantiate(engine_, *op.file, nullptr);
  op.file.reset();
  op.Done();
}

void SceneManager::Advance() {
  // Index walk: activation runs creation callbacks, which may start new loads;
  // those wait for the next frame.
  std::size_t n = pending_.size();
  for (std::size_t i = 0; i < n && i < pending_.size(); ++i) {
    auto op = pending_[i];
    if (!op->prepared && !Prepare(*op)) continue;
    if (!op->IsDone() && op->AllowActivation()) Activate(*op);
  }
  std::erase_if(pending_, [](const std::shared_ptr<LoadOp>& op) { return op->IsDone(); });
}

}  // namespace eng
