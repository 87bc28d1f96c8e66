#pragma once
// Reading, writing and copying registered fields as JSON values (fields.cpp),
// shared by the data-file loader, object copying, dumps and Resources.
// Engine-internal: game code uses data_file.h and resources.h.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/json_input.h"

namespace eng::detail {

// State of one read: where it is in the file, the first failure (JsonReader),
// and how the file's references are resolved (each loader overrides what it supports).
class ReadContext : public JsonReader {
 public:
  explicit ReadContext(std::string source = {}) : JsonReader(std::move(source)) {}

  // Each returns false after Fail() when the target cannot be had. The
  // defaults refuse: only scene and prefab files hold objects.
  virtual bool ResolveObject(const std::string& id, Object*& out);
  virtual bool ResolveComponent(const std::string& id, const TypeInfo& type, const ValueType& slot, Component*& out);
  virtual bool ResolveAsset(const std::string& path, const ValueType& slot, std::shared_ptr<const Asset>& out);
};

// Writes references of a dump; the defaults write null.
class WriteContext {
 public:
  WriteContext() = default;
  virtual ~WriteContext() = default;
  WriteContext(const WriteContext&) = delete;
  WriteContext& operator=(const WriteContext&) = delete;
  virtual nlohmann::json WriteObjectRef(const Object* target);
  virtual nlohmann::json WriteComponentRef(const Component* target);
};

// Maps reference targets of a copy; the defaults keep the original target.
class CopyContext {
 public:
  CopyContext() = default;
  virtual ~CopyContext() = default;
  CopyContext(const CopyContext&) = delete;
  CopyContext& operator=(const CopyContext&) = delete;
  virtual Object* Map(Object* original) { return original; }
  virtual Component* Map(Component* original) { return original; }
};

inline void* RootOf(Component* c) { return static_cast<void*>(c); }
inline const void* RootOf(const Component* c) { return static_cast<const void*>(c); }
inline void* RootOf(Asset* a) { return static_cast<void*>(a); }
inline const void* RootOf(const Asset* a) { return static_cast<const void*>(a); }

// A field value checked against its type, kept for building later.
struct PreparedField {
  const FieldInfo* field = nullptr;
  nlohmann::json value;
};

// `fields` is a JSON object of field name → value. Unknown names fail with the nearest known one.
bool ReadFields(const TypeInfo& type, void* root, const nlohmann::json& fields, ReadContext& ctx);
bool CheckFields(const TypeInfo& type, const nlohmann::json& fields, ReadContext& ctx, std::vector<PreparedField>& out);
bool ApplyFields(const std::vector<PreparedField>& fields, void* root, ReadContext& ctx);
nlohmann::json WriteFields(const TypeInfo& type, const void* root, WriteContext& ctx);
void CopyFields(const TypeInfo& type, const void* src_root, void* dst_root, CopyContext& ctx);

bool ReadVec3(const nlohmann::json& j, Vec3& out, ReadContext& ctx);
bool ReadQuat(const nlohmann::json& j, Quat& out, ReadContext& ctx);
nlohmann::json WriteVec3(Vec3 v);
nlohmann::json WriteQuat(Quat q);
// A float as the shortest decimal that reads back as the same float.
nlohmann::json WriteFloat(float f);

// ` (did you mean "speed"?)`, or empty.
std::string DidYouMean(std::string_view word, const std::vector<std::string>& known);
// A JSON value shortened for a message.
inline std::string Excerpt(const nlohmann::json& j) { return JsonExcerpt(j); }

}  // namespace eng::detail
