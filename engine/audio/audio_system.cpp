#include <SDL.h>
#include <SDL_mixer.h>

#include "engine/audio/audio.h"
#include "engine/audio/internal/clip_data.h"
#include "engine/audio/internal/device.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"

namespace eng {

namespace {

const std::string& NameOf(const AudioClip& clip) { return clip.ResourcePath().empty() ? clip.file : clip.ResourcePath(); }

float ClampVolume01(float v) {
  if (!(v > 0)) return 0;  // negative or NaN
  return v > 1 ? 1 : v;
}

}  // namespace

AudioSystem& AudioSystem::Of(Engine& engine) {
  if (AudioSystem* system = engine.GetSystem<AudioSystem>()) return *system;
  return *engine.AddSystem(std::make_unique<AudioSystem>(engine));
}

void AudioSystem::UseSilentDevice(bool silent) { detail::AudioDevice::Get().SetSilentOnly(silent); }

AudioSystem::AudioSystem(Engine& engine) : engine_(engine) {
  RegisterAudioTypes();
  detail::AudioDevice::Get().Acquire();
}

AudioSystem::~AudioSystem() { detail::AudioDevice::Get().Release(); }

AudioOutput AudioSystem::Output() const { return detail::AudioDevice::Get().Output(); }
const std::string& AudioSystem::DriverName() const { return detail::AudioDevice::Get().DriverName(); }
int AudioSystem::ChannelCount() const { return detail::AudioDevice::Get().ChannelCount(); }

bool AudioSystem::Play(const std::shared_ptr<const AudioClip>& clip, float volume_01, AudioSource* source) {
  if (!clip) {
    Log::Warning("audio: nothing to play (no clip) on \"{}\"", source && source->Owner() ? source->Owner()->Path() : std::string());
    return false;
  }
  // Prepared once (and logged then if unplayable); the assets dir is only looked up that first time.
  if (!clip->IsPlayable() && !clip->Prepare(engine_.GetResources().AssetsDir())) return false;
  const float volume = ClampVolume01(volume_01);
  const bool heard = Mix(*clip, volume);

  // Recorded whether or not the mixer had a channel for it: the record is what
  // the game played, the same on every output and at any machine speed.
  if (plays_.size() >= kMaxPlayRecords) plays_.pop_front();
  plays_.push_back(PlayRecord{clip, Ref<AudioSource>(source), volume, engine_.GetClock().Time_s()});
  return heard;
}

bool AudioSystem::Mix(const AudioClip& clip, float volume_01) {
  detail::AudioDevice& device = detail::AudioDevice::Get();
  if (!device.Mixing()) return true;  // the silent output: recorded only
  // The mixer's copy of the samples, in the open device's format.
  detail::AudioClipData& data = *clip.data_;
  if (data.chunk_generation != device.Generation()) {
    if (data.chunk) Mix_FreeChunk(data.chunk);
    data.chunk = nullptr;
    data.chunk_failed = false;
    data.chunk_generation = device.Generation();
  }
  if (!data.chunk && !data.chunk_failed) {
    SDL_RWops* rw = SDL_RWFromConstMem(data.wav_bytes.data(), static_cast<int>(data.wav_bytes.size()));
    if (rw) {
      data.chunk = Mix_LoadWAV_RW(rw, 0);
      SDL_RWclose(rw);
    }
    if (!data.chunk) {
      data.chunk_failed = true;
      Log::Error("audio clip \"{}\" cannot play: the mixer cannot convert it ({})", NameOf(clip), Mix_GetError());
    }
  }
  if (!data.chunk) return false;
  std::string error;
  if (device.Play(data.chunk, volume_01, error) < 0) {
    // Once per run of refusals: a crowded moment refuses many plays in a row.
    if (refused_in_a_row_++ == 0) Log::Warning("audio: \"{}\" not played: {}", NameOf(clip), error);
    return false;
  }
  if (refused_in_a_row_ > 1) Log::Info("audio: {} more plays found no free channel", refused_in_a_row_ - 1);
  refused_in_a_row_ = 0;
  return true;
}

void AudioSystem::StopAll() { detail::AudioDevice::Get().HaltAll(); }

std::size_t AudioSystem::CountPlays(const AudioClip& clip) const {
  std::size_t n = 0;
  for (const PlayRecord& r : plays_) n += r.clip.get() == &clip;
  return n;
}

std::size_t AudioSystem::CountPlays(const AudioSource& source) const {
  std::size_t n = 0;
  for (const PlayRecord& r : plays_) n += r.source.Get() == &source;
  return n;
}

}  // namespace eng
