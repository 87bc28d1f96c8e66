/*
 * Decides whether a freshly copied window may be kept: a missing part fails it at once, otherwise
 * its whole object tree is walked for images whose sprite cannot be found.
 */
#include "game/ui/WindowAsset.h"

#include <functional>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/widgets.h"

bool CheckWindowAsset(eng::Object& window, const std::string& asset_path, const std::string& missing_part) {
  if (!missing_part.empty()) {
    eng::Log::Error("window asset \"{}\" lacks {}; the window is left out", asset_path, missing_part);
    return false;
  }
  eng::UiSystem& ui = eng::UiSystem::Of(window.GetEngine());
  std::string bad;
  std::function<void(eng::Object&)> walk = [&](eng::Object& o) {
    for (eng::UiImage* img : o.GetComponents<eng::UiImage>()) {
      std::string why;
      // Only the first bad sprite is kept for the message, though the walk still visits the
      // remaining objects. An image with no sprite name passes.
      if (bad.empty() && !img->sprite.empty() && !ui.HasSprite(img->sprite, &why)) {
        bad = "the sprite \"" + img->sprite + "\" named by \"" + o.Path() + "\" (" + why + ")";
      }
    }
    for (eng::Object* c : o.Children()) walk(*c);
  };
  walk(window);
  if (!bad.empty()) {
    eng::Log::Error("window asset \"{}\" lacks {}; the window is left out", asset_path, bad);
    return false;
  }
  return true;
}
