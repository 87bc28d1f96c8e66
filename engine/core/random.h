#pragma once
// Seedable random integers for game code (one generator per engine).
#include <cstdint>
#include <random>

namespace eng {

class Random {
 public:
  explicit Random(std::uint32_t seed = 5489u) : gen_(seed) {}
  void Seed(std::uint32_t seed) { gen_.seed(seed); }
  // Uniform integer in [min, max_exclusive); min when the range is empty.
  int Range(int min, int max_exclusive) {
    if (max_exclusive <= min) return min;
    return std::uniform_int_distribution<int>(min, max_exclusive - 1)(gen_);
  }
  // Uniform float in [min, max].
  float RangeF(float min, float max) { return std::uniform_real_distribution<float>(min, max)(gen_); }

 private:
  std::mt19937 gen_;
};

}  // namespace eng
