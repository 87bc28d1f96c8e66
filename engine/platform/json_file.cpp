/*
 * Turns JSON text or a file's contents into a json value, reporting malformed input as false plus
 * a reason; ReadJsonFile puts the path before the reason of whichever step failed.
 */
#include "engine/platform/internal/json_file.h"

#include "engine/core/text_file.h"

namespace eng::detail {

bool ParsePlatformJson(std::string_view text, nlohmann::json& out, std::string& error) {
  // With exceptions off, bad input yields a discarded value, which is what `out` then holds.
  out = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (out.is_discarded()) {
    error = "not valid JSON";
    return false;
  }
  return true;
}

bool ReadJsonFile(const std::string& path, nlohmann::json& out, std::string& error) {
  std::string text;
  std::string why;
  if (!ReadTextFile(path, text, why, 1u << 20)) {
    error = path + ": " + why;
    return false;
  }
  if (!ParsePlatformJson(text, out, why)) {
    error = path + ": " + why;
    return false;
  }
  return true;
}

}  // namespace eng::detail
