#include "engine/platform/endpoints.h"

#include "engine/core/log.h"
#include "engine/platform/internal/json_file.h"

namespace eng::Endpoints {
namespace {
std::map<std::string, std::string> from_file;
std::map<std::string, std::string> overrides;
}  // namespace

bool IsWebUrl(std::string_view url) {
  std::string_view rest;
  if (url.starts_with("https://")) rest = url.substr(8);
  else if (url.starts_with("http://")) rest = url.substr(7);
  else return false;
  if (rest.empty() || rest.front() == '/' || rest.front() == ':' || rest.front() == '?') return false;
  for (char c : url)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
  return true;
}

bool Load(const std::string& path) {
  nlohmann::json doc;
  std::string error;
  if (!detail::ReadJsonFile(path, doc, error)) {
    Log::Error("endpoints: {}", error);
    return false;
  }
  auto list = doc.is_object() ? doc.find("endpoints") : doc.end();
  if (!doc.is_object() || list == doc.end() || !list->is_object()) {
    Log::Error("endpoints: {}: needs an object \"endpoints\" of names and URLs", path);
    return false;
  }
  from_file.clear();
  for (auto it = list->begin(); it != list->end(); ++it) {
    if (!it->is_string() || !IsWebUrl(it->get_ref<const std::string&>())) {
      Log::Error("endpoints: {}: \"{}\" is not an http(s) URL; left out", path, it.key());
      continue;
    }
    from_file[it.key()] = it->get<std::string>();
  }
  return true;
}

bool Override(std::string_view text, std::string* why) {
  auto eq = text.find('=');
  std::string_view name = eq == std::string_view::npos ? std::string_view{} : text.substr(0, eq);
  std::string_view url = eq == std::string_view::npos ? std::string_view{} : text.substr(eq + 1);
  std::string problem;
  if (name.empty()) problem = "expected NAME=URL";
  else if (!IsWebUrl(url)) problem = "\"" + std::string(url) + "\" is not an http(s) URL";
  if (!problem.empty()) {
    if (why) *why = problem;
    return false;
  }
  overrides[std::string(name)] = std::string(url);
  return true;
}

std::string Url(std::string_view name) {
  std::string key(name);
  if (auto it = overrides.find(key); it != overrides.end()) return it->second;
  if (auto it = from_file.find(key); it != from_file.end()) return it->second;
  Log::Error("endpoints: no endpoint named \"{}\"", name);
  return {};
}

std::map<std::string, std::string> All() {
  auto all = from_file;
  for (const auto& [k, v] : overrides) all[k] = v;
  return all;
}

void Reset() {
  from_file.clear();
  overrides.clear();
}

}  // namespace eng::Endpoints
