/*
 * Turns each supported C++ field type into a ValueType record of plain function pointers over
 * void*, so that non-template code can check, read, write and copy fields it knows nothing about.
 * ValueTypeOf builds one record per type on first use, and MakeValueType fills it by branching on
 * the type at compile time. A TypeInfo lists the fields of a component or asset:
 * FieldInfo::address maps the owner to the field's location, and the functions of FieldInfo::type
 * then work on that location. Nothing checks the void* at run time, so it must point at exactly
 * the C++ type the record was made for.
 */
#pragma once
// Details of the field registry (fields.h): how each field value type is read,
// written and copied without knowing its C++ type, and the registry's records.
// Included by fields.h (public, as its templates need it); nothing else includes it.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace eng {

class Asset;
class DataFile;
struct EnumName;

namespace detail {

class ReadContext;  // engine/core/internal/field_io.h
class WriteContext;
class CopyContext;
struct TypeInfo;

enum class ValueKind : std::uint8_t {
  Bool,
  Int32,
  UInt16,
  UInt32,
  Float,
  Double,
  String,
  Enum,
  Vec2,
  Vec3,
  Quat,
  ObjectRef,
  ComponentRef,
  AssetRef,
  List
};

// How the registry reads, writes and copies one C++ value type (erased).
struct ValueType {
  // Tells which group of pointers below is filled. The groups for other kinds stay null, so test
  // the kind before calling through one.
  ValueKind kind = ValueKind::Bool;
  // Reads `j` into a scratch value, for checking a file without an instance.
  bool (*check)(const nlohmann::json& j, ReadContext& ctx) = nullptr;
  void (*copy)(const void* src, void* dst, CopyContext& ctx) = nullptr;
  // Enum
  const std::type_info* enum_type = nullptr;
  std::int64_t (*get_int)(const void* value) = nullptr;
  bool (*set_int)(void* value, std::int64_t v) = nullptr;  // false when out of range
  // ObjectRef
  Object* (*get_object)(const void* value) = nullptr;
  void (*set_object)(void* value, Object* target) = nullptr;
  // ComponentRef
  const std::type_info* component_type = nullptr;
  Component* (*get_component)(const void* value) = nullptr;
  bool (*set_component)(void* value, Component* target) = nullptr;  // false when not a C
  bool (*accepts_type)(const TypeInfo& type) = nullptr;             // is that registered type a C?
  // AssetRef
  bool wants_prefab = false;
  const std::type_info* asset_type = nullptr;  // null for prefabs
  const Asset* (*get_asset)(const void* value) = nullptr;
  bool (*set_asset)(void* value, std::shared_ptr<const Asset> asset) = nullptr;  // false when not an A
  // List
  const ValueType* element = nullptr;
  // The index given to list_read and list_write is not checked, so call list_resize before reading
  // elements in.
  std::size_t (*list_size)(const void* list) = nullptr;
  void (*list_resize)(void* list, std::size_t n) = nullptr;
  bool (*list_read)(void* list, std::size_t i, const nlohmann::json& j, ReadContext& ctx) = nullptr;
  void (*list_write)(const void* list, std::size_t i, WriteContext& ctx, nlohmann::json& out) = nullptr;
};

struct FieldRange {
  double min, max;
};

struct FieldInfo {
  std::string name;
  // Not owned. Records from ValueTypeOf are function-local statics, so the pointer stays good
  // until the program exits.
  const ValueType* type = nullptr;
  std::optional<FieldRange> range;  // numbers (or lists of numbers) read from files lie in it
  // Address of the field in an owner given as its Component* or Asset* (as void*).
  std::function<void*(void* owner_root)> address;
};

struct TypeInfo {
  std::string name;
  // Has no default constructor, so a TypeInfo cannot be made without naming its C++ type.
  std::type_index type;
  bool is_component = true;
  std::unique_ptr<Component> (*create_component)() = nullptr;
  std::unique_ptr<Asset> (*create_asset)() = nullptr;
  std::uint8_t callback_mask = 0;
  // Throws a null T*, so a catch clause can tell whether T converts to some C*
  // without making an instance (checking a file's component references).
  void (*throw_pointer)() = nullptr;
  std::vector<FieldInfo> fields;

