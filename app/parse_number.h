#pragma once
// Reads a number that is the whole of `text` (no spaces, nothing after it);
// a floating-point one must also be finite ("inf" and "nan" are refused).
// For command-line values and script words alike.
//
//   double s = 0;
//   if (!ParseNumber("0.5", s)) ...   // s == 0.5
#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>
#include <type_traits>

template <class T>
bool ParseNumber(std::string_view text, T& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  if constexpr (std::is_floating_point_v<T>) return std::isfinite(out);
  return true;
}
