/*
 * Turns a JSON list of object entries into checked descriptions, builds live objects from them,
 * copies live subtrees and assets, and writes a live subtree back out as JSON. Loading runs
 * through FileReader, which proves names, types, ids, paths and resources before a DataFile is
 * handed out. Builder then creates the objects first and sets their fields afterwards, so
 * references can point forward; SubtreeCopy works in the same two passes. Prefab instances stay
 * references to another checked DataFile, and the Effective helpers combine the two wherever an
 * instance's full shape is needed. Checking and building have to walk children and components in
 * the same order, because override paths are resolved by name once in each.
 */
#include "engine/core/data_file.h"

#include <cxxabi.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/engine.h"
#include "engine/core/internal/data_file_content.h"
#include "engine/core/internal/field_io.h"
#include "engine/core/json_input.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/resources.h"

namespace eng {

using nlohmann::json;

namespace detail {

// A plain upcast that needs DataFile's full definition; null stays null.
const Asset* PrefabAsAsset(const DataFile* file) { return file; }

// The result shares ownership with the asset passed in, and is null when that asset is not a
// DataFile.
std::shared_ptr<const DataFile> AssetAsPrefab(std::shared_ptr<const Asset> asset) {
  return std::dynamic_pointer_cast<const DataFile>(std::move(asset));
}

namespace {

// Bounds the recursion of ReadObject and of the later walks over its result. Roots are depth 0, so
// an entry at depth 100 is accepted and one at 101 is refused; a prefab's own nesting is counted
// in its own file.
constexpr int kMaxDepth = 100;  // nesting of "children" in one file
// Both operands of a capped addition stay at or below 2^62, so their sum is at most 2^63 and
// cannot wrap a 64-bit unsigned counter.
constexpr std::uint64_t kCountCeiling = std::uint64_t{1} << 62;  // counts stop growing here

// --- the effective shape of an entry (a prefab instance takes its prefab's) ---

const ObjectDesc& PrefabRoot(const ObjectDesc& d) { return ContentOf(*d.prefab).roots.front(); }

// Follows prefabs until an entry gives a name. This ends because ReadObject refuses an entry with
// neither a name nor a prefab. An unnamed instance of a prefab whose root is "Crate" is thus
// called "Crate".
const std::string& EffectiveName(const ObjectDesc& d) { return d.name ? *d.name : EffectiveName(PrefabRoot(d)); }

// The prefab's children come first and the instance's own after them, which is the order Build
// creates them in. With duplicate names, the first match must be the same object here and in
// LiveChildAt.
void EffectiveChildren(const ObjectDesc& d, std::vector<const ObjectDesc*>& out) {
  if (d.prefab) EffectiveChildren(PrefabRoot(d), out);
  for (const ObjectDesc& c : d.children) out.push_back(&c);
}

// Includes components inherited through nested prefabs, so references and overrides on an instance
// can name a component that its own entry never lists.
void EffectiveComponents(const ObjectDesc& d, std::vector<const TypeInfo*>& out) {
  if (d.prefab) EffectiveComponents(PrefabRoot(d), out);
  for (const ComponentDesc& c : d.components) out.push_back(c.type);
}

// Keeps empty parts so that callers can reject them: "a/b" gives "a" and "b", "a/" gives "a" and
// "", and an empty path gives one empty part. Callers that take an empty path as the root test for
// it first.
std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    parts.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

// The live object at `path` below `root`, walking children by name as the check did.
Object* LiveChildAt(Object* root, const std::string& path) {
  // An override without a path targets the instance root itself.
  if (path.empty()) return root;
  Object* at = root;
  for (const std::string& part : SplitPath(path)) {
    Object* next = nullptr;
    for (Object* c : at->Children()) {
      if (!c->IsDestroyed() && c->Name() == part) {
        next = c;
        break;
      }
    }
    // One missing part ends the walk with null; the caller decides how to report it.
    if (!next) return nullptr;
    at = next;
  }
  return at;
}

// Matches the exact dynamic type, so a component of a derived type does not count as its base.
// When several live components have the type, the first one is taken.
Component* LiveComponentOf(const Object& obj, const TypeInfo& type) {
  for (const auto& c : obj.Components()) {
    const Component& comp = *c;
    if (!comp.IsDestroyed() && std::type_index(typeid(comp)) == type.type) return c.get();
  }
  return nullptr;
}

std::string Demangled(const std::type_info& type) {
  int status = 0;
  // The demangler allocates its result with malloc, hence std::free as the deleter. If it fails,
  // the raw type name is returned instead.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// --- checking a file ----------------------------------------------------------

class FileReader : public ReadContext {
 public:
  // Fills `content` in place while reading. After a failed Read it may be half filled, and
  // ReadDataFile then drops the whole file.
  FileReader(std::string source, Resources* resources, DataFileContent& content)
      : ReadContext(std::move(source)), resources_(resources), content_(content) {}

  // Runs in passes whose order matters: read the entries, count what they build, collect the ids,
  // then check the fields. Each pass relies on the one before having succeeded for every root, and
  // the first failure ends the read.
  bool Read(const json& doc) {
    if (!ExpectObject(doc, {"objects"}, "{\"objects\": [...]}")) return false;
    auto objects = doc.find("objects");
    if (objects == doc.end()) return Fail("missing \"objects\" (a list of object entries)");
    Step step(*this, "objects");
    if (!objects->is_array()) return Fail(fmt::format("expected a list of object entries, got {}", Excerpt(*objects)));
    // Sized once, before the entries are filled. The id pass later stores pointers to these
    // descriptions, so the vectors must not be resized from then on.
    content_.roots.resize(objects->size());
    for (std::size_t i = 0; i < objects->size(); ++i) {
      Step at(*this, i);
      if (!ReadObject((*objects)[i], content_.roots[i], true, 0)) return false;
    }
    // Counted before fields are checked, so a file over the limits is refused before the assets
    // its fields name are loaded.
    for (const ObjectDesc& root : content_.roots) AddCounts(root);
    if (content_.object_count > DataFile::kMaxObjectsPerLoad || content_.component_count > DataFile::kMaxComponentsPerLoad) {
      return Fail(fmt::format("building it would make {} objects and {} components; one load makes at most {} and {}",
                              content_.object_count, content_.component_count, DataFile::kMaxObjectsPerLoad,
                              DataFile::kMaxComponentsPerLoad));
    }
    // References may point forward, so fields are checked once every id is known.
    for (std::size_t i = 0; i < content_.roots.size(); ++i) {
      Step at(*this, i);
      if (!CollectIds(content_.roots[i])) return false;
    }
    for (std::size_t i = 0; i < content_.roots.size(); ++i) {
      Step at(*this, i);
      if (!CheckFieldsOf(content_.roots[i])) return false;
    }
    return true;
  }

  // --- references, while checking -----------------------------------------
  bool ResolveObject(const std::string& id, Object*& out) override {
    // No live object exists during checking, so only the id's existence is verified. BuildContext
    // looks the same id up again and supplies the real pointer.
    out = nullptr;
    return FindId(id) != nullptr;
  }

  bool ResolveComponent(const std::string& id, const TypeInfo& type, const ValueType& slot, Component*& out) override {
    out = nullptr;
    // The type is compared with the field before the id is looked up, so a component that could
    // never fit is reported as such even when the id is wrong too.
    if (!slot.accepts_type(type)) {
      const std::string& wanted = NameOfType(*slot.component_type);
      return Fail(fmt::format("a {} does not fit this field{}", type.name,
                              wanted.empty() ? std::string() : fmt::format(" (it takes a {})", wanted)));
    }
    const ObjectDesc* target = FindId(id);
    if (!target) return false;
    // Looks at the target's effective components, because an instance may get the wanted one from
    // its prefab.
    std::vector<const TypeInfo*> components;
    EffectiveComponents(*target, components);
    if (std::find(components.begin(), components.end(), &type) == components.end()) {
      return Fail(fmt::format("object \"{}\" has no {} component", id, type.name));
    }
    return true;
  }

  bool ResolveAsset(const std::string& path, const ValueType& slot, std::shared_ptr<const Asset>& out) override {
    if (std::string why = Resources::CheckPath(path); !why.empty()) {
      return Fail(fmt::format("bad resource path \"{}\" ({})", path, why));
    }
    if (!resources_) return Fail(fmt::format("resource \"{}\": loading resources needs an engine", path));
    // The key includes whether a prefab is wanted, so one path used in both kinds of field gets a
    // separate entry for each. BuildContext has to form its key in the same way.
    std::string key = AssetKey(path, slot.wants_prefab);
    if (auto it = content_.assets.find(key); it != content_.assets.end()) {
      out = it->second;
      return true;
    }
    std::string error;
    if (slot.wants_prefab) {
      out = ResourcesAccess::LoadPrefab(*resources_, path, error);
    } else {
      out = ResourcesAccess::LoadAsset(*resources_, path, error);
    }
    if (!out) return Fail(fmt::format("cannot load \"{}\": {}", path, error));
    // Kept with the file's content, so building takes the asset from here and does not load it
    // again. Later fields in this file that use the same key reuse it as well.
    content_.assets.emplace(std::move(key), out);
    return true;
  }

 private:
  // An absent key counts as success and leaves `out` untouched; false means the value is present
  // but not a string.
  bool ReadString(const json& j, const char* key, std::string& out) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    Step step(*this, key);
    if (!it->is_string()) return Fail(fmt::format("expected a string, got {}", Excerpt(*it)));
    out = it->get<std::string>();
    return true;
  }

  // Tells an absent key from an empty string. An instance without "tag" keeps its prefab's tag,
  // while "tag": "" replaces it with an empty one.
  bool ReadOptionalString(const json& j, const char* key, std::optional<std::string>& out) {
    if (!j.contains(key)) return true;
    std::string value;
    if (!ReadString(j, key, value)) return false;
    out = std::move(value);
    return true;
  }

  bool ReadBool(const json& j, const char* key, std::optional<bool>& out) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    Step step(*this, key);
    if (!it->is_boolean()) return Fail(fmt::format("expected true or false, got {}", Excerpt(*it)));
    out = it->get<bool>();
    return true;
  }

