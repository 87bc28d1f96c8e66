/*
 * Keeps a process-wide registry of component and asset types with their named fields, and uses it
 * to read, check, write and copy field values as JSON. Types enter through AddType, and the
 * lookups by name and by C++ type find only what has been added by then. ReadFields and
 * CheckFields match each JSON key to a FieldInfo, whose address function turns a root pointer into
 * the address of the value; ReadValue and WriteValue then switch on the value's kind. Failures are
 * reported through ReadContext::Fail and travel up as false. References go through the context,
 * and the base contexts here refuse them on reading and write them as null.
 */
#include "engine/core/fields.h"

#include <fmt/format.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <map>
#include <unordered_map>
#include <utility>

#include "engine/core/internal/field_io.h"
#include "engine/core/log.h"

namespace eng {

using nlohmann::json;

Asset::~Asset() = default;

namespace detail {
namespace {

// `types` owns the infos and the two maps point at them. Growing the vector moves the unique_ptrs
// but not what they own, so the pointers stay good, and nothing here removes a type. Components
// and assets share `by_name`, so a component and an asset cannot have the same name.
struct Registry {
  std::vector<std::unique_ptr<TypeInfo>> types;
  // The transparent std::less<> lets a string_view be looked up without building a std::string.
  std::map<std::string, const TypeInfo*, std::less<>> by_name;
  std::unordered_map<std::type_index, const TypeInfo*> by_type;
  std::unordered_map<std::type_index, std::vector<std::pair<std::string, std::int64_t>>> enum_names;
};

// The static is built on the first call, so registrations that run during static initialization of
// other source files find it ready whatever the order.
Registry& Reg() {
  static Registry registry;
  return registry;
}

// Gives functions that return a const reference something to return when there is no name; a
// temporary would dangle.
const std::string& EmptyName() {
  static const std::string empty;
  return empty;
}

std::vector<std::string> NamesOfKind(bool components) {
  std::vector<std::string> out;
  for (const auto& [name, info] : Reg().by_name)
    if (info->is_component == components) out.push_back(name);
  return out;  // std::map keeps them sorted
}

// nullptr means SetEnumNames was never called for the type; a type named with an empty list gives
// an empty vector instead.
const std::vector<std::pair<std::string, std::int64_t>>* EnumNamesOf(const std::type_info& type) {
  auto it = Reg().enum_names.find(std::type_index(type));
  return it == Reg().enum_names.end() ? nullptr : &it->second;
}

// Changes A to Z only and ignores the locale; other bytes, such as those of UTF-8 letters, pass
// unchanged.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Levenshtein distance ignoring ASCII case, kept in a single row: before pass i, row[j] is the
// cost of turning the first i-1 bytes of `a` into the first j bytes of `b`. "Sped" against "speed"
// gives 1, for the one inserted e.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // Saved before row[j] is overwritten, because the next column needs the previous pass's
      // value as its diagonal.
      std::size_t above = row[j];
      std::size_t cost = LowerAscii(a[i - 1]) == LowerAscii(b[j - 1]) ? 0 : 1;
      // The three choices are dropping a byte of `a` (row[j] still holds the previous pass),
      // inserting one of `b` (row[j - 1] is already from this pass), and matching or replacing.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + cost});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The phrases complete "expected ..., got ..." and are also handed to ExpectObject. The enum
// phrase depends on the registry, since names are accepted only once SetEnumNames has supplied
// them.
const char* Expected(const ValueType& type) {
  switch (type.kind) {
    case ValueKind::Bool:
      return "true or false";
    case ValueKind::Int32:
      return "an integer";
    case ValueKind::UInt16:
      return "an integer from 0 to 65535";
    case ValueKind::UInt32:
      return "an integer from 0 to 4294967295";
    case ValueKind::Float:
    case ValueKind::Double:
      return "a number";
    case ValueKind::String:
      return "a string";
    case ValueKind::Enum:
      return EnumNamesOf(*type.enum_type) ? "an integer or a name" : "an integer";
    case ValueKind::Vec2:
      return "[x, y]";
    case ValueKind::Vec3:
      return "[x, y, z]";
    case ValueKind::Quat:
      return "[x, y, z, w] or {\"euler\": [pitch, yaw, roll]}";
    case ValueKind::ObjectRef:
      return "{\"ref\": \"<id>\"} or null";
    case ValueKind::ComponentRef:
      return "{\"ref\": \"<id>\", \"component\": \"<type>\"} or null";
    case ValueKind::AssetRef:
      return "{\"asset\": \"<resource path>\"} or null";
    case ValueKind::List:
      return "a list";
  }
  return "a value";
}

// Returns Fail's result so that a reader can report and give up in one statement.
bool FailExpected(const ValueType& type, const json& j, ReadContext& ctx) {
  return ctx.Fail(fmt::format("expected {}, got {}", Expected(type), Excerpt(j)));
}

// An integer JSON value as int64; false when it is not an integer or too large.
bool IntegerOf(const json& j, std::int64_t& out) {
  if (!j.is_number_integer()) return false;
  if (j.is_number_unsigned()) {
    auto u = j.get<std::uint64_t>();
    // The cast below would turn a larger value negative: 9223372036854775808 is one past the int64
    // maximum and is refused.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    out = static_cast<std::int64_t>(u);
  } else {
    out = j.get<std::int64_t>();
  }
  return true;
}

// `value` must point at an I. A number written as 3.0 is a floating-point value in JSON terms and
// is refused even though it is whole.
template <class I>
bool ReadInteger(const ValueType& type, const json& j, void* value, ReadContext& ctx) {
  if (!j.is_number_integer()) return FailExpected(type, j, ctx);
  return ctx.ReadInt(j, *static_cast<I*>(value));  // range-checked for I
}

// `out` must have room for n consecutive floats. The message comes from `type` when given,
// otherwise from `expected`, so one of the two must be set. Elements are stored as they are read:
// a failure at the third leaves the first two already written.
bool ReadFloats(const json& j, float* out, std::size_t n, const ValueType* type, const char* expected,
                ReadContext& ctx) {
  auto fail = [&] {
    return type ? FailExpected(*type, j, ctx) : ctx.Fail(fmt::format("expected {}, got {}", expected, Excerpt(j)));
  };
  if (!j.is_array() || j.size() != n) return fail();
  for (std::size_t i = 0; i < n; ++i) {
    if (!j[i].is_number()) return fail();
    double d = j[i].get<double>();
    // Written as a negated comparison so that NaN fails too. The test has to come before the cast,
    // because converting a double outside the float range is undefined; 1e39 is refused here,
    // FLT_MAX being about 3.4e38.
    if (!(std::fabs(d) <= FLT_MAX)) return fail();
    out[i] = static_cast<float>(d);
  }
  return true;
}

// Integers are tried first and need no registered name, only a value that set_int accepts. One too
// large for int64 falls through to the general "expected" message. Names must match exactly,
// including case, though the suggestion for an unknown name ignores case.
bool ReadEnum(const ValueType& type, const json& j, void* value, ReadContext& ctx) {
  std::int64_t v = 0;
  if (IntegerOf(j, v)) {
    if (!type.set_int(value, v)) return ctx.Fail(fmt::format("{} is out of range for this enum", Excerpt(j)));
    return true;
  }
  const auto* names = EnumNamesOf(*type.enum_type);
  if (!j.is_string() || !names) return FailExpected(type, j, ctx);
  const auto& name = j.get_ref<const std::string&>();
  for (const auto& [known, known_value] : *names) {
    // A matching name ends the search even when its value does not fit the enum; the right side of
    // || then reports that.
    if (known == name) return type.set_int(value, known_value) || ctx.Fail("enum name out of range");
  }
  std::vector<std::string> known;
  for (const auto& entry : *names) known.push_back(entry.first);
  return ctx.Fail(fmt::format("unknown name \"{}\"{}", name, DidYouMean(name, known)));
}

// null clears the reference without asking the context. Otherwise the field is set only after the
// id has been resolved, so a failed read leaves it as it was.
bool ReadObjectRef(const ValueType& type, const json& j, void* value, ReadContext& ctx) {
  if (j.is_null()) {
    type.set_object(value, nullptr);
    return true;
  }
  if (!j.is_object()) return FailExpected(type, j, ctx);
  // Tested before ExpectObject, which is given only "ref" as a key, so that such a reference gets
  // its own explanation.
  if (j.contains("external")) return ctx.Fail("a reference to outside the dumped objects cannot be loaded");
  if (!ctx.ExpectObject(j, {"ref"}, Expected(type))) return false;
  auto ref = j.find("ref");
  if (ref == j.end() || !ref->is_string()) return FailExpected(type, j, ctx);
  Object* target = nullptr;
  if (!ctx.ResolveObject(ref->get<std::string>(), target)) return false;
  type.set_object(value, target);
  return true;
}

// Takes the same steps as ReadObjectRef, with a component type to find first: the name must be a
// registered component, then the context resolves the id for that type, and finally set_component
// decides whether the result fits the field.
bool ReadComponentRef(const ValueType& type, const json& j, void* value, ReadContext& ctx) {
  if (j.is_null()) {
    type.set_component(value, nullptr);
    return true;
  }
  if (!j.is_object()) return FailExpected(type, j, ctx);
  if (j.contains("external")) return ctx.Fail("a reference to outside the dumped objects cannot be loaded");
  if (!ctx.ExpectObject(j, {"ref", "component"}, Expected(type))) return false;
  auto ref = j.find("ref");
  auto comp = j.find("component");
  if (ref == j.end() || !ref->is_string() || comp == j.end() || !comp->is_string()) return FailExpected(type, j, ctx);
  const auto& type_name = comp->get_ref<const std::string&>();
  const TypeInfo* target_type = FindComponentType(type_name);
  if (!target_type) {
    // Lives only inside this branch, so "component" is part of the context just for this failure.
    ReadContext::Step step(ctx, "component");
    return ctx.Fail(
        fmt::format("unknown component type \"{}\"{}", type_name, DidYouMean(type_name, ComponentTypeNames())));
  }
  Component* target = nullptr;
  if (!ctx.ResolveComponent(ref->get<std::string>(), *target_type, type, target)) return false;
  if (!type.set_component(value, target)) {
    return ctx.Fail(fmt::format("a {} does not fit this field", target_type->name));
  }
  return true;
}

// The context loads or finds the asset, and set_asset then decides whether its type suits the
// field. The rest of the failure branch only words the message from the registered names.
bool ReadAssetRef(const ValueType& type, const json& j, void* value, ReadContext& ctx) {
  if (j.is_null()) {
    type.set_asset(value, nullptr);
    return true;
  }
  if (!j.is_object()) return FailExpected(type, j, ctx);
  if (!ctx.ExpectObject(j, {"asset"}, Expected(type))) return false;
  auto path = j.find("asset");
  if (path == j.end() || !path->is_string()) return FailExpected(type, j, ctx);
  std::shared_ptr<const Asset> asset;
  if (!ctx.ResolveAsset(path->get<std::string>(), type, asset)) return false;
  if (!type.set_asset(value, asset)) {
    const std::string& expected = type.asset_type ? NameOfType(*type.asset_type) : EmptyName();
    const Asset& got = *asset;
    // An asset whose type is not registered has an empty name here, and the message then calls it
    // a prefab.
    const std::string& got_name = NameOfType(typeid(got));
    return ctx.Fail(fmt::format("\"{}\" is {}, not {}", path->get<std::string>(),
                                got_name.empty() ? std::string("a prefab") : "a " + got_name,
                                type.wants_prefab ? std::string("a prefab") : "a " + expected));
  }
  return true;
}

bool ReadList(const ValueType& type, const json& j, void* value, ReadContext& ctx) {
  if (!j.is_array()) return FailExpected(type, j, ctx);
  // Sized before reading so that element i exists when list_read fills it. An empty array empties
  // the list, and a failed element leaves the list at its new size with the later elements unread.
  type.list_resize(value, j.size());
  for (std::size_t i = 0; i < j.size(); ++i) {
    ReadContext::Step step(ctx, i);
    if (!type.list_read(value, i, j[i], ctx)) return false;
  }
  return true;
}

}  // namespace

// --- registry ---------------------------------------------------------------

std::unique_ptr<TypeInfo> NewTypeInfo(std::string_view name, const std::type_info& type, bool is_component) {
  // The new info cannot be found by any lookup until it is passed to AddType.
  return std::unique_ptr<TypeInfo>(new TypeInfo{std::string(name), std::type_index(type), is_component});
}

// The first registration wins, both for a name and for a C++ type. A refused info is destroyed on
// return, since this function owns it, so no pointer to it may be kept.
void AddType(std::unique_ptr<TypeInfo> info) {
  Registry& reg = Reg();
  if (info->name.empty()) {
    Log::Error("field registry: a type cannot be registered with an empty name");
    return;
  }
  if (auto it = reg.by_name.find(info->name); it != reg.by_name.end()) {
    Log::Error("field registry: the name \"{}\" is already registered; the second registration is ignored", info->name);
    return;
  }
  if (auto it = reg.by_type.find(info->type); it != reg.by_type.end()) {
    Log::Error("field registry: \"{}\" is a type already registered as \"{}\"; the second registration is ignored",
               info->name, it->second->name);
    return;
  }
  // The maps are filled before the move because `info` is null afterwards; the TypeInfo itself
  // stays at the same address.
  reg.by_name.emplace(info->name, info.get());
  reg.by_type.emplace(info->type, info.get());
  reg.types.push_back(std::move(info));
}

// Matches the exact type only: a class derived from a registered one is not found unless it is
// registered itself.
const TypeInfo* FindType(const std::type_info& type) {
  auto it = Reg().by_type.find(std::type_index(type));
  return it == Reg().by_type.end() ? nullptr : it->second;
}

// A name that belongs to an asset type gives nullptr, just like an unknown one.
const TypeInfo* FindComponentType(std::string_view name) {
  auto it = Reg().by_name.find(name);
  return it != Reg().by_name.end() && it->second->is_component ? it->second : nullptr;
}

const TypeInfo* FindAssetType(std::string_view name) {
  auto it = Reg().by_name.find(name);
  return it != Reg().by_name.end() && !it->second->is_component ? it->second : nullptr;
}

// An unregistered type gives an empty string, which callers test for. The reference stays valid
// because registered infos are not removed.
const std::string& NameOfType(const std::type_info& type) {
  const TypeInfo* info = FindType(type);
  return info ? info->name : EmptyName();
}

// Calling it again for the same enum replaces the earlier names. Order matters when two names
// share a value: both can be read, but WriteValue writes the one listed first.
void SetEnumNames(const std::type_info& type, std::initializer_list<EnumName> names) {
  auto& list = Reg().enum_names[std::type_index(type)];
  list.clear();
  for (const EnumName& n : names) list.emplace_back(std::string(n.name), n.value);
}

// The result points into `fields`, and CheckFields keeps such pointers in its output, so a type's
// fields should all be added before its values are read.
const FieldInfo* TypeInfo::FindField(std::string_view field_name) const {
  for (const FieldInfo& f : fields)
    if (f.name == field_name) return &f;
  return nullptr;
}

std::vector<std::string> TypeInfo::FieldNames() const {
  std::vector<std::string> out;
  for (const FieldInfo& f : fields) out.push_back(f.name);
  return out;
}

// A field with an empty or repeated name is dropped, while one with a bad range is kept without
// the range. Only the address of `type` is stored, so the ValueType must outlive the registered
// info.
void FieldsBase::AddField(std::string name, const ValueType& type, std::function<void*(void*)> address,
                          std::optional<FieldRange> range) {
  if (name.empty()) {
    Log::Error("field registry: {} has a field with an empty name; it is ignored", info_->name);
    return;
  }
  if (info_->FindField(name)) {
    Log::Error("field registry: {} has two fields named \"{}\"; the second is ignored", info_->name, name);
    return;
  }
  // The negated comparison also catches a NaN bound, which would make min > max false. A range of
  // 5 to 1 is dropped, while 1 to 1 is kept and allows a single value.
  if (range && !(range->min <= range->max)) {
    Log::Error("field registry: {}.{} has an empty range; it is ignored", info_->name, name);
    range.reset();
  }
  info_->fields.push_back(FieldInfo{std::move(name), &type, range, std::move(address)});
}

// --- contexts ---------------------------------------------------------------

bool ReadContext::ResolveObject(const std::string&, Object*&) {
  // Reached only for an actual reference: null is handled before resolving, so a plain ReadContext
  // can still read a null reference field.
  return Fail("references to objects are only allowed in scene and prefab files");
}

bool ReadContext::ResolveComponent(const std::string&, const TypeInfo&, const ValueType&, Component*&) {
  return Fail("references to components are only allowed in scene and prefab files");
}

bool ReadContext::ResolveAsset(const std::string&, const ValueType&, std::shared_ptr<const Asset>&) {
  return Fail("references to resources need an engine's Resources");
}

// Converts to JSON null, so with the base context a reference is written as if it were unset.
json WriteContext::WriteObjectRef(const Object*) { return nullptr; }
json WriteContext::WriteComponentRef(const Component*) { return nullptr; }

// null stays null without reaching the context, so Map is only asked about real objects;
// MapComponent does the same.
Object* MapObject(CopyContext& ctx, Object* original) { return original ? ctx.Map(original) : nullptr; }
Component* MapComponent(CopyContext& ctx, Component* original) { return original ? ctx.Map(original) : nullptr; }

// --- values -----------------------------------------------------------------

bool ReadValue(const ValueType& type, const json& j, void* value, ReadContext& ctx) {
  // The casts below are unchecked: `value` must point at the C++ type that the kind stands for.
  // Each case returns, so the failure after the switch is reached only by a kind not listed.
  switch (type.kind) {
    case ValueKind::Bool:
      if (!j.is_boolean()) return FailExpected(type, j, ctx);
      *static_cast<bool*>(value) = j.get<bool>();
      return true;
    case ValueKind::Int32:
      return ReadInteger<std::int32_t>(type, j, value, ctx);
    case ValueKind::UInt16:
      return ReadInteger<std::uint16_t>(type, j, value, ctx);
    case ValueKind::UInt32:
      return ReadInteger<std::uint32_t>(type, j, value, ctx);
    case ValueKind::Float:
      if (!j.is_number()) return FailExpected(type, j, ctx);
      return ctx.ReadNumber(j, *static_cast<float*>(value));  // finite, within the float range
    case ValueKind::Double:
      if (!j.is_number()) return FailExpected(type, j, ctx);
      return ctx.ReadNumber(j, *static_cast<double*>(value));
    case ValueKind::String:
      if (!j.is_string()) return FailExpected(type, j, ctx);
      *static_cast<std::string*>(value) = j.get<std::string>();
      return true;
    case ValueKind::Enum:
      return ReadEnum(type, j, value, ctx);
    case ValueKind::Vec2:
      // Passes the address of x as the start of an array, which relies on the vector's floats
      // lying next to each other in x, y, z order.
      return ReadFloats(j, &static_cast<Vec2*>(value)->x, 2, &type, nullptr, ctx);
    case ValueKind::Vec3:
      return ReadFloats(j, &static_cast<Vec3*>(value)->x, 3, &type, nullptr, ctx);
    case ValueKind::Quat:
      return ReadQuat(j, *static_cast<Quat*>(value), ctx);
    case ValueKind::ObjectRef:
      return ReadObjectRef(type, j, value, ctx);
    case ValueKind::ComponentRef:
      return ReadComponentRef(type, j, value, ctx);
    case ValueKind::AssetRef:
      return ReadAssetRef(type, j, value, ctx);
    case ValueKind::List:
      return ReadList(type, j, value, ctx);
  }
  return ctx.Fail("unsupported value kind");
}

void WriteValue(const ValueType& type, const void* value, WriteContext& ctx, json& out) {
  // Mirrors ReadValue kind by kind, so a kind added to one needs its counterpart in the other.
  switch (type.kind) {
    case ValueKind::Bool:
      out = *static_cast<const bool*>(value);
      return;
    case ValueKind::Int32:
      out = *static_cast<const std::int32_t*>(value);
      return;
    case ValueKind::UInt16:
      out = *static_cast<const std::uint16_t*>(value);
      return;
    case ValueKind::UInt32:
      out = *static_cast<const std::uint32_t*>(value);
      return;
    case ValueKind::Float:
      out = WriteFloat(*static_cast<const float*>(value));
      return;
    case ValueKind::Double:
      out = *static_cast<const double*>(value);
      return;
    case ValueKind::String:
      out = *static_cast<const std::string*>(value);
      return;
    case ValueKind::Enum: {
      std::int64_t v = type.get_int(value);
      if (const auto* names = EnumNamesOf(*type.enum_type)) {
        for (const auto& [name, known] : *names) {
          if (known == v) {
            out = name;
            return;
          }
        }
      }
      // A value without a registered name is written as an integer, a form ReadEnum also accepts.
      out = v;
      return;
    }
    case ValueKind::Vec2: {
      const Vec2& v = *static_cast<const Vec2*>(value);
      out = json::array({WriteFloat(v.x), WriteFloat(v.y)});
      return;
    }
    case ValueKind::Vec3:
      out = WriteVec3(*static_cast<const Vec3*>(value));
      return;
    case ValueKind::Quat:
      out = WriteQuat(*static_cast<const Quat*>(value));
      return;
    case ValueKind::ObjectRef:
      out = ctx.WriteObjectRef(type.get_object(value));
      return;
    case ValueKind::ComponentRef:
      out = ctx.WriteComponentRef(type.get_component(value));
      return;
    case ValueKind::AssetRef: {
      const Asset* asset = type.get_asset(value);
      if (asset && !asset->ResourcePath().empty()) {
        out = json{{"asset", asset->ResourcePath()}};
      } else {
        out = nullptr;  // none, or one made in code: it has no path to write
      }
      return;
    }
    case ValueKind::List: {
      out = json::array();
      std::size_t n = type.list_size(value);
      // Elements are written in list order, each into a fresh JSON value, so nothing carries over
      // from the one before.
      for (std::size_t i = 0; i < n; ++i) {
        json element;
        type.list_write(value, i, ctx, element);
        out.push_back(std::move(element));
      }
      return;
    }
  }
}

// Accepts two forms, an object with Euler angles in degrees or four plain numbers. Both are read
// into local arrays first, so `out` is unchanged on failure.
bool ReadQuat(const json& j, Quat& out, ReadContext& ctx) {
  static const char* const kExpected = "[x, y, z, w] or {\"euler\": [pitch, yaw, roll]}";
  if (j.is_object()) {
    if (!ctx.ExpectObject(j, {"euler"}, kExpected)) return false;
    auto euler = j.find("euler");
    if (euler == j.end()) return ctx.Fail(fmt::format("expected {}, got {}", kExpected, Excerpt(j)));
    float deg[3];
    ReadContext::Step step(ctx, "euler");
    if (!ReadFloats(*euler, deg, 3, nullptr, "[pitch, yaw, roll] in degrees", ctx)) return false;
    out = Quat::Euler(deg[0], deg[1], deg[2]);
    return true;
  }
  float q[4];
  if (!ReadFloats(j, q, 4, nullptr, kExpected, ctx)) return false;
  // The numbers are taken in x, y, z, w order as given; no normalizing happens here.
  out = Quat{q[0], q[1], q[2], q[3]};
  return true;
}

// Reads straight into `out`, so unlike ReadQuat a failure can leave its first components changed.
bool ReadVec3(const json& j, Vec3& out, ReadContext& ctx) {
  return ReadFloats(j, &out.x, 3, nullptr, "[x, y, z]", ctx);
}

json WriteFloat(float f) {
  // JSON has no number for NaN or infinity, so null stands in for them.
  if (!std::isfinite(f)) return nullptr;
  // fmt prints the shortest text that reads back as the same float; as a
  // double it then prints the same way (0.1f is written 0.1, not 0.100000001).
  std::string text = fmt::format("{}", f);
  return std::strtod(text.c_str(), nullptr);
}

json WriteVec3(Vec3 v) { return json::array({WriteFloat(v.x), WriteFloat(v.y), WriteFloat(v.z)}); }
json WriteQuat(Quat q) { return json::array({WriteFloat(q.x), WriteFloat(q.y), WriteFloat(q.z), WriteFloat(q.w)}); }

// --- field lists ------------------------------------------------------------

namespace {
// A number (or each number of a list) of a ranged field, checked before it is read.
bool InRange(const FieldInfo& field, const json& j, ReadContext& ctx) {
  // Goes by the shape of the JSON, not by the field's kind, so the components of a vector are
  // checked just like the elements of a list. With a range of 0 to 1, [0.5, 2] fails at index 1.
  if (!field.range) return true;
  double ignored = 0;
  if (j.is_number()) return ctx.ReadNumber(j, ignored, field.range->min, field.range->max);
  if (!j.is_array()) return true;  // not a number: the value's own read says what it expected
  for (std::size_t i = 0; i < j.size(); ++i) {
    ReadContext::Step step(ctx, i);
    // An element that is not a number is passed over here and left to the value's own read, as for
    // a single value.
    if (j[i].is_number() && !ctx.ReadNumber(j[i], ignored, field.range->min, field.range->max)) return false;
  }
  return true;
}

// Has already reported the failure when it returns nullptr, so callers just return false.
const FieldInfo* FieldOrFail(const TypeInfo& type, const std::string& name, ReadContext& ctx) {
  const FieldInfo* field = type.FindField(name);
  if (!field) {
    ReadContext::Step step(ctx, name);
    ctx.Fail(fmt::format("{} has no field \"{}\"{}", type.name, name, DidYouMean(name, type.FieldNames())));
  }
  return field;
}
}  // namespace

// Fields missing from the JSON keep their values. Reading stops at the first failure, and fields
// read before it stay changed; CheckFields followed by ApplyFields separates the checking from the
// changing.
bool ReadFields(const TypeInfo& type, void* root, const json& fields, ReadContext& ctx) {
  if (!fields.is_object()) return ctx.Fail(fmt::format("expected an object of field values, got {}", Excerpt(fields)));
  for (const auto& [name, value] : fields.items()) {
    const FieldInfo* field = FieldOrFail(type, name, ctx);
    if (!field) return false;
    ReadContext::Step step(ctx, name);
    // The range comes first, so a number outside it is never stored in the field.
    if (!InRange(*field, value, ctx) || !ReadValue(*field->type, value, field->address(root), ctx)) return false;
  }
  return true;
}

// Needs no root, because nothing is stored in an instance. On failure `out` may already hold the
// entries that passed, so use it only when this returns true.
bool CheckFields(const TypeInfo& type, const json& fields, ReadContext& ctx, std::vector<PreparedField>& out) {
  if (!fields.is_object()) return ctx.Fail(fmt::format("expected an object of field values, got {}", Excerpt(fields)));
  for (const auto& [name, value] : fields.items()) {
    const FieldInfo* field = FieldOrFail(type, name, ctx);
    if (!field) return false;
    ReadContext::Step step(ctx, name);
    if (!InRange(*field, value, ctx) || !field->type->check(value, ctx)) return false;
    out.push_back(PreparedField{field, value});
  }
  return true;
}

// Does not test ranges again, so the entries should come from a successful CheckFields. Reading
// can still fail here, and the result is false if any field failed.
bool ApplyFields(const std::vector<PreparedField>& fields, void* root, ReadContext& ctx) {
  bool ok = true;
  for (const PreparedField& f : fields) {
    ReadContext::Step step(ctx, f.field->name);
    // ReadValue stands left of && so that it runs even after an earlier failure; with `ok` first,
    // the remaining fields would be skipped.
    ok = ReadValue(*f.field->type, f.value, f.field->address(root), ctx) && ok;
  }
  return ok;
}

json WriteFields(const TypeInfo& type, const void* root, WriteContext& ctx) {
  json out = json::object();
  for (const FieldInfo& f : type.fields) {
    json value;
    // The address function takes a non-const pointer, hence the cast; WriteValue receives the
    // value as const and only reads it.
    WriteValue(*f.type, f.address(const_cast<void*>(root)), ctx, value);
    out[f.name] = std::move(value);
  }
  return out;
}

// Both roots must be instances of `type`, since the same address functions are applied to each.
// The context goes along so that a field's copy can map references.
void CopyFields(const TypeInfo& type, const void* src_root, void* dst_root, CopyContext& ctx) {
  for (const FieldInfo& f : type.fields) f.type->copy(f.address(const_cast<void*>(src_root)), f.address(dst_root), ctx);
}

// --- messages ---------------------------------------------------------------

std::string DidYouMean(std::string_view word, const std::vector<std::string>& known) {
  // The result is either empty or starts with a space, so messages can append it without a test.
  std::string nearest = NearestName(word, known);
  return nearest.empty() ? std::string() : fmt::format(" (did you mean \"{}\"?)", nearest);
}

}  // namespace detail

// --- public lookups -------------------------------------------------------------

const std::string& Component::TypeName() const { return detail::NameOfType(typeid(*this)); }

Component* AddComponentByName(Object& owner, std::string_view type_name) {
  const detail::TypeInfo* type = detail::FindComponentType(type_name);
  if (!type) {
    Log::Error("AddComponentByName: unknown component type \"{}\"{}", type_name,
               detail::DidYouMean(type_name, ComponentTypeNames()));
    return nullptr;
  }
  // The callback mask comes from the registered info, because the C++ type is not known at this
  // call.
  return owner.AddComponentRaw(type->create_component(), type->callback_mask);
}

std::vector<std::string> ComponentTypeNames() { return detail::NamesOfKind(true); }
std::vector<std::string> AssetTypeNames() { return detail::NamesOfKind(false); }

// On a tie the earlier candidate wins, so the order of `known` matters. An empty `best` means that
// nothing has been chosen yet.
std::string NearestName(std::string_view word, const std::vector<std::string>& known) {
  std::string best;
  std::size_t best_distance = 0;
  for (const std::string& candidate : known) {
    std::size_t d = detail::EditDistance(word, candidate);
    if (best.empty() || d < best_distance) {
      best = candidate;
      best_distance = d;
    }
  }
  // Close enough to be a slip of the keyboard: about one edit in three letters.
  std::size_t shorter = std::min(word.size(), best.size());
  // The division rounds down. "helth" against "Health" has distance 1 and a limit of 5 / 3 + 1 =
  // 2, so it is suggested; "xyz" against "Mass" has distance 4 and a limit of 2, so nothing is.
  if (best.empty() || best_distance > shorter / 3 + 1) return {};
  return best;
}

}  // namespace eng
