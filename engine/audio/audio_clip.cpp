#include <SDL.h>
#include <SDL_mixer.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/audio/audio.h"
#include "engine/audio/internal/clip_data.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"

namespace eng {

namespace {

constexpr std::uintmax_t kMaxWavBytes = 32u << 20;  // far above any sound effect

bool EndsWithWav(const std::string& path) {
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  for (char& c : ext) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return ext == ".wav";
}

// The whole file at `path`; false with `error`.
bool ReadWavFile(const std::filesystem::path& path, std::vector<std::uint8_t>& out, std::string& error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    error = fmt::format("{}: no such file", path.string());
    return false;
  }
  std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) {
    error = fmt::format("{}: {}", path.string(), ec.message());
    return false;
  }
  if (size > kMaxWavBytes) {
    error = fmt::format("{}: {} bytes, more than the {} a clip may have", path.string(), size, kMaxWavBytes);
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  out.resize(static_cast<std::size_t>(size));
  if (!in || !in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()))) {
    error = fmt::format("{}: cannot be read", path.string());
    return false;
  }
  return true;
}

// Checks `bytes` as a WAV SDL can decode and fills in the clip's format; false with `error`.
bool DecodeWav(detail::AudioClipData& data, const std::string& file_name, std::string& error) {
  if (data.wav_bytes.empty()) {
    error = fmt::format("{}: the file is empty", file_name);
    return false;
  }
  SDL_RWops* rw = SDL_RWFromConstMem(data.wav_bytes.data(), static_cast<int>(data.wav_bytes.size()));
  if (!rw) {
    error = fmt::format("{}: {}", file_name, SDL_GetError());
    return false;
  }
  SDL_AudioSpec spec{};
  Uint8* samples = nullptr;
  Uint32 sample_bytes = 0;
  bool ok = SDL_LoadWAV_RW(rw, 0, &spec, &samples, &sample_bytes) != nullptr;
  SDL_RWclose(rw);
  if (!ok) {
    error = fmt::format("{}: not a WAV file that can be played ({})", file_name, SDL_GetError());
    return false;
  }
  SDL_FreeWAV(samples);
  const std::uint32_t frame_bytes = SDL_AUDIO_BITSIZE(spec.format) / 8u * spec.channels;
  if (frame_bytes == 0 || spec.freq <= 0) {
    error = fmt::format("{}: a WAV file with no usable format", file_name);
    return false;
  }
  const std::uint32_t frames = sample_bytes / frame_bytes;
  if (frames == 0) {
    error = fmt::format("{}: a WAV file with no samples", file_name);
    return false;
  }
  data.sample_rate_hz = spec.freq;
  data.channel_count = spec.channels;
  data.length_s = static_cast<float>(static_cast<double>(frames) / spec.freq);
  return true;
}

}  // namespace

AudioClip::AudioClip() : data_(std::make_unique<detail::AudioClipData>()) {}

AudioClip::~AudioClip() {
  // Safe after the device closed: the mixer then only frees the memory.
  if (data_->chunk) Mix_FreeChunk(data_->chunk);
}

std::shared_ptr<const AudioClip> AudioClip::Load(std::string_view resource_path) {
  Engine* engine = Engine::CurrentOrNull();
  if (!engine) {
    Log::Error("cannot load audio clip \"{}\": no engine is running", resource_path);
    return nullptr;
  }
  return Load(engine->GetResources(), resource_path);
}

std::shared_ptr<const AudioClip> AudioClip::Load(Resources& resources, std::string_view resource_path) {
  RegisterAudioTypes();
  std::shared_ptr<const AudioClip> clip = resources.Load<AudioClip>(resource_path);  // logs its own errors
  if (!clip || !clip->Prepare(resources.AssetsDir())) return nullptr;
  return clip;
}

bool AudioClip::Prepare(const std::string& assets_dir) const {
  detail::AudioClipData& data = *data_;
  if (data.prepared) return data.playable;
  data.prepared = true;
  const std::string& name = ResourcePath().empty() ? file : ResourcePath();
  auto fail = [&](const std::string& why) {
    Log::Error("audio clip \"{}\" cannot play: {}", name, why);
    data.wav_bytes.clear();
    return false;
  };
  if (std::string why = Resources::CheckPath(file); !why.empty()) {
    return fail(fmt::format("bad \"file\" \"{}\" ({})", file, why));
  }
  if (!EndsWithWav(file)) return fail(fmt::format("\"file\" \"{}\" is not a .wav file", file));
  std::string error;
  if (!ReadWavFile(std::filesystem::path(assets_dir) / "resources" / file, data.wav_bytes, error) ||
      !DecodeWav(data, file, error)) {
    return fail(error);
  }
  data.playable = true;
  return true;
}

bool AudioClip::IsPlayable() const { return data_->prepared && data_->playable; }

const detail::AudioClipData& AudioClip::Data() const {
  if (!data_->prepared) {
    if (Engine* engine = Engine::CurrentOrNull()) {
      Prepare(engine->GetResources().AssetsDir());
    }
  }
  return *data_;
}

float AudioClip::Length_s() const { return Data().playable ? data_->length_s : 0.0f; }
int AudioClip::SampleRate_hz() const { return Data().playable ? data_->sample_rate_hz : 0; }
int AudioClip::ChannelCount() const { return Data().playable ? data_->channel_count : 0; }

void RegisterAudioTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterAsset<AudioClip>("AudioClip");
  RegisterComponent<AudioSource>("AudioSource");
}

}  // namespace eng