  // Sets just the parts the entry gives. The others stay empty, so Build leaves the value of the
  // prefab or of the new object alone.
  bool ReadTransform(const json& j, ObjectDesc& d) {
    if (auto it = j.find("position"); it != j.end()) {
      Step step(*this, "position");
      Vec3 v;
      if (!ReadVec3(*it, v, *this)) return false;
      d.position = v;
    }
    if (auto it = j.find("rotation"); it != j.end()) {
      Step step(*this, "rotation");
      Quat q;
      if (!ReadQuat(*it, q, *this)) return false;
      d.rotation = q;
    }
    if (auto it = j.find("scale"); it != j.end()) {
      Step step(*this, "scale");
      Vec3 v;
      if (!ReadVec3(*it, v, *this)) return false;
      d.scale = v;
    }
    return true;
  }

  // Each element of the list at j[key] through `read(element, index)`.
  template <class F>
  bool ReadList(const json& j, const char* key, F&& read) {
    // An absent list is the same as an empty one. Reading stops at the first element that `read`
    // refuses.
    auto it = j.find(key);
    if (it == j.end()) return true;
    Step step(*this, key);
    if (!it->is_array()) return Fail(fmt::format("expected a list, got {}", Excerpt(*it)));
    for (std::size_t i = 0; i < it->size(); ++i) {
      Step at(*this, i);
      if (!read((*it)[i], i)) return false;
    }
    return true;
  }

