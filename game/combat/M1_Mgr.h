#pragma once
// The count of living computer opponents, 16-bit unsigned: every change wraps.
// Zeroed when a battle scene is created, raised by each opponent as it begins,
// lowered at each opponent's death (the win window opens at 0).
#include <cstdint>

class M1_Mgr {
 public:
  static std::uint16_t AiAmount() { return aiAmount; }
  static void SetAiAmount(std::uint16_t value) { aiAmount = value; }

 private:
  static inline std::uint16_t aiAmount = 0;
};
