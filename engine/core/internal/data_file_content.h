#pragma once
// What a checked data file holds (data_file.cpp), and the loader entry points
// shared with Resources. Engine-internal.
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/data_file.h"
#include "engine/core/internal/field_io.h"
#include "engine/core/resources.h"

namespace eng::detail {

struct ComponentDesc {
  const TypeInfo* type = nullptr;
  bool enabled = true;
  std::vector<PreparedField> fields;
  nlohmann::json raw_fields;  // as read, until checked
};

struct OverrideDesc {
  std::string path;  // "A/B" below the instance root; empty: the root
  const TypeInfo* type = nullptr;
  std::optional<bool> enabled;  // switches the component on or off when given
  std::vector<PreparedField> fields;
  nlohmann::json raw_fields;
};

// One object entry. For a prefab instance, the unset optionals keep the prefab's values.
struct ObjectDesc {
  std::optional<std::string> name;
  std::string id;
  std::optional<std::string> tag;
  std::optional<bool> active;
  std::optional<Vec3> position;
  std::optional<Quat> rotation;
  std::optional<Vec3> scale;
  bool keep_across_loads = false;
  std::vector<ComponentDesc> components;
  std::vector<ObjectDesc> children;
  std::shared_ptr<const DataFile> prefab;  // set for an instance
  std::vector<OverrideDesc> overrides;
};

struct DataFileContent {
  std::vector<ObjectDesc> roots;
  // What one Instantiate of the file makes, prefab instances included.
  std::uint64_t object_count = 0;
  std::uint64_t component_count = 0;
  // Resources named by fields, loaded when the file was checked; key AssetKey().
  std::map<std::string, std::shared_ptr<const Asset>> assets;
};

struct DataFileAccess {
  static const DataFileContent& Content(const DataFile& f) { return *f.content_; }
  static DataFileContent& Content(DataFile& f) { return *f.content_; }
  static void SetSourceName(DataFile& f, std::string name) { f.source_name_ = std::move(name); }
};
inline const DataFileContent& ContentOf(const DataFile& f) { return DataFileAccess::Content(f); }

inline std::string AssetKey(const std::string& path, bool prefab) { return (prefab ? "prefab:" : "asset:") + path; }

// Checks `doc`; nullptr and `error` ("<source>: <place>: <what>") when it is not a valid data file.
std::shared_ptr<DataFile> ReadDataFile(const nlohmann::json& doc, const std::string& source_name, Resources* resources,
                                       std::string& error);
// Builds the single root of a checked file (Resources::Instantiate); as eng::Instantiate otherwise.
Object* InstantiateRoot(Engine& engine, const DataFile& file, Object* parent);
// Reads, checks and logs as DataFile::Load does; `error`, when given, receives the line logged.
std::shared_ptr<const DataFile> LoadDataFile(const std::string& file_path, Resources* resources,
                                             std::string* error = nullptr);


// Loading nested resources with the error handed back instead of logged.
struct ResourcesAccess {
  static std::shared_ptr<const DataFile> LoadPrefab(Resources& r, std::string_view path, std::string& error) {
    return r.LoadPrefabOrError(path, error);
  }
  static std::shared_ptr<Asset> LoadAsset(Resources& r, std::string_view path, std::string& error) {
    return r.LoadAssetOrError(path, error);
  }
};

}  // namespace eng::detail
