#pragma once
// What a prepared AudioClip holds (audio_clip.cpp), and the mixer's copy of
// it (audio_system.cpp). Engine-internal.
#include <cstdint>
#include <string>
#include <vector>

struct Mix_Chunk;

namespace eng::detail {

struct AudioClipData {
  bool prepared = false;  // Prepare ran (its answer is `playable`)
  bool playable = false;
  std::vector<std::uint8_t> wav_bytes;  // the whole file, for the mixer to convert
  float length_s = 0;
  int sample_rate_hz = 0;
  int channel_count = 0;

  // The samples converted to the open device's format; made on the first play
  // after each device open (`chunk_generation` names that open).
  Mix_Chunk* chunk = nullptr;
  std::uint64_t chunk_generation = 0;
  bool chunk_failed = false;  // for chunk_generation: logged once, not retried
};

}  // namespace eng::detail
