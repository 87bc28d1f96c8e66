#pragma once
// Pictures the renderer reads back, and PNG files of them.
#include <cstdint>
#include <string>
#include <vector>

namespace eng {

// 8-bit RGBA pixels, rows top to bottom, no padding.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes

  bool Empty() const { return width <= 0 || height <= 0; }
  const std::uint8_t* Pixel(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

// Writes `image` to `path` as a PNG (8-bit RGB; alpha is dropped: frames are
// opaque). False, with one error log naming the file, when the image is empty
// or malformed or the file cannot be written.
bool WritePng(const Image& image, const std::string& path);

// The PNG file's bytes for `image` (empty when the image is empty or malformed).
std::vector<std::uint8_t> EncodePng(const Image& image);

}  // namespace eng
