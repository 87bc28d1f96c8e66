#include "engine/platform/data_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/core/log.h"

namespace eng {
namespace {

constexpr const char* kAppDirName = "brawler";

std::string& Override() {
  static std::string path;
  return path;
}

// The base of per-user data files, following the XDG base directory rules.
std::string XdgDataHome() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // The rules say a relative XDG_DATA_HOME is invalid and is ignored.
  if (xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home && home[0] != '\0') return std::string(home) + "/.local/share";
  // No HOME (e.g. started by a service manager): the password database.
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] != '\0') {
    return std::string(found->pw_dir) + "/.local/share";
  }
  return ".";
}

}  // namespace

std::string DataDir() {
  std::string dir = Override().empty() ? XdgDataHome() + "/" + kAppDirName : Override();
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    std::filesystem::create_directories(dir, ec);
    if (ec) Log::Error("cannot create data directory \"{}\": {}", dir, ec.message());
  }
  return dir;
}

void SetDataDir(std::string path) { Override() = std::move(path); }

}  // namespace eng
