#include "engine/core/text_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace eng {

bool ReadTextFile(const std::string& path, std::string& out, std::string& error, std::uintmax_t max_bytes) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    error = std::filesystem::exists(path, ec) ? "not a regular file" : "no such file";
    return false;
  }
  if (std::filesystem::file_size(path, ec) > max_bytes) {
    error = fmt::format("larger than {} bytes", max_bytes);
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in && !in.eof()) {
    error = "cannot be read";
    return false;
  }
  out = std::move(text).str();
  return true;
}

std::string RelativePathProblem(std::string_view path) {
  if (path.empty()) return {};
  if (path.front() == '/') return "absolute paths are not allowed";
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = std::min(path.find('/', start), path.size());
    std::string_view part = path.substr(start, slash - start);
    if (part.empty()) return "empty parts (\"//\" or a trailing '/') are not allowed";
    if (part == "..") return "\"..\" is not allowed";
    if (part == ".") return "\".\" parts are not allowed";
    start = slash + 1;
  }
  return {};
}

}  // namespace eng
