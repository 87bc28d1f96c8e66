#pragma once
// Which mixer channels are free, for a play to take one without asking the
// mixer about every channel: a bit a channel, kept in words of 64, so a take
// looks at one word per 64 channels. The main thread takes and adds
// channels; the mixer's thread returns a channel when its sound ends
// (Mix_ChannelFinished), so every word is atomic. Engine-internal.
#include <atomic>
#include <bit>
#include <cstdint>

#include "engine/audio/audio.h"

namespace eng::detail {

class FreeChannels {
 public:
  // No channel free (the mixer closed, or before it opens).
  void Clear() {
    for (auto& w : words_) w.store(0, std::memory_order_relaxed);
  }
  // Channels first..last_exclusive are new and free (out of range ignored).
  void AddRange(int first, int last_exclusive) {
    for (int c = first; c < last_exclusive; ++c) Return(c);
  }
  // A free channel, now marked busy; -1 when none is.
  int Take() {
    for (int i = 0; i < kWords; ++i) {
      std::uint64_t bits = words_[i].load(std::memory_order_relaxed);
      while (bits != 0) {
        const std::uint64_t bit = bits & (~bits + 1);  // the lowest free one
        bits = words_[i].fetch_and(~bit, std::memory_order_acquire);
        if (bits & bit) return i * 64 + std::countr_zero(bit);
        bits &= ~bit;  // taken meanwhile (never, with one taker); look again
      }
    }
    return -1;
  }
  // The channel's sound ended (or never started): free again. Any thread.
  void Return(int channel) {
    if (channel < 0 || channel >= kWords * 64) return;
    words_[channel / 64].fetch_or(std::uint64_t{1} << (channel % 64), std::memory_order_release);
  }

 private:
  static constexpr int kWords = (AudioSystem::kMaxChannels + 63) / 64;
  std::atomic<std::uint64_t> words_[kWords] = {};
};

}  // namespace eng::detail
