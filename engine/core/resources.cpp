/*
 * Turns resource paths into shared prefabs and data assets read from JSON files, and caches
 * successes and failures by path. The public loaders delegate to their OrError counterparts, which
 * check the path, read and parse the file and store the outcome; the public side then logs a
 * failure. Parsing can load further resources, so loading_ holds the chain of paths in progress
 * and nesting_failed_ marks a chain that hit the depth limit. A path must leave loading_ before
 * its failure is remembered, because an empty loading_ identifies the outermost load.
 */
#include "engine/core/resources.h"

#include <fmt/format.h>

#include <filesystem>

#include "engine/core/engine.h"
#include "engine/core/internal/data_file_content.h"
#include "engine/core/internal/field_io.h"
#include "engine/core/json_input.h"
#include "engine/core/text_file.h"
#include "engine/core/log.h"

namespace eng {

using nlohmann::json;

namespace {

constexpr std::size_t kMaxPathLength = 1024;
constexpr std::size_t kMaxNesting = 32;  // resources loading resources, deepest chain

// Resolves the resources a data asset's fields name.
class AssetReader : public detail::ReadContext {
 public:
  AssetReader(std::string source, Resources& resources) : ReadContext(std::move(source)), resources_(resources) {}

  // A nested failure becomes part of this reader's own error, so the message for the outer file
  // carries the inner reason.
  bool ResolveAsset(const std::string& path, const detail::ValueType& slot,
                    std::shared_ptr<const Asset>& out) override {
    std::string error;
    if (slot.wants_prefab) {
      out = detail::ResourcesAccess::LoadPrefab(resources_, path, error);
    } else {
      out = detail::ResourcesAccess::LoadAsset(resources_, path, error);
    }
    return out || Fail(fmt::format("cannot load \"{}\": {}", path, error));
  }

