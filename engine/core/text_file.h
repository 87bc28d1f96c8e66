#pragma once
// Reading the engine's text files (scenes, prefabs, assets, animation files)
// and checking the relative paths that name things inside them.
#include <cstdint>
#include <string>
#include <string_view>

namespace eng {

inline constexpr std::uintmax_t kMaxTextFileBytes = 16u << 20;

// The whole file at `path` into `out`; false with `error` ("no such file",
// "not a regular file (a directory)", "not a regular file", "larger than N
// bytes", "cannot be read (...)") otherwise. A FIFO or device is refused
// without waiting on it; at most `max_bytes` are ever read.
// JSON inputs go through ReadJsonFile (json_input.h), which calls this.
bool ReadTextFile(const std::string& path, std::string& out, std::string& error,
                  std::uintmax_t max_bytes = kMaxTextFileBytes);

// Empty when `path` is a relative path of non-empty parts, none "." or ".."
// ("A/B/C"; the empty path too); otherwise why not.
std::string RelativePathProblem(std::string_view path);

}  // namespace eng