  bool ReadObject(const json& j, ObjectDesc& d, bool is_root, int depth) {
    if (!ExpectObject(j,
                      {"name", "id", "tag", "active", "position", "rotation", "scale", "keep_across_loads",
                       "components", "children", "prefab", "overrides"},
                      "an object entry {\"name\": ...}")) {
      return false;
    }
    if (depth > kMaxDepth) return Fail(fmt::format("objects are nested more than {} deep", kMaxDepth));
    // Read before the rest, since a prefab makes "name" optional and "overrides" allowed, and
    // override paths are checked against its shape.
    if (!ReadPrefab(j, d)) return false;
    if (!ReadOptionalString(j, "name", d.name)) return false;
    if (!d.name && !d.prefab) return Fail("an object entry needs a \"name\"");
    if (!ReadString(j, "id", d.id)) return false;
    // ReadString cannot tell an absent id from an empty one, so the key is tested again. An empty
    // id means "no id" in CollectIds and Build, and must not be accepted as a real one.
    if (j.contains("id") && d.id.empty()) {
      Step step(*this, "id");
      return Fail("an id cannot be empty");
    }
    if (!ReadOptionalString(j, "tag", d.tag) || !ReadBool(j, "active", d.active) || !ReadTransform(j, d)) return false;
    std::optional<bool> keep;
    if (!ReadBool(j, "keep_across_loads", keep)) return false;
    d.keep_across_loads = keep.value_or(false);
    if (d.keep_across_loads && !is_root) {
      Step step(*this, "keep_across_loads");
      return Fail("only root objects can be kept across loads");
    }
    if (j.contains("overrides") && !d.prefab) {
      Step step(*this, "overrides");
      return Fail("overrides belong to prefab instances (entries with \"prefab\")");
    }
    // Sized up front because the callback writes to d.components[i]. When the value is not a list
    // nothing is resized, and ReadList reports the error before any callback runs.
    if (auto it = j.find("components"); it != j.end() && it->is_array()) d.components.resize(it->size());
    if (!ReadList(j, "components", [&](const json& e, std::size_t i) { return ReadComponent(e, d.components[i]); })) {
      return false;
    }
    if (auto it = j.find("children"); it != j.end() && it->is_array()) d.children.resize(it->size());
    if (!ReadList(j, "children",
                  [&](const json& e, std::size_t i) { return ReadObject(e, d.children[i], false, depth + 1); })) {
      return false;
    }
    // Overrides are read last because a path may lead through the instance's own children as well
    // as the prefab's, so d.children must already be complete.
    if (auto it = j.find("overrides"); it != j.end() && it->is_array()) d.overrides.resize(it->size());
    return ReadList(j, "overrides", [&](const json& e, std::size_t i) { return ReadOverride(e, d, d.overrides[i]); });
  }

  bool ReadPrefab(const json& j, ObjectDesc& d) {
    auto it = j.find("prefab");
    if (it == j.end()) return true;
    Step step(*this, "prefab");
    if (!it->is_string()) return Fail(fmt::format("expected a resource path, got {}", Excerpt(*it)));
    const std::string& path = it->get_ref<const std::string&>();
    if (std::string why = Resources::CheckPath(path); !why.empty()) {
      return Fail(fmt::format("bad resource path \"{}\" ({})", path, why));
    }
    if (!resources_) return Fail(fmt::format("prefab \"{}\": prefab instances need an engine's Resources", path));
    std::string error;
    d.prefab = ResourcesAccess::LoadPrefab(*resources_, path, error);
    if (!d.prefab) return Fail(fmt::format("cannot load prefab \"{}\": {}", path, error));
    // PrefabRoot takes roots.front() without a test, so this check is what makes it valid for
    // every instance that passes. Both zero roots and two or more are refused.
    if (d.prefab->RootCount() != 1) {
      std::size_t roots = d.prefab->RootCount();
      d.prefab.reset();
      return Fail(fmt::format("prefab \"{}\" has {} root objects; an instance needs exactly one", path, roots));
    }
    return true;
  }

