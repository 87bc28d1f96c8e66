/*
 * Keeps the list of loadable scenes and swaps the running scene for another. A load goes through
 * two steps in a fixed order: Prepare reads the file while the running scene stays untouched, then
 * Activate tears down the old objects and builds the new ones. LoadAsync queues an operation in
 * pending_ and Advance takes it through both steps, possibly over several calls, while LoadNow
 * runs them on the spot with an operation of its own. Scenes are identified by build index, which
 * is a position in scenes_.
 */
#include "engine/core/scene.h"

#include <fmt/format.h>

#include "engine/core/data_file.h"
#include "engine/core/engine.h"
#include "engine/core/internal/data_file_content.h"
#include "engine/core/json_input.h"
#include "engine/core/log.h"
#include "engine/core/text_file.h"

namespace eng {

// Carries one load from Prepare to Activate. The public wrappers let SceneManager drive progress
// and completion, while callers get the same object as a plain AsyncOp.
class SceneManager::LoadOp : public AsyncOperation {
 public:
  int index = -1;
  std::shared_ptr<const DataFile> file;
  // Set as soon as Prepare starts, so an operation waiting for permission to activate does not
  // read its file again on each Advance.
  bool prepared = false;
  void Progress(float p) { SetProgress(p); }
  void Done() { Finish(); }
  void Failed(std::string error) { Fail(std::move(error)); }
};

SceneManager::SceneManager(Engine& engine) : engine_(engine) {}
SceneManager::~SceneManager() = default;

namespace {
constexpr std::size_t kMaxBuildListBytes = 1u << 20;  // 1 MiB
constexpr std::size_t kMaxBuildListScenes = 1024;
// Limits the "file" member as well as "name".
constexpr std::size_t kMaxSceneNameBytes = 256;
}  // namespace

bool SceneManager::ReadBuildList() {
  const std::string path = engine_.Config().assets_dir + "/build.json";
  nlohmann::json doc;
  std::string error;
  if (!ReadJsonFile(path, doc, error, {.max_bytes = kMaxBuildListBytes})) {
    Log::Error("scene build list: {}", error);
    return false;
  }
  JsonReader r(path);
  auto fail = [&] {
    Log::Error("scene build list: {}", r.Error());
    return false;
  };
  if (!r.ExpectObject(doc, {"scenes"}, "{\"scenes\": [...]}")) return fail();
  const nlohmann::json* scenes = JsonReader::Find(doc, "scenes");
  if (!scenes) {
    r.Fail("missing \"scenes\" (a list of {\"name\": ..., \"file\": ...})");
    return fail();
  }
  JsonReader::Step list(r, "scenes");
  if (!r.ExpectArray(*scenes, 0, kMaxBuildListScenes, "scenes")) return fail();
  // Entries are collected locally and moved into scenes_ at the end, so one bad entry leaves the
  // previous build list as it was.
  std::vector<SceneInfo> infos;
  for (std::size_t i = 0; i < scenes->size(); ++i) {
    JsonReader::Step at(r, i);
    const nlohmann::json& s = (*scenes)[i];
    SceneInfo info;
    bool ok = r.ExpectObject(s, {"name", "file"}, "a scene {\"name\": ..., \"file\": ...}") &&
              r.ReadMember(s, "name", info.name, JsonNeed::Required, kMaxSceneNameBytes) &&
              r.ReadMember(s, "file", info.file, JsonNeed::Required, kMaxSceneNameBytes);
    if (ok) {
      JsonReader::Step file(r, "file");
      // RelativePathProblem accepts an empty path, so emptiness is tested separately; PathOf would
      // otherwise yield the assets directory itself.
      if (std::string why = RelativePathProblem(info.file); !why.empty() || info.file.empty()) {
        ok = r.Fail(fmt::format("bad scene path \"{}\" ({})", info.file, why.empty() ? "it is empty" : why));
      }
    }
    if (!ok) return fail();
    infos.push_back(std::move(info));
  }
  scenes_ = std::move(infos);
  return true;
}

void SceneManager::SetBuildList(std::vector<SceneInfo> scenes) { scenes_ = std::move(scenes); }

// Names are not checked for duplicates when the list is read; the first match wins.
int SceneManager::IndexOf(std::string_view name) const {
  for (std::size_t i = 0; i < scenes_.size(); ++i)
    if (scenes_[i].name == name) return static_cast<int>(i);
  return -1;
}

// The range check covers -1 before the first load and a build list that was later replaced by a
// shorter one.
std::string SceneManager::ActiveName() const {
  return active_index_ >= 0 && active_index_ < static_cast<int>(scenes_.size()) ? scenes_[active_index_].name : "";
}

// build_index must be a valid position in scenes_; it is not checked here.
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
  // The queue shares ownership with the caller, so dropping the returned AsyncOp does not stop the
  // load. No file is touched until Advance, so a bad file shows up on the operation and not as an
  // empty result here.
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
  // This operation bypasses pending_: loads already queued stay queued, and the activation
  // permission is not consulted.
  LoadOp op;
  op.index = build_index;
  if (!Prepare(op)) return false;
  Activate(op);
  return true;
}

bool SceneManager::Prepare(LoadOp& op) {
  op.prepared = true;
  std::string path = PathOf(op.index);
  std::string why;  // what the loader logged; the operation keeps it for its callers
  Engine* current = Engine::CurrentOrNull();
  op.file = detail::LoadDataFile(path, current ? &current->GetResources() : nullptr, &why);
  if (!op.file) {
    // The message below names the path itself, so a leading "<path>: " is cut: "assets/a.json: no
    // such file" becomes "no such file".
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

// Needs an operation that Prepare accepted, since it dereferences op.file. The new handle and
// active index are set before Instantiate, so creation callbacks asking for the active scene get
// the new one. Done comes last, when the objects exist.
void SceneManager::Activate(LoadOp& op) {
  engine_.DestroySceneObjects();
  // Handles count activations, not scenes: loading the same build index twice gives two different
  // handles.
  engine_.SetCurrentSceneHandle(next_handle_++);
  active_index_ = op.index;
  Instantiate(engine_, *op.file, nullptr);
  // A caller may keep the operation long after the load, so its reference to the file data is
  // dropped here.
  op.file.reset();
  op.Done();
}

void SceneManager::Advance() {
  // Index walk: activation runs creation callbacks, which may start new loads;
  // those wait for the next frame.
  std::size_t n = pending_.size();
  for (std::size_t i = 0; i < n && i < pending_.size(); ++i) {
    // Copies the pointer: a callback that starts a load can make pending_ reallocate, which would
    // leave a reference to the element dangling.
    auto op = pending_[i];
    // A fresh operation can be prepared and activated in the same call; one held back skips
    // straight to the activation test next time.
    if (!op->prepared && !Prepare(*op)) continue;
    if (!op->IsDone() && op->AllowActivation()) Activate(*op);
  }
  std::erase_if(pending_, [](const std::shared_ptr<LoadOp>& op) { return op->IsDone(); });
}

}  // namespace eng
