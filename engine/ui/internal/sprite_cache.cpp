/*
 * Loads PNG sprites on first request and hands out small numbers for them. Id checks the path,
 * decodes the file through ReadPng and remembers the outcome, good or bad, so a path is read from
 * disk once; Texture turns a number back into its picture.
 */
#include "engine/ui/internal/sprite_cache.h"

#include <png.h>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/text_file.h"

namespace eng::detail {

bool ReadPng(const std::string& file, int& width, int& height, std::vector<std::uint8_t>& rgba, std::string& error) {
  std::string bytes;  // through the engine's reader: a FIFO or device is refused, the size capped
  if (!ReadTextFile(file, bytes, error)) return false;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    error = image.message[0] ? image.message : "cannot be read";
    png_image_free(&image);
    return false;
  }
  // Checked before the buffer is sized, which caps it at 4096 x 4096 x 4 bytes, or 64 MiB.
  if (image.width == 0 || image.height == 0 || image.width > 4096 || image.height > 4096) {
    error = "has a size beyond 1..4096 pixels";
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    error = image.message[0] ? image.message : "cannot be decoded";
    png_image_free(&image);
    return false;
  }
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return true;
}

int SpriteCache::Id(const Resources& resources, const std::string& path, std::string* why_out) {
  auto it = ids_.find(path);
  if (it != ids_.end()) {
    if (it->second < 0 && why_out) *why_out = failures_[path];
    return it->second;
  }
  std::string why = Resources::CheckPath(path);
  auto sprite = std::make_unique<Sprite>();
  const std::string file = resources.AssetsDir() + "/resources/" + path + ".png";
  // `why` doubles as the success flag: a path that failed the check is never opened, and an empty
  // `why` afterwards means the pixels are ready.
  if (why.empty() && !ReadPng(file, sprite->width, sprite->height, sprite->rgba, why)) why = "\"" + file + "\" " + why;
  if (!why.empty()) {
    if (why_out) {
      *why_out = why;
    } else {
      Log::Error("ui: no sprite \"{}\": {}", path, why);
    }
    ids_.emplace(path, -1);
    failures_.emplace(path, why);
    return -1;
  }
  // The texture points into the sprite's own pixel buffer, so `rgba` must not be resized
  // afterwards. Each sprite is held by pointer, which keeps addresses given out by Texture valid
  // as the list grows.
  sprite->texture = {sprite->width, sprite->height, sprite->rgba.data(), 1};
  sprites_.push_back(std::move(sprite));
  // Taken after the push, so the first sprite gets 1 and sits at index 0.
  const int id = static_cast<int>(sprites_.size());
  ids_.emplace(path, id);
  return id;
}

const UiTexture* SpriteCache::Texture(int id) const {
  if (id < 1 || id > static_cast<int>(sprites_.size())) return nullptr;
  return &sprites_[static_cast<std::size_t>(id - 1)]->texture;
}

}  // namespace eng::detail