  // The key must be present, since the iterator is used without a test; both callers check that
  // first. On success `out` is not null.
  bool ReadComponentType(const json& j, const char* key, const TypeInfo*& out) {
    auto it = j.find(key);
    Step step(*this, key);
    if (!it->is_string()) return Fail(fmt::format("expected a component type name, got {}", Excerpt(*it)));
    const std::string& name = it->get_ref<const std::string&>();
    out = FindComponentType(name);
    if (!out) {
      return Fail(fmt::format("unknown component type \"{}\"{}", name, DidYouMean(name, ComponentTypeNames())));
    }
    return true;
  }

  bool ReadComponent(const json& j, ComponentDesc& c) {
    if (!ExpectObject(j, {"type", "enabled", "fields"}, "a component entry {\"type\": ...}")) return false;
    if (!j.contains("type")) return Fail("a component entry needs a \"type\"");
    if (!ReadComponentType(j, "type", c.type)) return false;
    std::optional<bool> enabled;
    if (!ReadBool(j, "enabled", enabled)) return false;
    c.enabled = enabled.value_or(true);
    // Held as raw JSON until the ids of the whole file are known; CheckFieldsOf turns it into
    // prepared fields. A missing "fields" becomes an empty object.
    c.raw_fields = j.value("fields", json::object());
    return true;
  }

  // Proves that the target exists in the instance's effective tree and has the named component.
  // LiveChildAt later repeats the walk on live objects, so both must choose the first child with a
  // matching name.
  bool ReadOverride(const json& j, const ObjectDesc& instance, OverrideDesc& o) {
    if (!ExpectObject(j, {"path", "component", "enabled", "fields"}, "an override {\"component\": ...}")) return false;
    if (!j.contains("component")) return Fail("an override needs a \"component\"");
    std::string path;
    if (!ReadString(j, "path", path)) return false;
    const ObjectDesc* target = &instance;
    if (!path.empty()) {
      Step step(*this, "path");
      for (const std::string& part : SplitPath(path)) {
        if (part.empty()) return Fail(fmt::format("bad path \"{}\" (empty part)", path));
        std::vector<const ObjectDesc*> children;
        EffectiveChildren(*target, children);
        const ObjectDesc* next = nullptr;
        std::vector<std::string> names;
        for (const ObjectDesc* c : children) {
          // Compares effective names, so a nested instance is found under the name it is given
          // here, or under its prefab root's name when it has none.
          names.push_back(EffectiveName(*c));
          if (!next && names.back() == part) next = c;
        }
        if (!next) {
          return Fail(fmt::format("no object \"{}\" in the instance at \"{}\"{}", part, path, DidYouMean(part, names)));
        }
        target = next;
      }
    }
    o.path = path;
    if (!ReadComponentType(j, "component", o.type)) return false;
    std::vector<const TypeInfo*> components;
    EffectiveComponents(*target, components);
    if (std::find(components.begin(), components.end(), o.type) == components.end()) {
      Step step(*this, "component");
      return Fail(fmt::format(
          "{} has no {} component",
          path.empty() ? std::string("the instance root") : fmt::format("the object at \"{}\"", path), o.type->name));
    }
    if (!ReadBool(j, "enabled", o.enabled)) return false;
    // Tests whether "enabled" was given, not its value, so an override holding just "enabled":
    // false is accepted.
    if (!j.contains("fields") && !o.enabled) return Fail("an override needs \"fields\" or \"enabled\"");
    // The key is tested first because indexing a const json with a missing key is undefined in
    // nlohmann::json.
    o.raw_fields = j.contains("fields") ? j["fields"] : json::object();
    return true;
  }

  // Walks the file's own entries and does not enter prefabs. An id inside a prefab therefore
  // cannot clash with one here, nor be referenced from here; Build mirrors this with a separate
  // scope for each instance.
  bool CollectIds(const ObjectDesc& d) {
    if (!d.id.empty()) {
      if (ids_.count(d.id)) {
        Step step(*this, "id");
        return Fail(fmt::format("the id \"{}\" is used twice in this file", d.id));
      }
      ids_.emplace(d.id, &d);
    }
    Step step(*this, "children");
    for (std::size_t i = 0; i < d.children.size(); ++i) {
      Step at(*this, i);
      if (!CollectIds(d.children[i])) return false;
    }
    return true;
  }

  // Prepares the fields of components and overrides through this reader's Resolve methods, then
  // drops the raw JSON, which building does not use.
  bool CheckFieldsOf(ObjectDesc& d) {
    for (std::size_t i = 0; i < d.components.size(); ++i) {
      Step list(*this, "components");
      Step at(*this, i);
      Step fields(*this, "fields");
      ComponentDesc& c = d.components[i];
      if (!CheckFields(*c.type, c.raw_fields, *this, c.fields)) return false;
      c.raw_fields = nullptr;
    }
    for (std::size_t i = 0; i < d.overrides.size(); ++i) {
      Step list(*this, "overrides");
      Step at(*this, i);
      Step fields(*this, "fields");
      OverrideDesc& o = d.overrides[i];
      if (!CheckFields(*o.type, o.raw_fields, *this, o.fields)) return false;
      o.raw_fields = nullptr;
    }
    for (std::size_t i = 0; i < d.children.size(); ++i) {
      Step list(*this, "children");
      Step at(*this, i);
      if (!CheckFieldsOf(d.children[i])) return false;
    }
    return true;
  }

