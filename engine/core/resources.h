#pragma once
// Resources: prefabs and data assets loaded by resource path, one cache per engine.
//
//   auto wnd = engine.GetResources().Instantiate("UI/Wnd/PromptWnd", canvas);
//   auto ads = engine.GetResources().Load<AdParamAsset>("Config/AdParams");
//
// A resource path ("UI/Wnd/PromptWnd") names the file
// <assets_dir>/resources/<path>.json. Paths are relative, '/'-separated, with
// no empty, "." or ".." parts and no backslash, ':' or NUL; a bad path, a
// missing or invalid file is one error log and nullptr. Loaded resources stay
// cached (shared by every caller) until ClearCache or SetAssetsDir; so do
// failures: a resource that failed is not read again, and its error is logged
// the first time only (later calls just return nullptr).
//
// A prefab file is a data file (data_file.h) with one root object. A data
// asset file is {"type": "<registered asset type>", "fields": {...}}, with
// fields as in data files (references only to other resources).
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "engine/core/data_file.h"
#include "engine/core/fields.h"

namespace eng {

class Engine;
class Object;
namespace detail {
struct ResourcesAccess;
}

class Resources {
 public:
  explicit Resources(Engine& engine);  // made by the engine; reads its EngineConfig::assets_dir
  ~Resources();
  Resources(const Resources&) = delete;
  Resources& operator=(const Resources&) = delete;

  std::shared_ptr<const DataFile> LoadPrefab(std::string_view path);
  // A new copy of the prefab's single root (under `parent`, or a root of the
  // current scene), built as Instantiate in data_file.h does. nullptr + error when it cannot.
  Object* Instantiate(std::string_view path, Object* parent = nullptr);
  // The data asset at `path`; an error and nullptr when its file holds another type.
  template <class T>
  std::shared_ptr<T> Load(std::string_view path);
  std::shared_ptr<Asset> LoadAsset(std::string_view path);  // any registered asset type

  // Reads from `assets_dir` from now on (tests); empties the cache.
  void SetAssetsDir(std::string assets_dir);
  std::string AssetsDir() const;
  void ClearCache();
  // The file a resource path names (no check).
  std::string FileOf(std::string_view path) const;
  // Empty when `path` is a valid resource path, else why not.
  static std::string CheckPath(std::string_view path);

 private:
  friend struct detail::ResourcesAccess;
  // As the public loaders, but the error is returned for the caller to place.
  std::shared_ptr<const DataFile> LoadPrefabOrError(std::string_view path, std::string& error);
  std::shared_ptr<Asset> LoadAssetOrError(std::string_view path, std::string& error);
  // The checks both loaders make before reading (path, self-inclusion,
  // nesting); the resource's file name, or empty with `error`.
  std::string CheckedFileOf(std::string_view path, std::string& error) const;
  static void LogWrongType(std::string_view path, const Asset& asset, const std::type_info& wanted);

  struct Failure {
    std::string error;
    bool logged = false;
  };
  using Failures = std::map<std::string, Failure, std::less<>>;
  // Remembers a failed load (unless it came from the nesting limit, which depends
  // on what was loading it); forgets that limit once the outermost load ends.
  void Remember(Failures& failures, std::string_view path, const std::string& error);
  static void LogOnce(Failures& failures, std::string_view path, const std::string& message);

  Engine& engine_;
  std::string assets_dir_;  // empty: the engine's configured one
  std::map<std::string, std::shared_ptr<const DataFile>, std::less<>> prefabs_;
  std::map<std::string, std::shared_ptr<Asset>, std::less<>> assets_;
  std::set<std::string, std::less<>> loading_;  // paths being loaded, to catch a file that includes itself
  Failures failed_prefabs_;
  Failures failed_assets_;
  mutable bool nesting_failed_ = false;  // this chain of loads hit the nesting limit
};

template <class T>
std::shared_ptr<T> Resources::Load(std::string_view path) {
  static_assert(std::is_base_of_v<Asset, T>, "Resources::Load<T>: T is a data asset type (LoadPrefab for prefabs)");
  std::shared_ptr<Asset> asset = LoadAsset(path);
  if (!asset) return nullptr;
  std::shared_ptr<T> typed = std::dynamic_pointer_cast<T>(asset);
  if (!typed) LogWrongType(path, *asset, typeid(T));
  return typed;
}

}  // namespace eng
