/*
 * Keeps two maps from name to URL, one filled from a JSON file by Load and one from NAME=URL texts
 * by Override, and looks names up in the second before the first. Load refills the file map alone,
 * so an override wins whether it was made before or after the load. Both ways in pass IsWebUrl
 * before a URL is stored.
 */
#include "engine/platform/endpoints.h"

#include "engine/core/log.h"
#include "engine/core/json_input.h"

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
  // The cast keeps bytes above 0x7f from turning negative where char is signed, so they are not
  // taken for control characters.
  for (char c : url)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
  return true;
}

bool Load(const std::string& path) {
  nlohmann::json doc;
  std::string error;
  if (!ReadJsonFile(path, doc, error, JsonLimits{1u << 20, 8})) {
    Log::Error("endpoints: {}", error);
    return false;
  }
  JsonReader r(path);
  const nlohmann::json* list = JsonReader::Find(doc, "endpoints");
  // Fail returns false, so each !r.Fail(...) records its message and enters the branch. Past it,
  // list is a non-null object.
  if (!r.ExpectObject(doc, {"endpoints"}, "endpoints {\"endpoints\": {NAME: URL, ...}}") ||
      (!list && !r.Fail("\"endpoints\" is missing")) ||
      (list && !list->is_object() && !r.Fail("\"endpoints\" is not an object of names and URLs"))) {
    Log::Error("endpoints: {}", r.Error());
    return false;
  }
  // Cleared only after the document's shape is accepted, so a failed Load leaves the earlier
  // endpoints in place.
  from_file.clear();
  for (auto it = list->begin(); it != list->end(); ++it) {
    JsonReader entry(path);
    JsonReader::Step step(entry, "endpoints");
    JsonReader::Step key(entry, it.key());
    std::string url;
    if (entry.ReadString(*it, url, 4096) && !IsWebUrl(url)) entry.Fail("not an http(s) URL");
    if (entry.Failed()) {
      Log::Error("endpoints: {}; left out", entry.Error());
      continue;
    }
    from_file[it.key()] = url;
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