  const FieldInfo* FindField(std::string_view field_name) const;
  std::vector<std::string> FieldNames() const;
};

// Registry access (fields.cpp).
std::unique_ptr<TypeInfo> NewTypeInfo(std::string_view name, const std::type_info& type, bool is_component);
void AddType(std::unique_ptr<TypeInfo> info);  // logs and drops duplicates
const TypeInfo* FindType(const std::type_info& type);
const TypeInfo* FindComponentType(std::string_view name);
const TypeInfo* FindAssetType(std::string_view name);
const std::string& NameOfType(const std::type_info& type);
void SetEnumNames(const std::type_info& type, std::initializer_list<EnumName> names);

// Erased value operations (fields.cpp), for the list templates below.
bool ReadValue(const ValueType& type, const nlohmann::json& j, void* value, ReadContext& ctx);
void WriteValue(const ValueType& type, const void* value, WriteContext& ctx, nlohmann::json& out);
Object* MapObject(CopyContext& ctx, Object* original);
Component* MapComponent(CopyContext& ctx, Component* original);
// DataFile is incomplete here; these convert between it and its Asset base.
const Asset* PrefabAsAsset(const DataFile* file);
std::shared_ptr<const DataFile> AssetAsPrefab(std::shared_ptr<const Asset> asset);

// Holds a plain pointer to the TypeInfo it was given, which must outlive it, and owns the views in
// views_. Those are deleted through this base class, hence the virtual destructor.
class FieldsBase {
 public:
  explicit FieldsBase(TypeInfo& info) : info_(&info) {}
  virtual ~FieldsBase() = default;
  FieldsBase(const FieldsBase&) = delete;
  FieldsBase& operator=(const FieldsBase&) = delete;