  // Adds what building `d` makes (its prefab's share counted once, when the prefab was read).
  void AddCounts(const ObjectDesc& d) {
    auto add = [](std::uint64_t& total, std::uint64_t n) { total = std::min(total + n, kCountCeiling); };
    if (d.prefab) {
      // The prefab's total already includes its root, so the instance adds no object of its own.
      // With a prefab of 4 objects and 6 components, an instance adding one component and two bare
      // children counts 4 + 1 + 1 = 6 objects and 6 + 1 = 7 components.
      add(content_.object_count, ContentOf(*d.prefab).object_count);
      add(content_.component_count, ContentOf(*d.prefab).component_count);
    } else {
      add(content_.object_count, 1);
    }
    add(content_.component_count, d.components.size());
    for (const ObjectDesc& c : d.children) AddCounts(c);
  }

  // Reports the missing id itself, so callers just return false on null.
  const ObjectDesc* FindId(const std::string& id) {
    auto it = ids_.find(id);
    if (it != ids_.end()) return it->second;
    std::vector<std::string> known;
    for (const auto& entry : ids_) known.push_back(entry.first);
    Fail(fmt::format("no object with id \"{}\" in this file{}", id, DidYouMean(id, known)));
    return nullptr;
  }

  Resources* resources_;
  DataFileContent& content_;
  std::map<std::string, const ObjectDesc*> ids_;
};

// --- building -------------------------------------------------------------------

using IdScope = std::unordered_map<std::string, Object*>;

// Resolves a checked file's references to the objects just built for it.
class BuildContext : public ReadContext {
 public:
  // Keeps references to the file's content and the id scope; both must outlive this context.
  BuildContext(const DataFileContent& file, const IdScope& ids) : file_(file), ids_(ids) {}

  bool ResolveObject(const std::string& id, Object*& out) override {
    // Ids are looked up in the scope of one built file or prefab instance, so two instances of a
    // prefab each refer to their own objects.
    auto it = ids_.find(id);
    if (it == ids_.end()) return Fail(fmt::format("no object with id \"{}\"", id));
    out = it->second;
    return true;
  }
  bool ResolveComponent(const std::string& id, const TypeInfo& type, const ValueType&, Component*& out) override {
    Object* obj = nullptr;
    if (!ResolveObject(id, obj)) return false;
    out = LiveComponentOf(*obj, type);
    // Fail returns false, so the expression gives false exactly when the component is missing.
    return out || Fail(fmt::format("object \"{}\" has no {} component", id, type.name));
  }
  bool ResolveAsset(const std::string& path, const ValueType& slot, std::shared_ptr<const Asset>& out) override {
    // Reads only what checking stored; a miss is an error and does not start a load.
    auto it = file_.assets.find(AssetKey(path, slot.wants_prefab));
    if (it == file_.assets.end()) return Fail(fmt::format("resource \"{}\" was not loaded with the file", path));
    out = it->second;
    return true;
  }

 private:
  const DataFileContent& file_;
  const IdScope& ids_;
};

// Creates all objects and components first and queues their field values as jobs, which Finish
// applies. The jobs point into the DataFile's content, so the file must stay alive until Finish
// has returned. Use a new Builder for each build.
class Builder {
 public:
  explicit Builder(Engine& engine) : engine_(engine) {}

  // Takes roots.front(), so the file must have at least one root.
  Object* BuildRoot(const DataFile& file, Object* parent) {
    return Build(ContentOf(file), file.SourceName(), NewScope(), ContentOf(file).roots.front(), parent);
  }

  std::vector<Object*> BuildAll(const DataFile& file, Object* parent) {
    // All roots share one scope, so a field under one root can refer to an object under another.
    IdScope& scope = NewScope();
    std::vector<Object*> roots;
    for (const ObjectDesc& d : ContentOf(file).roots)
      roots.push_back(Build(ContentOf(file), file.SourceName(), scope, d, parent));
    return roots;
  }

  // Sets every field (all objects exist by now), then the active flags.
  void Finish() {
    // Jobs run in the order they were queued. A prefab's own fields come before the overrides of
    // its instance, and an inner prefab's before an outer one's, so the outermost value is written
    // last and stays.
    for (const Job& job : jobs_) {
      BuildContext ctx(*job.file, *job.scope);
      if (!ApplyFields(*job.fields, RootOf(job.component), ctx)) {
        // A failed job is logged and the rest still run, so the object remains with the fields
        // that could be set.
        Log::Error("{}: building {}: {}", *job.source, job.component->Owner()->Path(), ctx.Error());
      }
    }
    for (const auto& [obj, active] : active_) {
      // Reads the final flag per object, after all nested prefabs had their say; an entry of true
      // needs no call.
      if (!active) obj->SetActive(false);
    }
  }

 private:
  struct Job {
    Component* component;
    const std::vector<PreparedField>* fields;
    const IdScope* scope;
    const DataFileContent* file;
    const std::string* source;
  };

  // Each scope has its own allocation, so references and the pointers in jobs stay valid while
  // nested prefabs add more scopes to the vector.
  IdScope& NewScope() { return *scopes_.emplace_back(std::make_unique<IdScope>()); }

  void AddComponents(const std::vector<ComponentDesc>& components, Object* obj, const DataFileContent& file,
                     const std::string& source, const IdScope& scope) {
    for (const ComponentDesc& c : components) {
      Component* made = obj->AddComponentRaw(c.type->create_component(), c.type->callback_mask);
      if (!c.enabled) made->SetEnabled(false);
      jobs_.push_back(Job{made, &c.fields, &scope, &file, &source});
    }
  }

