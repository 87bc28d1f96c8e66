#pragma once
// The check every window made from an asset passes before it is kept.
#include <string>

#include "engine/core/object.h"

// True when every sprite the window's images name can be read and
// `missing_part` (the window's own check of its parts) is empty. Otherwise one
// error naming the asset and what is missing, and false: the caller destroys
// the copy and goes on without the window.
bool CheckWindowAsset(eng::Object& window, const std::string& asset_path, const std::string& missing_part);
