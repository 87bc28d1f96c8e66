#pragma once
// The process's one audio device (SDL audio and SDL_mixer), shared by every
// AudioSystem: opened by the first Acquire, closed by the last Release.
// Engine-internal; main thread only.
#include <cstdint>
#include <string>

#include "engine/audio/audio.h"
#include "engine/audio/internal/free_channels.h"

struct Mix_Chunk;

namespace eng::detail {

class AudioDevice {
 public:
  static AudioDevice& Get();

  void Acquire();
  void Release();
  // Skip sound cards at the next open (AudioSystem::UseSilentDevice).
  void SetSilentOnly(bool silent) { silent_only_ = silent; }

  bool IsOpen() const { return users_ > 0; }
  AudioOutput Output() const { return output_; }
  const std::string& DriverName() const { return driver_; }
  // True while SDL_mixer is open on a sound card. The silent output opens
  // nothing: plays are only recorded.
  bool Mixing() const { return mixing_; }
  int ChannelCount() const { return channels_; }
  // Counts the opens of SDL_mixer; chunks made for another one are stale.
  std::uint64_t Generation() const { return generation_; }

  // Starts `chunk` on a free channel (growing the channels when all are busy)
  // at volume_01. The channel, or -1 with `error` when none could be had.
  int Play(Mix_Chunk* chunk, float volume_01, std::string& error);
  void HaltAll();

 private:
  AudioDevice() = default;
  void Open();
  void Close();
  // Opens SDL audio and the mixer with SDL's own driver choice; false with
  // `error`, everything closed again.
  bool OpenMixer(std::string& error);
  // The mixer's thread (or a halt on this one): a channel's sound ended.
  static void OnChannelFinished(int channel);

  int users_ = 0;
  bool silent_only_ = false;
  bool mixing_ = false;
  AudioOutput output_ = AudioOutput::Silent;
  std::string driver_ = "none";
  int channels_ = 0;
  FreeChannels free_channels_;  // of the channels_ the mixer has
  std::uint64_t generation_ = 0;
};

}  // namespace eng::detail
