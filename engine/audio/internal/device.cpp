#include "engine/audio/internal/device.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <fmt/format.h>

#include <cmath>

#include "engine/core/log.h"

#ifdef ENG_AUDIO_ALSA
#include <alsa/asoundlib.h>
#endif

namespace eng::detail {

namespace {

#ifdef ENG_AUDIO_ALSA
// ALSA's library prints its own errors on stderr (nine lines on a machine
// without a sound card) while SDL probes it; what went wrong reaches us
// through SDL's error instead, and the log says it in one line.
void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}
#endif

// Keeps the sound libraries SDL may load from printing on the terminal.
void SilenceSoundLibraries() {
#ifdef ENG_AUDIO_ALSA
  // SDL loads the same libasound.so.2 as we link, so the handler is shared.
  snd_lib_error_set_handler(&QuietAlsaError);
#endif
}

constexpr int kOutputRate_hz = 44100;
constexpr int kOutputChannels = 2;
constexpr int kMixBufferFrames = 1024;  // about 23 ms at 44.1 kHz

}  // namespace

AudioDevice& AudioDevice::Get() {
  static AudioDevice device;
  return device;
}

void AudioDevice::Acquire() {
  if (users_++ == 0) Open();
}

void AudioDevice::Release() {
  if (users_ == 0) return;
  if (--users_ == 0) Close();
}

bool AudioDevice::OpenMixer(std::string& error) {
  SDL_ResetHint(SDL_HINT_AUDIODRIVER);  // SDL's own choice (SDL_AUDIODRIVER included)
  SilenceSoundLibraries();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return false;
  }
  if (Mix_OpenAudio(kOutputRate_hz, MIX_DEFAULT_FORMAT, kOutputChannels, kMixBufferFrames) != 0) {
    error = Mix_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  const char* name = SDL_GetCurrentAudioDriver();
  driver_ = name ? name : "unknown";
  free_channels_.Clear();
  Mix_ChannelFinished(&AudioDevice::OnChannelFinished);
  channels_ = Mix_AllocateChannels(AudioSystem::kInitialChannels);
  free_channels_.AddRange(0, channels_);
  mixing_ = true;
  ++generation_;
  return true;
}

void AudioDevice::Open() {
  output_ = AudioOutput::Silent;
  driver_ = "none";
  channels_ = 0;
  mixing_ = false;
  if (silent_only_) return;
  std::string error;
  if (!OpenMixer(error)) {
    Log::Warning("audio: no sound device ({}); sounds are recorded, not heard", error);
    return;
  }
  if (driver_ == "dummy") {
    // SDL's silent driver drains on wall-clock time while headless frames run
    // as fast as they can: its channels would fill up. Record plays instead.
    Close();
    Log::Info("audio: SDL chose its silent driver; sounds are recorded, not heard");
    return;
  }
  output_ = AudioOutput::Device;
  Log::Info("audio: sound card output through \"{}\"", driver_);
}

void AudioDevice::Close() {
  if (mixing_) {
    Mix_HaltChannel(-1);
    Mix_ChannelFinished(nullptr);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  mixing_ = false;
  channels_ = 0;
  free_channels_.Clear();
  driver_ = "none";
  output_ = AudioOutput::Silent;
}

void AudioDevice::OnChannelFinished(int channel) { Get().free_channels_.Return(channel); }

int AudioDevice::Play(Mix_Chunk* chunk, float volume_01, std::string& error) {
  if (!mixing_) {
    error = "the mixer is not open";
    return -1;
  }
  // Pick the channel first and set its volume before it starts, so no
  // samples mix at the volume of the channel's previous sound. Only this
  // thread starts sounds, so a free channel stays free until we play on it.
  int channel = free_channels_.Take();
  while (channel < 0 && channels_ < AudioSystem::kMaxChannels) {
    int first_new = channels_;
    int want = channels_ * 2 > AudioSystem::kMaxChannels ? AudioSystem::kMaxChannels : channels_ * 2;
    if (want <= channels_) want = channels_ + 1;
    channels_ = Mix_AllocateChannels(want);
    if (channels_ <= first_new) break;
    Log::Info("audio: all {} mixer channels busy; now {}", first_new, channels_);
    free_channels_.AddRange(first_new + 1, channels_);
    channel = first_new;
  }
  if (channel < 0) {
    error = fmt::format("all {} mixer channels are busy", channels_);
    return -1;
  }
  Mix_Volume(channel, static_cast<int>(std::lround(volume_01 * MIX_MAX_VOLUME)));
  if (Mix_PlayChannel(channel, chunk, 0) < 0) {
    error = Mix_GetError();
    free_channels_.Return(channel);
    return -1;
  }
  return channel;
}

void AudioDevice::HaltAll() {
  if (mixing_) Mix_HaltChannel(-1);
}

}  // namespace eng::detail
