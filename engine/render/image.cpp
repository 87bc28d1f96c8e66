/*
 * Turns an RGBA image into the bytes of an RGB PNG and writes them to disk. EncodePng filters the
 * rows, compresses them with zlib and wraps the result in chunks; WritePng takes an empty result
 * as failure and opens no file for it.
 */
#include "engine/render/image.h"

#include <zlib.h>

#include <cstdio>

#include "engine/core/log.h"

namespace eng {
namespace {

// PNG integers are big-endian: 258 is written as 0, 0, 1, 2.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// The checksum covers the type and data but not the length, so `type_at` is taken after the length
// is written. `data` may be null when `size` is 0.
void Chunk(std::vector<std::uint8_t>& out, const char type[4], const std::uint8_t* data, std::size_t size) {
  Put32(out, static_cast<std::uint32_t>(size));
  std::size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  if (size) out.insert(out.end(), data, data + size);
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, &out[type_at], static_cast<uInt>(4 + size));
  Put32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const Image& image) {
  // The cast widens the product before it can overflow int. A 2x2 image must hold exactly 16
  // bytes.
  if (image.Empty() || image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) return {};
  // Scanlines: filter byte "Sub" (each byte minus the one a pixel to its left), then RGB.
  const std::size_t row_bytes = static_cast<std::size_t>(image.width) * 3 + 1;
  std::vector<std::uint8_t> raw(row_bytes * image.height);
  for (int y = 0; y < image.height; ++y) {
    std::uint8_t* row = &raw[row_bytes * y];
    row[0] = 1;
    const std::uint8_t* src = image.Pixel(0, y);
    for (int x = 0; x < image.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        // The difference wraps modulo 256: 10 after 250 is stored as 16, and the decoder's 250 +
        // 16 wraps back to 10.
        std::uint8_t left = x > 0 ? src[(x - 1) * 4 + c] : 0;
        row[1 + x * 3 + c] = static_cast<std::uint8_t>(src[x * 4 + c] - left);
      }
    }
  }
  // Starts as the worst-case size; compress2 then sets it to the real one, which is why IDAT takes
  // `packed_size` and not the vector's size.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packed_size);
  if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) return {};

  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<std::uint8_t> header;
  Put32(header, static_cast<std::uint32_t>(image.width));
  Put32(header, static_cast<std::uint32_t>(image.height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filters, no interlace
  Chunk(out, "IHDR", header.data(), header.size());
  Chunk(out, "IDAT", packed.data(), packed_size);
  Chunk(out, "IEND", nullptr, 0);
  return out;
}

bool WritePng(const Image& image, const std::string& path) {
  std::vector<std::uint8_t> bytes = EncodePng(image);
  if (bytes.empty()) {
    Log::Error("render: cannot write \"{}\": the image is empty or malformed ({}x{}, {} bytes)", path, image.width,
               image.height, image.rgba.size());
    return false;
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    Log::Error("render: cannot open \"{}\" for writing", path);
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing comes first in the expression so it happens even after a short write; it can also fail
  // itself when flushing buffered bytes.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) Log::Error("render: cannot write \"{}\" (disk full?)", path);
  return ok;
}

}  // namespace eng
