#pragma once
// Sprites: PNG pictures read by resource path ("UI/Sprites/Panel" is
// <assets>/resources/UI/Sprites/Panel.png) and kept for the engine's life.
// Texture numbers start at 1 (0 is the glyph atlas).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/draw_list.h"

namespace eng {
class Resources;
}

namespace eng::detail {

// Decodes a PNG file into 8-bit RGBA; false with `error` set when it cannot.
bool ReadPng(const std::string& file, int& width, int& height, std::vector<std::uint8_t>& rgba, std::string& error);

class SpriteCache {
 public:
  // The texture number of the sprite at `path` under <assets>/resources (the
  // assets dir looked up only when `path` is new); -1 when the path is bad or
  // the file cannot be read: one error per path, or the reason in `why`
  // instead (every call that passes one gets it).
  int Id(const Resources& resources, const std::string& path, std::string* why = nullptr);
  const UiTexture* Texture(int id) const;

 private:
  struct Sprite {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    UiTexture texture;
  };
  std::map<std::string, int, std::less<>> ids_;  // -1 for the ones that failed
  std::map<std::string, std::string, std::less<>> failures_;  // why they failed
  std::vector<std::unique_ptr<Sprite>> sprites_;
};

}  // namespace eng::detail
