#pragma once
// A scratch assets folder for the fuzz targets: the shipped scenes' and
// resources' folders linked in, plus files the target writes its input to.
#include <string>

namespace fuzz {

// The folder (made once per process, removed at exit).
const std::string& ScratchAssets();
// Writes `text` to <scratch>/<rel>.
void WriteFile(const std::string& rel, const std::string& text);

}  // namespace fuzz