 protected:
  void AddField(std::string name, const ValueType& type, std::function<void*(void*)> address,
                std::optional<FieldRange> range = std::nullopt);
  TypeInfo* info_;
  std::vector<std::unique_ptr<FieldsBase>> views_;  // Fields<Base> views handed to base DescribeFields
};

// Recovers the T* from an owner passed as void*. The cast goes through Component or Asset because
// the void* was made from that base pointer: if T has several bases, that base may not sit at T's
// start, and casting straight from void* to T* would skip the offset.
template <class T>
T* RootCast(void* root) {
  if constexpr (std::is_base_of_v<Component, T>) {
    return static_cast<T*>(static_cast<Component*>(root));
  } else {
    static_assert(std::is_base_of_v<Asset, T>, "fields belong to components and assets");
    return static_cast<T*>(static_cast<Asset*>(root));
  }
}

template <class X>
struct IsVector : std::false_type {};
template <class E, class A>
struct IsVector<std::vector<E, A>> : std::true_type {};
template <class X>
struct IsRef : std::false_type {};
template <class C>
struct IsRef<Ref<C>> : std::true_type {
  using Target = C;
};
template <class X>
struct IsSharedPtr : std::false_type {};
template <class A>
struct IsSharedPtr<std::shared_ptr<A>> : std::true_type {};
// Depends on a template parameter, so a static_assert using it fires when its branch is
// instantiated and not when the template is merely parsed.
template <class>
inline constexpr bool kAlwaysFalse = false;
// bool is arithmetic in C++ but is excluded here. With the vector form below, float and
// std::vector<float> count as numbers, while bool, std::vector<bool> and enums do not.
template <class X>
inline constexpr bool IsNumber = std::is_arithmetic_v<X> && !std::is_same_v<X, bool>;
template <class E, class A>
inline constexpr bool IsNumber<std::vector<E, A>> = IsNumber<E>;

// Declared ahead because the two templates call each other: ValueTypeOf makes its record here, and
// a list's record asks ValueTypeOf for its element's.
template <class X>
ValueType MakeValueType();

// One record per type, made on first use. Its address never changes, so FieldInfo::type and
// ValueType::element can keep pointers to it.
template <class X>
const ValueType& ValueTypeOf() {
  static const ValueType type = MakeValueType<X>();
  return type;
}

// Tells whether v can be held by U without change. For a 16-bit unsigned U, 65535 fits while 65536
// and -1 do not. The sign is tested before the unsigned cast, since -1 would become the largest
// 64-bit value and pass for a 64-bit U.
template <class U>
bool IntFits(std::int64_t v) {
  if constexpr (std::is_signed_v<U>) {
    return v >= static_cast<std::int64_t>(std::numeric_limits<U>::min()) &&
           v <= static_cast<std::int64_t>(std::numeric_limits<U>::max());
  } else {
    return v >= 0 && static_cast<std::uint64_t>(v) <= static_cast<std::uint64_t>(std::numeric_limits<U>::max());
  }
}

template <class X>
ValueType MakeValueType() {
  ValueType t;
  // Looks up its own record when called, not while the record is being built. Calling
  // ValueTypeOf<X>() directly in this function would re-enter the initialization of the same
  // static.
  t.check = [](const nlohmann::json& j, ReadContext& ctx) {
    X scratch{};
    return ReadValue(ValueTypeOf<X>(), j, &scratch, ctx);
  };
  // Plain assignment, the default for every kind. A shared_ptr copied this way shares its asset
  // with the original. References, and lists of them, replace this below.
  t.copy = [](const void* src, void* dst, CopyContext&) { *static_cast<X*>(dst) = *static_cast<const X*>(src); };
  // The types are matched exactly, with no widening, so a std::int16_t field is not taken as
  // Int32.
  if constexpr (std::is_same_v<X, bool>) {
    t.kind = ValueKind::Bool;
  } else if constexpr (std::is_same_v<X, std::int32_t>) {
    t.kind = ValueKind::Int32;
  } else if constexpr (std::is_same_v<X, std::uint16_t>) {
    t.kind = ValueKind::UInt16;
  } else if constexpr (std::is_same_v<X, std::uint32_t>) {
    t.kind = ValueKind::UInt32;
  } else if constexpr (std::is_same_v<X, float>) {
    t.kind = ValueKind::Float;
  } else if constexpr (std::is_same_v<X, double>) {
    t.kind = ValueKind::Double;
  } else if constexpr (std::is_same_v<X, std::string>) {
    t.kind = ValueKind::String;
  } else if constexpr (std::is_same_v<X, Vec2>) {
    t.kind = ValueKind::Vec2;
  } else if constexpr (std::is_same_v<X, Vec3>) {
    t.kind = ValueKind::Vec3;
  } else if constexpr (std::is_same_v<X, Quat>) {
    t.kind = ValueKind::Quat;
  } else if constexpr (std::is_enum_v<X>) {
    using U = std::underlying_type_t<X>;
    t.kind = ValueKind::Enum;
    t.enum_type = &typeid(X);
    t.get_int = [](const void* v) { return static_cast<std::int64_t>(static_cast<U>(*static_cast<const X*>(v))); };
    // Checks the range of the underlying type, not whether the number is a named enumerator. On
    // failure the field keeps its old value.
    t.set_int = [](void* v, std::int64_t i) {
      if (!IntFits<U>(i)) return false;
      *static_cast<X*>(v) = static_cast<X>(static_cast<U>(i));
      return true;
    };
  } else if constexpr (IsRef<X>::value) {
    using C = typename IsRef<X>::Target;
    if constexpr (std::is_same_v<C, Object>) {
      t.kind = ValueKind::ObjectRef;
      t.get_object = [](const void* v) { return static_cast<const X*>(v)->Get(); };
      t.set_object = [](void* v, Object* o) { *static_cast<X*>(v) = o; };
      // Plain assignment would leave a copied object pointing into the original's subtree, so the
      // target is passed through the copy's mapping first.
      t.copy = [](const void* src, void* dst, CopyContext& ctx) {
        *static_cast<X*>(dst) = MapObject(ctx, static_cast<const X*>(src)->Get());
      };
    } else {
      static_assert(std::is_base_of_v<Component, C> && !std::is_const_v<C>,
                    "Ref fields point at Object or at a (non-const) component type");
      t.kind = ValueKind::ComponentRef;
      t.component_type = &typeid(C);
      // The return type is spelled out because Get() would otherwise make the lambda return C*,
      // which does not fit the function pointer.
      t.get_component = [](const void* v) -> Component* { return static_cast<const X*>(v)->Get(); };
      // Null is accepted and clears the reference. A component of another type returns false and
      // leaves the field as it was.
      t.set_component = [](void* v, Component* c) {
        C* target = dynamic_cast<C*>(c);
        if (c && !target) return false;
        *static_cast<X*>(v) = target;
        return true;
      };
      // Uses exception matching as a type test: a thrown T* is caught as C* when T is C or derives
      // publicly and unambiguously from it. With Derived deriving from Base, a Ref<Base> accepts
      // Derived, but a Ref<Derived> does not accept Base. The type's throw_pointer must be set, as
      // it is called unchecked.
      t.accepts_type = [](const TypeInfo& type) {
        try {
          type.throw_pointer();
        } catch (C*) {
          return true;
        } catch (...) {
        }
        return false;
      };
      t.copy = [](const void* src, void* dst, CopyContext& ctx) {
        // A copy has the original's type, so the mapped component is a C too.
        *static_cast<X*>(dst) = static_cast<C*>(MapComponent(ctx, static_cast<const X*>(src)->Get()));
      };
    }
  } else if constexpr (IsSharedPtr<X>::value) {
    using A = typename X::element_type;
    using Plain = std::remove_const_t<A>;
    t.kind = ValueKind::AssetRef;
    // Tested before the general case, which needs a complete type for is_base_of and the dynamic
    // cast, while DataFile is only declared here.
    if constexpr (std::is_same_v<Plain, DataFile>) {
      t.wants_prefab = true;
      t.get_asset = [](const void* v) { return PrefabAsAsset(static_cast<const X*>(v)->get()); };
      t.set_asset = [](void* v, std::shared_ptr<const Asset> a) {
        std::shared_ptr<const DataFile> file = AssetAsPrefab(a);
        if (a && !file) return false;
        *static_cast<X*>(v) = std::const_pointer_cast<A>(file);
        return true;
      };
    } else {
      static_assert(std::is_base_of_v<Asset, Plain>, "shared_ptr fields hold asset types (derived from eng::Asset)");
      t.asset_type = &typeid(Plain);
      t.get_asset = [](const void* v) -> const Asset* { return static_cast<const X*>(v)->get(); };
      // A null asset clears the field, and one of the wrong type is refused with the field
      // unchanged. The cast result shares ownership with the argument. The final
      // const_pointer_cast gives the pointer the constness the field declares, so both
      // shared_ptr<A> and shared_ptr<const A> work.
      t.set_asset = [](void* v, std::shared_ptr<const Asset> a) {
        std::shared_ptr<const Plain> typed = std::dynamic_pointer_cast<const Plain>(a);
        if (a && !typed) return false;
        *static_cast<X*>(v) = std::const_pointer_cast<A>(typed);
        return true;
      };
    }
  } else if constexpr (IsVector<X>::value) {
    using E = typename X::value_type;
    static_assert(!IsVector<E>::value, "lists of lists are not field values");
    t.kind = ValueKind::List;
    t.element = &ValueTypeOf<E>();
    t.list_size = [](const void* l) { return static_cast<const X*>(l)->size(); };
    t.list_resize = [](void* l, std::size_t n) { static_cast<X*>(l)->resize(n); };
    // Reads into a local and then assigns, because std::vector<bool> has no real bool whose
    // address could be passed. The element is stored even when the read fails, so callers must go
    // by the returned flag.
    t.list_read = [](void* l, std::size_t i, const nlohmann::json& j, ReadContext& ctx) {
      E element{};
      bool ok = ReadValue(ValueTypeOf<E>(), j, &element, ctx);
      (*static_cast<X*>(l))[i] = std::move(element);
      return ok;
    };
    t.list_write = [](const void* l, std::size_t i, WriteContext& ctx, nlohmann::json& out) {
      // Indexing a std::vector<bool> gives a proxy or a value, not a bool in memory, so it is
      // copied to a local that has an address.
      if constexpr (std::is_same_v<E, bool>) {
        const bool element = (*static_cast<const X*>(l))[i];
        WriteValue(ValueTypeOf<E>(), &element, ctx, out);
      } else {
        WriteValue(ValueTypeOf<E>(), &(*static_cast<const X*>(l))[i], ctx, out);
      }
    };
    // Each reference must be mapped on its own. Other lists keep the whole-vector assignment set
    // at the top.
    if constexpr (IsRef<E>::value) {
      t.copy = [](const void* src, void* dst, CopyContext& ctx) {
        const X& from = *static_cast<const X*>(src);
        X& to = *static_cast<X*>(dst);
        // Makes the lengths equal before elements are written by index: copying 2 references over
        // a list of 5 leaves 2, and an empty source empties the destination.
        to.resize(from.size());
        for (std::size_t i = 0; i < from.size(); ++i) ValueTypeOf<E>().copy(&from[i], &to[i], ctx);
      };
    }
  } else {
    // Reached by any type not matched above. A std::int64_t field, for example, stops the build
    // here even though IsNumber is true for it.
    static_assert(kAlwaysFalse<X>, "unsupported field type (see the list at the top of engine/core/fields.h)");
  }
  return t;
}

}  // namespace detail

}  // namespace eng