 private:
  Resources& resources_;
};

}  // namespace

Resources::Resources(Engine& engine) : engine_(engine) {}
Resources::~Resources() = default;

std::string Resources::AssetsDir() const { return assets_dir_.empty() ? engine_.Config().assets_dir : assets_dir_; }

// The caches are keyed by resource path, not file name, so without clearing them old entries would
// hide the new directory's files.
void Resources::SetAssetsDir(std::string assets_dir) {
  assets_dir_ = std::move(assets_dir);
  ClearCache();
}

// Drops only the cache's references: callers holding a resource keep it alive, and the next load
// makes a separate object. Forgetting failures lets a corrected file be read again.
void Resources::ClearCache() {
  prefabs_.clear();
  assets_.clear();
  failed_prefabs_.clear();
  failed_assets_.clear();
}

// A path that failed because of depth may load when requested on its own, so no failure is stored
// while the flag is set. Storing a known path again replaces its error but keeps its logged mark.
void Resources::Remember(Failures& failures, std::string_view path, const std::string& error) {
  if (!nesting_failed_) failures[std::string(path)].error = error;
  if (loading_.empty()) nesting_failed_ = false;
}

// A failure that was not stored, as after the nesting limit, has no entry to mark and is logged on
// every call.
void Resources::LogOnce(Failures& failures, std::string_view path, const std::string& message) {
  auto it = failures.find(path);
  if (it != failures.end() && it->second.logged) return;
  Log::Error("{}", message);
  if (it != failures.end()) it->second.logged = true;
}

std::string Resources::FileOf(std::string_view path) const {
  return (std::filesystem::path(AssetsDir()) / "resources" / (std::string(path) + ".json")).string();
}

std::string Resources::CheckPath(std::string_view path) {
  if (path.empty()) return "it is empty";
  if (path.size() > kMaxPathLength) return fmt::format("longer than {} bytes", kMaxPathLength);
  if (path.find('\\') != std::string_view::npos) return "backslashes are not allowed; use '/'";
  if (path.find(':') != std::string_view::npos) return "':' is not allowed";
  if (path.find('\0') != std::string_view::npos) return "NUL is not allowed";
  return RelativePathProblem(path);
}

std::shared_ptr<const DataFile> Resources::LoadPrefab(std::string_view path) {
  std::string error;
  auto prefab = LoadPrefabOrError(path, error);
  if (!prefab) LogOnce(failed_prefabs_, path, fmt::format("cannot load prefab \"{}\": {}", path, error));
  return prefab;
}

std::shared_ptr<Asset> Resources::LoadAsset(std::string_view path) {
  std::string error;
  auto asset = LoadAssetOrError(path, error);
  if (!asset) LogOnce(failed_assets_, path, fmt::format("cannot load asset \"{}\": {}", path, error));
  return asset;
}

// The root count is checked here rather than at load, so such a prefab stays cached and this error
// repeats on each call. The local pointer keeps the prefab alive while it is being copied.
Object* Resources::Instantiate(std::string_view path, Object* parent) {
  std::shared_ptr<const DataFile> prefab = LoadPrefab(path);
  if (!prefab) return nullptr;
  if (prefab->RootCount() != 1) {
    Log::Error("cannot instantiate \"{}\": the prefab has {} root objects, not one", path, prefab->RootCount());
    return nullptr;
  }
  return detail::InstantiateRoot(engine_, *prefab, parent);
}

std::string Resources::CheckedFileOf(std::string_view path, std::string& error) const {
  if (std::string why = CheckPath(path); !why.empty()) {
    error = fmt::format("bad resource path ({})", why);
    return {};
  }
  // If A loads B and B names A, loading_ holds both, so the second A is refused here instead of
  // recursing. A is not cached until its parse ends, so the cache lookup cannot catch this.
  if (loading_.count(path)) {
    error = fmt::format("\"{}\" includes itself", path);
    return {};
  }
  // With 32 paths in progress, the 33rd is refused.
  if (loading_.size() >= kMaxNesting) {
    nesting_failed_ = true;
    error = fmt::format("resources nested more than {} deep", kMaxNesting);
    return {};
  }
  return FileOf(path);
}

std::shared_ptr<const DataFile> Resources::LoadPrefabOrError(std::string_view path, std::string& error) {
  if (auto it = prefabs_.find(path); it != prefabs_.end()) return it->second;
  if (auto it = failed_prefabs_.find(path); it != failed_prefabs_.end()) {
    error = it->second.error;
    return nullptr;
  }
  auto fail = [&] {
    Remember(failed_prefabs_, path, error);
    return nullptr;
  };
  const std::string file = CheckedFileOf(path, error);
  json doc;
  // An empty file name means CheckedFileOf has already set the error, so nothing is read.
  if (file.empty() || !ReadJsonFile(file, doc, error)) return fail();
  if (doc.is_object() && doc.contains("type") && !doc.contains("objects")) {
    error = fmt::format("{}: a data asset, not a prefab", file);
    return fail();
  }
  // The path is listed only while parsing may load other resources. Inserting nested paths leaves
  // this set iterator valid for the erase.
  auto key = loading_.emplace(path).first;
  std::shared_ptr<DataFile> prefab = detail::ReadDataFile(doc, file, this, error);
  loading_.erase(key);
  if (!prefab) return fail();
  prefab->resource_path_ = std::string(path);
  prefabs_.emplace(std::string(path), prefab);
  // Success must reset the flag too, or a later unrelated failure would not be remembered.
  if (loading_.empty()) nesting_failed_ = false;
  return prefab;
}

std::shared_ptr<Asset> Resources::LoadAssetOrError(std::string_view path, std::string& error) {
  if (auto it = assets_.find(path); it != assets_.end()) return it->second;
  if (auto it = failed_assets_.find(path); it != failed_assets_.end()) {
    error = it->second.error;
    return nullptr;
  }
  const std::string file = CheckedFileOf(path, error);
  json doc;
  if (file.empty() || !ReadJsonFile(file, doc, error)) {
    Remember(failed_assets_, path, error);
    return nullptr;
  }

  AssetReader reader(file, *this);
  auto fail = [&] {
    error = reader.Error();
    Remember(failed_assets_, path, error);
    return nullptr;
  };
  if (doc.is_object() && doc.contains("objects") && !doc.contains("type")) {
    reader.Fail("a prefab, not a data asset");
    return fail();
  }
  if (!reader.ExpectObject(doc, {"type", "fields"}, "{\"type\": ..., \"fields\": {...}}")) return fail();
  auto type_name = doc.find("type");
  const detail::TypeInfo* type = nullptr;
  {
    // The enclosing block ends this step before the one for "fields" begins.
    detail::ReadContext::Step step(reader, "type");
    if (type_name == doc.end() || !type_name->is_string()) {
      reader.Fail("a data asset file needs \"type\": \"<asset type name>\"");
      return fail();
    }
    const std::string& name = type_name->get_ref<const std::string&>();
    type = detail::FindAssetType(name);
    if (!type) {
      reader.Fail(detail::FindComponentType(name)
                      ? fmt::format("\"{}\" is a component type, not an asset type", name)
                      : fmt::format("unknown asset type \"{}\"{}", name, detail::DidYouMean(name, AssetTypeNames())));
      return fail();
    }
  }
  std::shared_ptr<Asset> asset = type->create_asset();
  auto key = loading_.emplace(path).first;
  bool ok = true;
  // "fields" is optional: without it the asset stays as create_asset made it.
  if (auto fields = doc.find("fields"); fields != doc.end()) {
    detail::ReadContext::Step step(reader, "fields");
    ok = detail::ReadFields(*type, detail::RootOf(asset.get()), *fields, reader);
  }
  loading_.erase(key);
  if (!ok) return fail();
  asset->resource_path_ = std::string(path);
  // Stored only after all fields were read, so a partly filled asset never reaches the cache.
  assets_.emplace(std::string(path), asset);
  if (loading_.empty()) nesting_failed_ = false;
  return asset;
}

void Resources::LogWrongType(std::string_view path, const Asset& asset, const std::type_info& wanted) {
  // Falls back to the compiler's type name when NameOfType returns an empty one.
  const std::string& wanted_name = detail::NameOfType(wanted);
  Log::Error("asset \"{}\" is a {}, not a {}", path, detail::NameOfType(typeid(asset)),
             wanted_name.empty() ? std::string(wanted.name()) : wanted_name);
}

}  // namespace eng