  // Builds one entry and everything below it. The order is prefab or new object, the entry's own
  // settings, components, children and last the overrides, whose paths may lead to any of those
  // children.
  Object* Build(const DataFileContent& file, const std::string& source, IdScope& scope, const ObjectDesc& d,
                Object* parent) {
    Object* obj = nullptr;
    if (d.prefab) {
      // The prefab is built with its own content, source name and a fresh scope, so its ids
      // resolve among its own objects. What the instance's entry sets is then applied on top of
      // the result.
      obj = Build(ContentOf(*d.prefab), d.prefab->SourceName(), NewScope(), PrefabRoot(d), parent);
      if (d.name) obj->SetName(*d.name);
    } else {
      obj = engine_.CreateObject(*d.name, parent);
    }
    if (d.tag) obj->SetTag(*d.tag);
    if (d.position) obj->SetLocalPosition(*d.position);
    if (d.rotation) obj->SetLocalRotation(*d.rotation);
    if (d.scale) obj->SetLocalScale(*d.scale);
    // Recorded, not applied, so that an outer instance can replace the value: a prefab root with
    // "active": false and an instance with "active": true leave true here, and the object is never
    // switched off.
    if (d.active) active_[obj] = *d.active;
    // A root entry built under a parent is no longer a root, so its flag is ignored there.
    if (d.keep_across_loads && !obj->Parent()) obj->KeepAcrossLoads();
    // An instance's id belongs to the file that holds the instance, not to the prefab's scope.
    if (!d.id.empty()) scope[d.id] = obj;
    AddComponents(d.components, obj, file, source, scope);
    for (const ObjectDesc& child : d.children) Build(file, source, scope, child, obj);
    for (const OverrideDesc& o : d.overrides) {
      // Checking found this target in the descriptions; here it is found again among the live
      // objects. If that fails, this one override is logged and skipped and the build goes on.
      Object* target = LiveChildAt(obj, o.path);
      Component* c = target ? LiveComponentOf(*target, *o.type) : nullptr;
      if (!c) {
        Log::Error("{}: override of {} at \"{}\" found no target", source, o.type->name, o.path);
        continue;
      }
      if (o.enabled) c->SetEnabled(*o.enabled);
      // Queued after the jobs of the prefab built above, which is what lets the override win.
      // References in it resolve in the instance's scope, not the prefab's.
      jobs_.push_back(Job{c, &o.fields, &scope, &file, &source});
    }
    return obj;
  }

  Engine& engine_;
  std::vector<std::unique_ptr<IdScope>> scopes_;
  std::vector<Job> jobs_;
  std::unordered_map<Object*, bool> active_;
};

// --- copying and dumping ---------------------------------------------------------

class SubtreeCopy : public CopyContext {
 public:
  // An object outside the copied subtree maps to itself. References within the subtree thus move
  // to the copies, and references leading out of it keep their target.
  Object* Map(Object* original) override {
    auto it = objects_.find(original);
    return it == objects_.end() ? original : it->second;
  }
  Component* Map(Component* original) override {
    auto it = components_.find(original);
    return it == components_.end() ? original : it->second;
  }

  // Makes the objects and components and records which copy belongs to which original. Fields wait
  // for Finish, because a reference may point to a part of the tree that is not copied yet.
  Object* CopyTree(Engine& engine, const Object& src, Object* parent) {
    Object* dst = engine.CreateObject(src.Name(), parent);
    made_.insert(dst);
    dst->SetTag(src.Tag());
    dst->SetLocalPosition(src.LocalPosition());
    dst->SetLocalRotation(src.LocalRotation());
    dst->SetLocalScale(src.LocalScale());
    // The const_cast serves just to form the map key; the original is not changed through it.
    objects_[const_cast<Object*>(&src)] = dst;
    std::vector<Component*> components;
    // The list is taken before any component is created, so the loop below does not walk the
    // object's own container while new components are being made.
    for (const auto& c : src.Components()) components.push_back(c.get());
    for (Component* c : components) {
      if (c->IsDestroyed()) continue;
      const TypeInfo* type = FindType(typeid(*c));
      if (!type || !type->is_component) {
        Log::Warning("Copy: {} has a component of an unregistered type ({}); the copy leaves it out", src.Path(),
                     Demangled(typeid(*c)));
        continue;
      }
      Component* made = dst->AddComponentRaw(type->create_component(), type->callback_mask);
      components_[c] = made;
      pending_.push_back({c, made, type});
    }
    // A snapshot, without the copies: the copy may be going under the original itself.
    std::vector<Object*> children = src.Children();
    for (Object* child : children) {
      // The made_ test stops endless recursion. Copying A under its own child B puts the new A'
      // among B's children, and without the test A' would be copied into itself again and again.
      if (!child->IsDestroyed() && !made_.count(child)) CopyTree(engine, *child, dst);
    }
    // Runs after the children were visited, so Finish switches children off before their parents.
    if (!src.ActiveSelf()) inactive_.push_back(dst);
    return dst;
  }

