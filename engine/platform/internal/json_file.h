#pragma once
// Reading the platform's small JSON data files (endpoints, host config, the
// message table) and host texts. Engine-internal.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace eng::detail {

// Parses `text` as JSON into `out`; false with `error` set otherwise.
bool ParsePlatformJson(std::string_view text, nlohmann::json& out, std::string& error);
// Reads and parses the file; false with `error` ("PATH: why") otherwise.
bool ReadJsonFile(const std::string& path, nlohmann::json& out, std::string& error);

}  // namespace eng::detail
