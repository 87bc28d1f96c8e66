#pragma once
// Scenes: data files listed by build index in <assets>/build.json:
//
//   {"scenes": [{"name": "Entry", "file": "scenes/entry.json"}, ...]}
//
// A load replaces every loaded scene: the objects not kept across loads are
// destroyed, then the new file's objects are made. Loads are asynchronous:
// the frame's scene-load phase reads the file (progress 0.9) and, once
// activation is allowed, replaces the scenes and finishes (progress 1, done).
// While activation is held back the progress stays at 0.9 and the load does
// not finish. A load of an unknown index or name is refused: an error log and
// an empty AsyncOp. A load whose file is unusable (missing, unreadable, bad
// JSON, rejected by the field registry) fails: the current scene stays, the
// operation ends Failed() with an Error() naming the scene, file and reason,
// and the log says the same.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/async.h"

namespace eng {

class Engine;
class DataFile;

struct SceneInfo {
  std::string name;
  std::string file;  // relative to the assets dir
};

class SceneManager {
 public:
  explicit SceneManager(Engine& engine);
  ~SceneManager();

  // Reads <assets>/build.json; false (and an error log) when missing or malformed.
  bool ReadBuildList();
  void SetBuildList(std::vector<SceneInfo> scenes);
  const std::vector<SceneInfo>& BuildList() const { return scenes_; }
  // Build index of a scene name; -1 when unknown.
  int IndexOf(std::string_view name) const;

  AsyncOp LoadAsync(int build_index, bool allow_activation = true);
  AsyncOp LoadAsync(std::string_view name, bool allow_activation = true);
  // Loads and activates at once (start-up, tools); false when refused or the file is bad.
  bool LoadNow(int build_index);

  int ActiveIndex() const { return active_index_; }  // -1 before the first load
  std::string ActiveName() const;

  // Frame phase 2 (called by the engine).
  void Advance();

 private:
  class LoadOp;
  bool Prepare(LoadOp& op);
  void Activate(LoadOp& op);
  std::string PathOf(int build_index) const;

  Engine& engine_;
  std::vector<SceneInfo> scenes_;
  std::vector<std::shared_ptr<LoadOp>> pending_;
  int active_index_ = -1;
  int next_handle_ = 1;
};

}  // namespace eng