  // Call once, after CopyTree has returned for the whole subtree: the maps are complete by then,
  // so any reference between copied parts finds its copy.
  void Finish() {
    for (const Pending& p : pending_) {
      CopyFields(*p.type, RootOf(p.src), RootOf(p.dst), *this);
      if (!p.src->Enabled()) p.dst->SetEnabled(false);
    }
    for (Object* o : inactive_) o->SetActive(false);
  }

 private:
  struct Pending {
    const Component* src;
    Component* dst;
    const TypeInfo* type;
  };
  std::unordered_map<Object*, Object*> objects_;
  std::unordered_map<Component*, Component*> components_;
  std::vector<Pending> pending_;
  std::vector<Object*> inactive_;
  std::unordered_set<Object*> made_;
};

// Writes a live subtree in the format FileReader reads, except that references leading out of the
// subtree become "external" paths. Prefab instances are written out in full as plain objects. Use
// one writer for each dump, as ids and pointers collect in it.
class DumpWriter : public WriteContext {
 public:
  json Write(const Object& root) {
    // Positions are recorded for the whole subtree first, so that writing a reference can already
    // tell an inside target from an outside one.
    Locate(root, "/objects/0");
    json doc = {{"objects", json::array({WriteObject(root)})}};
    // Ids are added at the end because an object may be written before the first reference to it
    // turns up. Objects that nothing refers to get no id.
    for (const auto& [obj, id] : ids_) doc[json::json_pointer(pointers_.at(obj))]["id"] = id;
    return doc;
  }

  json WriteObjectRef(const Object* target) override {
    if (!target) return nullptr;
    // Targets that Locate did not reach, such as destroyed objects or those outside the dumped
    // subtree, have no entry to refer to and are named by path.
    if (!pointers_.count(target)) return {{"external", target->Path()}};
    return {{"ref", IdOf(target)}};
  }

  json WriteComponentRef(const Component* target) override {
    if (!target) return nullptr;
    json ref = WriteObjectRef(target->Owner());
    ref["component"] = target->TypeName();
    return ref;
  }

 private:
  static std::vector<const Object*> LiveChildren(const Object& o) {
    std::vector<const Object*> out;
    for (const Object* c : o.Children())
      if (!c->IsDestroyed()) out.push_back(c);
    return out;
  }

  // Gives each live object its JSON pointer, for example "/objects/0/children/2" for the root's
  // third live child. WriteObject must go through LiveChildren too, or the indices would name the
  // wrong entries.
  void Locate(const Object& o, const std::string& pointer) {
    pointers_[&o] = pointer;
    std::vector<const Object*> children = LiveChildren(o);
    for (std::size_t i = 0; i < children.size(); ++i) Locate(*children[i], fmt::format("{}/children/{}", pointer, i));
  }

  // An object gets its id on the first reference and keeps it. Ids build on the name, or on
  // "object" if the name is empty.
  const std::string& IdOf(const Object* o) {
    auto it = ids_.find(o);
    if (it != ids_.end()) return it->second;
    std::string base = o->Name().empty() ? std::string("object") : o->Name();
    std::string id = base;
    // Counts up until the id is unused: three referenced objects named "Door" become "Door",
    // "Door#2" and "Door#3".
    for (int n = 2; used_.count(id); ++n) id = fmt::format("{}#{}", base, n);
    used_.insert(id);
    return ids_.emplace(o, std::move(id)).first->second;
  }

  // Leaves out values equal to the defaults, such as an empty tag, a zero position or a scale of
  // one, which keeps the dump short.
  json WriteObject(const Object& o) {
    json entry = {{"name", o.Name()}};
    if (!o.Tag().empty()) entry["tag"] = o.Tag();
    if (!o.ActiveSelf()) entry["active"] = false;
    if (!(o.LocalPosition() == Vec3::Zero())) entry["position"] = WriteVec3(o.LocalPosition());
    if (!(o.LocalRotation() == Quat::Identity())) entry["rotation"] = WriteQuat(o.LocalRotation());
    if (!(o.LocalScale() == Vec3::One())) entry["scale"] = WriteVec3(o.LocalScale());
    if (!o.Parent() && o.KeptAcrossLoads()) entry["keep_across_loads"] = true;
    json components = json::array();
    for (const auto& c : o.Components()) {
      const Component& comp = *c;
      if (comp.IsDestroyed()) continue;
      const TypeInfo* type = FindType(typeid(comp));
      if (!type) continue;  // unregistered: nothing a file could make
      json entry_c = {{"type", type->name}, {"fields", WriteFields(*type, RootOf(c.get()), *this)}};
      if (!c->Enabled()) entry_c["enabled"] = false;
      components.push_back(std::move(entry_c));
    }
    if (!components.empty()) entry["components"] = std::move(components);
    json children = json::array();
    for (const Object* c : LiveChildren(o)) children.push_back(WriteObject(*c));
    if (!children.empty()) entry["children"] = std::move(children);
    return entry;
  }

  std::unordered_map<const Object*, std::string> pointers_;
  std::unordered_map<const Object*, std::string> ids_;
  std::unordered_set<std::string> used_;
};

}  // namespace

// --- loader entry points ------------------------------------------------------------

std::shared_ptr<DataFile> ReadDataFile(const json& doc, const std::string& source_name, Resources* resources,
                                       std::string& error) {
  // On failure the half-filled file is released, null is returned and `error` says why. Logging is
  // left to the callers.
  auto file = std::make_shared<DataFile>();
  DataFileAccess::SetSourceName(*file, source_name);
  FileReader reader(source_name, resources, DataFileAccess::Content(*file));
  if (!reader.Read(doc)) {
    error = reader.Error();
    return nullptr;
  }
  return file;
}

}  // namespace detail

