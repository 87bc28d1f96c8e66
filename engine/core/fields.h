#pragma once
// The field registry: every component type and every data-asset type is
// registered once, by name, with its editable fields. The same registry loads
// data files (data_file.h), copies live objects and assets, and dumps them.
//
//   class PuppetCtrl : public eng::Component {
//    public:
//     float speed = 1.5f;
//     eng::Ref<CharacterMover> CC;
//     std::shared_ptr<const eng::DataFile> bloodEffect;  // a prefab
//     static void DescribeFields(eng::Fields<PuppetCtrl>& f) {
//       f.Add("speed", &PuppetCtrl::speed).Add("CC", &PuppetCtrl::CC).Add("bloodEffect", &PuppetCtrl::bloodEffect);
//     }
//   };
//   eng::RegisterComponent<PuppetCtrl>("PuppetCtrl");   // at startup, before loading files
//
// Contract:
//  - A type without DescribeFields has no fields. A derived type lists its
//    base's fields by calling Base::DescribeFields(f) (a Fields<Derived> passes
//    as a Fields<Base>), or inherits them when it declares none of its own.
//  - Component and asset names share one name space. Registering a taken name
//    (or a type twice) logs an error and keeps the first registration.
//  - Field value kinds: bool, int32_t, uint16_t, uint32_t, float, double,
//    std::string, any enum (its integer; names with RegisterEnumNames), Vec2,
//    Vec3, Quat, Ref<Object>, Ref<C> for a component type C, std::shared_ptr<A>
//    or std::shared_ptr<const A> for an asset type A (DataFile: a prefab), and
//    std::vector of any of these. Anything else fails to compile.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace eng {

class DataFile;
template <class T>
class Fields;

// Base of data assets: typed records loaded by resource path (Resources::Load<T>).
class Asset {
 public:
  Asset() = default;
  Asset(const Asset&) {}  // a copy is not the loaded resource: no path
  Asset& operator=(const Asset&) { return *this; }
  virtual ~Asset();
  // The resource path it was loaded from ("Config/AdParams"); empty for one made in code or copied.
  const std::string& ResourcePath() const { return resource_path_; }

 private:
  friend class Resources;
  std::string resource_path_;
};

template <class T>
void RegisterComponent(std::string_view name);
template <class T>
void RegisterAsset(std::string_view name);

struct EnumName {
  std::string_view name;
  std::int64_t value;
};
// Names a file may use for values of enum E ({{"Head", 0}, {"Body", 1}}); dumps write them.
template <class E>
void RegisterEnumNames(std::initializer_list<EnumName> names);

// The registered name of T; empty when T is not registered.
template <class T>
const std::string& TypeNameOf();

// Adds a new component of the registered type `type_name` to `owner` (with its
// type's callbacks). nullptr, with an error naming the nearest known type, when unknown.
Component* AddComponentByName(Object& owner, std::string_view type_name);
std::vector<std::string> ComponentTypeNames();  // sorted
std::vector<std::string> AssetTypeNames();      // sorted
// The entry of `known` nearest to `word` by edit distance (ignoring ASCII case),
// or empty when none is close enough to be a likely misspelling.
std::string NearestName(std::string_view word, const std::vector<std::string>& known);

}  // namespace eng

// The erased value types behind Fields<T> (details).
#include "engine/core/detail/field_types.h"

namespace eng {

// The field list of T, handed to T::DescribeFields once, at registration.
template <class T>
class Fields : public detail::FieldsBase {
 public:
  explicit Fields(detail::TypeInfo& info) : FieldsBase(info) {}

  // A field named `name` (unique within the type); members of a base of T are fine.
  template <class M, class C>
  requires std::is_base_of_v<C, T> Fields& Add(std::string name, M C::*member) {
    M T::*m = member;
    AddField(std::move(name), detail::ValueTypeOf<M>(),
             [m](void* root) -> void* { return &(detail::RootCast<T>(root)->*m); });
    return *this;
  }

  // A number field (or list of numbers) whose values in files must lie in
  // min..max: a value outside is a load error naming the field, so game code
  // can rely on the range (say, health no arithmetic can overflow).
  template <class M, class C>
  requires std::is_base_of_v<C, T> Fields& Add(std::string name, M C::*member, double min, double max) {
    static_assert(detail::IsNumber<M>, "a range belongs to a number field or a list of numbers");
    M T::*m = member;
    AddField(std::move(name), detail::ValueTypeOf<M>(),
             [m](void* root) -> void* { return &(detail::RootCast<T>(root)->*m); }, detail::FieldRange{min, max});
    return *this;
  }

  // Lets a derived type's list stand in for its base's: Base::DescribeFields(f).
  template <class B>
  requires(std::is_base_of_v<B, T> && !std::is_same_v<B, T>) operator Fields<B>&() {  // NOLINT: implicit on purpose
    auto view = std::make_unique<Fields<B>>(*info_);
    Fields<B>& ref = *view;
    views_.push_back(std::move(view));
    return ref;
  }
};

namespace detail {
template <class T>
void DescribeInto(TypeInfo& info) {
  Fields<T> f(info);
  if constexpr (requires(Fields<T> & ff) { T::DescribeFields(ff); }) {
    T::DescribeFields(f);
  } else if constexpr (requires { &T::DescribeFields; }) {
    static_assert(kAlwaysFalse<T>, "DescribeFields must be: static void DescribeFields(eng::Fields<T>& f)");
  }
}
}  // namespace detail

template <class T>
void RegisterComponent(std::string_view name) {
  static_assert(std::is_base_of_v<Component, T>, "RegisterComponent<T>: T derives from eng::Component");
  static_assert(std::is_default_constructible_v<T>,
                "RegisterComponent<T>: files create T with its default constructor");
  auto info = detail::NewTypeInfo(name, typeid(T), true);
  info->create_component = []() -> std::unique_ptr<Component> { return std::make_unique<T>(); };
  info->callback_mask = detail::CallbackMaskOf<T>();
  info->throw_pointer = [] { throw static_cast<T*>(nullptr); };
  detail::DescribeInto<T>(*info);
  detail::AddType(std::move(info));
}

template <class T>
void RegisterAsset(std::string_view name) {
  static_assert(std::is_base_of_v<Asset, T>, "RegisterAsset<T>: T derives from eng::Asset");
  static_assert(std::is_default_constructible_v<T>, "RegisterAsset<T>: files create T with its default constructor");
  auto info = detail::NewTypeInfo(name, typeid(T), false);
  info->create_asset = []() -> std::unique_ptr<Asset> { return std::make_unique<T>(); };
  info->throw_pointer = [] { throw static_cast<T*>(nullptr); };
  detail::DescribeInto<T>(*info);
  detail::AddType(std::move(info));
}

template <class E>
void RegisterEnumNames(std::initializer_list<EnumName> names) {
  static_assert(std::is_enum_v<E>);
  detail::SetEnumNames(typeid(E), names);
}

template <class T>
const std::string& TypeNameOf() {
  return detail::NameOfType(typeid(T));
}

}  // namespace eng
