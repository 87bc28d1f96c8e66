#pragma once
// JSON reads the advertising layer needs beyond eng::JsonReader's (internals).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json_input.h"

namespace Vornak::ADParam::detail {

// `j` must be an object; its keys are not checked (others are ignored).
inline bool ExpectRecord(eng::JsonReader& r, const nlohmann::json& j) {
  return j.is_object() || r.Fail("expected an object, got " + eng::JsonExcerpt(j));
}

// obj[key] as a list of at most `max` strings into `out`, at place ".key[i]".
// Absent: true and `out` unchanged.
inline bool ReadStringList(eng::JsonReader& r, const nlohmann::json& obj, std::string_view key,
                           std::vector<std::string>& out, std::size_t max) {
  const nlohmann::json* v = eng::JsonReader::Find(obj, key);
  if (!v) return true;
  eng::JsonReader::Step step(r, key);
  if (!r.ExpectArray(*v, 0, max, "strings")) return false;
  out.assign(v->size(), std::string());
  for (std::size_t i = 0; i < v->size(); ++i) {
    eng::JsonReader::Step item(r, i);
    if (!r.ReadString((*v)[i], out[i])) return false;
  }
  return true;
}

}  // namespace Vornak::ADParam::detail
