/*
 * Builds a per-process assets folder under the system's temporary directory and writes fuzz inputs
 * into it. Both public functions go through Get, so whichever runs first creates the folder, and
 * the static's destructor removes it at normal exit.
 */
#include "fuzz/fuzz_assets.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fuzz {

namespace fs = std::filesystem;

namespace {
struct Scratch {
  fs::path dir;
  Scratch() {
    dir = fs::temp_directory_path() / ("brawler_fuzz_" + std::to_string(::getpid()));
    // Clears what an earlier process with the same id may have left; an existing link of the same
    // name would make the symlink calls throw.
    fs::remove_all(dir);
    fs::create_directories(dir / "resources");
    const fs::path shipped = BRAWLER_ASSETS_DIR;
    fs::create_directory_symlink(shipped / "scenes", dir / "scenes");
    // Links each child separately, which keeps "resources" a real directory where Fuzz can be
    // added without touching the shipped tree.
    for (const auto& entry : fs::directory_iterator(shipped / "resources")) {
      fs::create_directory_symlink(entry.path(), dir / "resources" / entry.path().filename());
    }
    fs::create_directories(dir / "resources/Fuzz");
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};
Scratch& Get() {
  static Scratch scratch;
  return scratch;
}
}  // namespace

const std::string& ScratchAssets() {
  static const std::string path = Get().dir.string();
  return path;
}

void WriteFile(const std::string& rel, const std::string& text) {
  std::ofstream(Get().dir / rel, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace fuzz