// --- DataFile ---------------------------------------------------------------------

DataFile::DataFile() : content_(std::make_unique<detail::DataFileContent>()) {}
// Defaulted here, where the internal header makes DataFileContent a complete type.
DataFile::~DataFile() = default;

std::size_t DataFile::RootCount() const { return content_->roots.size(); }

// Uses the current engine's resources if there is one. Without an engine, plain files still load,
// but a file that names a prefab or an asset fails.
std::shared_ptr<const DataFile> DataFile::Load(const std::string& file_path) {
  Engine* engine = Engine::CurrentOrNull();
  return detail::LoadDataFile(file_path, engine ? &engine->GetResources() : nullptr);
}

std::shared_ptr<const DataFile> DataFile::Load(const std::string& file_path, Resources& resources) {
  return detail::LoadDataFile(file_path, &resources);
}

// Logs the reason and returns null on failure. `source_name` stands for the file in messages; with
// null `resources`, text that names prefabs or assets is refused.
std::shared_ptr<const DataFile> DataFile::Parse(std::string_view text, const std::string& source_name,
                                                Resources* resources) {
  json doc;
  std::string error;
  if (!ParseJson(text, source_name, doc, error)) {
    Log::Error("{}", error);
    return nullptr;
  }
  auto file = detail::ReadDataFile(doc, source_name, resources, error);
  if (!file) Log::Error("{}", error);
  return file;
}

namespace detail {
std::shared_ptr<const DataFile> LoadDataFile(const std::string& file_path, Resources* resources,
                                             std::string* error_out) {
  json doc;
  std::string error;
  std::shared_ptr<const DataFile> file;
  if (ReadJsonFile(file_path, doc, error)) file = ReadDataFile(doc, file_path, resources, error);
  if (!file) {
    // Logged before the string is moved out to the caller.
    Log::Error("{}", error);
    if (error_out) *error_out = std::move(error);
  }
  return file;
}
}  // namespace detail

// --- building, copying, dumping -------------------------------------------------

namespace detail {
// Building under a destroyed parent (OnDestroy spawning under its own object)
// makes nothing: true, after one error naming what and where.
bool RefuseDestroyedParent(std::string_view what, const std::string& source, const Object* parent) {
  // A null parent is fine and means the new objects become roots.
  if (!parent || !parent->IsDestroyed()) return false;
  Log::Error("{}: cannot build \"{}\" under the destroyed object \"{}\"", what, source, parent->Name());
  return true;
}
}  // namespace detail

// Builds every root of the file and returns them in file order; the list is empty if the parent is
// destroyed. The batch spans both of Builder's passes, so it ends only once fields and active
// flags are set.
std::vector<Object*> Instantiate(Engine& engine, const DataFile& file, Object* parent) {
  if (detail::RefuseDestroyedParent("Instantiate", file.SourceName(), parent)) return {};
  engine.BeginBatch();
  detail::Builder builder(engine);
  std::vector<Object*> roots = builder.BuildAll(file, parent);
  builder.Finish();
  engine.EndBatch();
  return roots;
}

namespace detail {
// Builds the first root alone and ignores any others. The file must have at least one, as
// BuildRoot does not test for it; a null result means the parent was destroyed.
Object* InstantiateRoot(Engine& engine, const DataFile& file, Object* parent) {
  if (RefuseDestroyedParent("Instantiate", file.SourceName(), parent)) return nullptr;
  engine.BeginBatch();
  Builder builder(engine);
  Object* root = builder.BuildRoot(file, parent);
  builder.Finish();
  engine.EndBatch();
  return root;
}
}  // namespace detail

// The copy is made in the original's engine, under `parent` or as a root if that is null. The
// parent may lie inside the original's own subtree, which CopyTree handles.
Object* Copy(const Object& original, Object* parent) {
  if (detail::RefuseDestroyedParent("Copy", original.Path(), parent)) return nullptr;
  Engine& engine = original.GetEngine();
  engine.BeginBatch();
  detail::SubtreeCopy copy;
  Object* root = copy.CopyTree(engine, original, parent);
  copy.Finish();
  engine.EndBatch();
  return root;
}

std::shared_ptr<Asset> CopyAsset(const Asset& original) {
  // typeid gives the dynamic type, so an asset passed as a plain Asset reference is still copied
  // as what it really is.
  const detail::TypeInfo* type = detail::FindType(typeid(original));
  if (!type || type->is_component) {
    Log::Error("CopyAsset: {} is not a registered asset type", typeid(original).name());
    return nullptr;
  }
  std::shared_ptr<Asset> copy = type->create_asset();
  detail::CopyContext keep_targets;
  detail::CopyFields(*type, detail::RootOf(&original), detail::RootOf(copy.get()), keep_targets);
  return copy;
}

std::string Dump(const Object& object) {
  detail::DumpWriter writer;
  // Indents by two spaces and keeps non-ASCII text as it is. With the replace handler, invalid
  // UTF-8 in a name or field becomes the replacement character; the default handler would throw.
  return writer.Write(object).dump(2, ' ', false, json::error_handler_t::replace);
}

}  // namespace eng
