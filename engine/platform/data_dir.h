#pragma once
// The directory where the application keeps what it writes between runs
// (the settings store, logs the user asks for).
//
// Main thread only.
#include <string>

namespace eng {

// The data directory: the override set by SetDataDir, else
// $XDG_DATA_HOME/brawler (when set to an absolute path), else
// $HOME/.local/share/brawler. Created with its parents when missing; when
// that fails an error is logged and the path is returned all the same, so the
// caller's open fails and is handled where the file is opened.
std::string DataDir();

// Overrides the data directory for the rest of the process: the app's
// `--data-dir DIR`, and tests. An empty path goes back to the XDG default.
// Stores already open stay where they are.
void SetDataDir(std::string path);

}  // namespace eng
