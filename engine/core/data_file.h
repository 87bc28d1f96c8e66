#pragma once
// Data files: scenes and prefabs as JSON, checked against the field registry
// (fields.h) when loaded and built into an engine as often as needed; copies
// of live objects and assets; dumps of live objects in the same format.
//
// Format (JSON; // and /* */ comments allowed; every key optional but "name",
// or "prefab" for an instance):
//
//   {"objects": [
//     {"name": "Player", "id": "player", "tag": "Player", "active": true,
//      "position": [0, 1, 0], "rotation": [0, 0, 0, 1],   // or {"euler": [pitch, yaw, roll]} in degrees
//      "scale": [1, 1, 1], "keep_across_loads": false,     // roots only
//      "components": [
//        {"type": "PuppetCtrl", "enabled": true, "fields": {
//           "speed": 1.5,
//           "target": {"ref": "enemy1"},                               // an object of this file
//           "CC": {"ref": "player", "component": "CharacterMover"},   // a component on one
//           "bloodEffect": {"asset": "Effect/BloodFlow"},             // a resource (prefab or data asset)
//           "hitZone": "Head",                                        // an enum by registered name (or its integer)
//           "nothing": null}}],                                       // an empty reference
//      "children": [ ...objects... ]},
//     {"prefab": "Prefabs/Puppet", "id": "enemy1", "name": "Enemy1", "position": [3, 0, 0],
//      "overrides": [{"path": "Model", "component": "PuppetHealth", "fields": {"hp": 50}}],
//      "components": [...], "children": [...]}       // added to the instance root
//   ]}
//
//  - "id"s are unique within a file and are what references name; a prefab
//    instance's id names its root. References stay inside their file; a
//    component reference's "component" is the registered type of one on the
//    named object (the first of that type). Values of a field follow its kind:
//    numbers, strings, true/false, [x, y] / [x, y, z] vectors, JSON arrays for lists.
//  - A prefab instance copies the prefab file's single root; "name", "tag",
//    "active" and the transform replace the prefab's when given. An override's
//    "path" ("A/B", default the instance root) names an object inside the
//    instance, and its fields (and "enabled": true/false, if given) apply to
//    the first component of that type there; its references name ids of the
//    outer file.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/fields.h"

namespace eng {

class Engine;
class Object;
class Resources;
namespace detail {
struct DataFileContent;
struct DataFileAccess;
}  // namespace detail

// A checked scene or prefab file. Immutable once loaded; shared (Resources caches prefabs).
class DataFile : public Asset {
 public:
  // The most one file may build, its prefab instances included: a file that
  // would make more is refused when loaded (one error), so no small file can
  // ask for millions of objects.
  static constexpr std::uint64_t kMaxObjectsPerLoad = 100'000;
  static constexpr std::uint64_t kMaxComponentsPerLoad = 400'000;

  // Reads and checks the file at `file_path`. Prefabs and assets it names are
  // loaded through `resources` (the current engine's when omitted; without an
  // engine, such a reference is an error). A missing file, bad JSON or anything
  // the registry rejects gives nullptr and one error naming the file and place.
  static std::shared_ptr<const DataFile> Load(const std::string& file_path);
  static std::shared_ptr<const DataFile> Load(const std::string& file_path, Resources& resources);
  // The same from text; `source_name` names it in errors.
  static std::shared_ptr<const DataFile> Parse(std::string_view text, const std::string& source_name,
                                               Resources* resources);

  DataFile();
  ~DataFile() override;
  const std::string& SourceName() const { return source_name_; }
  std::size_t RootCount() const;

 private:
  friend struct detail::DataFileAccess;
  std::string source_name_;
  std::unique_ptr<detail::DataFileContent> content_;
};

// Builds the file's objects (under `parent`, or as roots of the current scene)
// inside one engine batch: every field and reference is set before any
// OnCreate runs. Returns the roots made, in file order; none (and one error)
// when `parent` is destroyed. Copy likewise gives nullptr under a destroyed parent.
std::vector<Object*> Instantiate(Engine& engine, const DataFile& file, Object* parent = nullptr);

// Copies `original` with its subtree (under `parent`, or as a root): names,
// tags, active flags, local transforms, and components of registered types
// with their enabled flags and fields. References to objects and components
// inside the subtree point at their copies; others stay as they are. One engine
// batch, as Instantiate. Components of unregistered types are left out (a warning).
Object* Copy(const Object& original, Object* parent = nullptr);

// A copy of a registered asset: its fields copied; no resource path.
std::shared_ptr<Asset> CopyAsset(const Asset& original);
template <class A>
std::shared_ptr<A> CopyAsset(const A& original) {
  return std::static_pointer_cast<A>(CopyAsset(static_cast<const Asset&>(original)));
}

// `object` and its subtree as data file text ({"objects": [...]}, indented),
// for debugging. Loads back (DataFile::Parse) for everything inside it; a
// reference to outside the subtree is written {"external": "<path>"} (which a load rejects).
std::string Dump(const Object& object);

}  // namespace eng
