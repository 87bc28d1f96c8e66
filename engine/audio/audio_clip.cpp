/*
 * Turns a clip's "file" field into checked WAV bytes and a length, sample rate and channel count,
 * once per clip. Load gets the shared record from Resources and calls Prepare, which checks the
 * path, reads the file, screens its header and has SDL decode it as a trial. The decoded samples
 * are dropped: the clip keeps the WAV bytes, from which AudioSystem::Mix makes the mixer's chunk
 * at the first play. The length and format getters go through Data, which prepares a clip nobody
 * has prepared yet.
 */
#include <SDL.h>
#include <SDL_mixer.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "engine/audio/audio.h"
#include "engine/audio/internal/clip_data.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/text_file.h"

namespace eng {

namespace {

constexpr std::uintmax_t kMaxWavBytes = 32u << 20;  // far above any sound effect
// What a phone's mixer converts without trouble. SDL itself accepts rates of a
// few hertz and then sizes its conversion buffers from the ratio to the
// device's rate (negative sizes, gigabytes).
constexpr std::uint32_t kMinSampleRate_hz = 8000;
constexpr std::uint32_t kMaxSampleRate_hz = 192000;
constexpr std::uint32_t kMaxChannels = 8;
constexpr double kMaxLength_s = 60;  // a sound effect, not a soundtrack

// Folds only A to Z, so the locale plays no part: "Wood.WAV" passes. The size test keeps the
// subtraction from wrapping on shorter paths.
bool EndsWithWav(const std::string& path) {
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  for (char& c : ext) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return ext == ".wav";
}

// The whole file at `path` (FIFOs, devices and files over the cap refused); false with `error`.
bool ReadWavFile(const std::string& path, std::vector<std::uint8_t>& out, std::string& error) {
  std::string bytes;
  if (!ReadTextFile(path, bytes, error, kMaxWavBytes)) {
    error = fmt::format("{}: {}", path, error);
    return false;
  }
  out.assign(bytes.begin(), bytes.end());
  return true;
}

// Little-endian, built from the highest byte down: 44 AC gives 0xAC44, 44100. The caller makes
// sure that at + bytes stays inside b.
std::uint32_t ReadLe(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
  return v;
}

// Checks the RIFF header's format and length before SDL sees the file; false
// with `error`. Chunks SDL would reject anyway are left to it.
bool CheckWavHeader(const std::vector<std::uint8_t>& b, const std::string& file_name, std::string& error) {
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
    return true;  // not a RIFF WAVE at all: SDL says why
  }
  std::uint32_t rate_hz = 0, channels = 0, block_bytes = 0;
  bool have_format = false;
  // The first 12 bytes are "RIFF", a size and "WAVE". Each chunk then starts with a 4-byte name
  // and a 4-byte size, which the loop condition guarantees are there to read.
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const std::uint32_t size = ReadLe(b, at + 4, 4);
    const std::size_t body = at + 8;
    if (std::memcmp(b.data() + at, "fmt ", 4) == 0 && size >= 16 && body + 16 <= b.size()) {
      channels = ReadLe(b, body + 2, 2);
      rate_hz = ReadLe(b, body + 4, 4);
      block_bytes = ReadLe(b, body + 12, 2);
      have_format = true;
      if (rate_hz < kMinSampleRate_hz || rate_hz > kMaxSampleRate_hz) {
        error = fmt::format("{}: a sample rate of {} Hz (a clip needs {} to {} Hz)", file_name, rate_hz,
                            kMinSampleRate_hz, kMaxSampleRate_hz);
        return false;
      }
      if (channels == 0 || channels > kMaxChannels) {
        error = fmt::format("{}: {} channels (a clip has 1 to {})", file_name, channels, kMaxChannels);
        return false;
      }
    } else if (std::memcmp(b.data() + at, "data", 4) == 0 && have_format && block_bytes > 0) {
      // The size field may claim more than the file holds, so only bytes present count. At 44100
      // Hz with 4-byte blocks, 10584000 bytes are 2646000 blocks, exactly 60 s, which still
      // passes.
      const std::size_t present = std::min<std::size_t>(size, b.size() - body);
      const double length_s = static_cast<double>(present / block_bytes) / rate_hz;
      if (length_s > kMaxLength_s) {
        error = fmt::format("{}: {:.0f} s long (a clip may last {:.0f} s)", file_name, length_s, kMaxLength_s);
        return false;
      }
      return true;
    }
    // A chunk of 5 bytes with its body at 44 puts the next one at 50, not 49.
    at = body + size + (size & 1u);  // chunks are padded to an even size
    if (at < body) break;            // wrapped around
  }
  return true;
}

// Checks `bytes` as a WAV SDL can decode and fills in the clip's format; false with `error`.
bool DecodeWav(detail::AudioClipData& data, const std::string& file_name, std::string& error) {
  if (data.wav_bytes.empty()) {
    error = fmt::format("{}: the file is empty", file_name);
    return false;
  }
  if (!CheckWavHeader(data.wav_bytes, file_name, error)) return false;
  // SDL reads straight from wav_bytes without copying, so they must stay unchanged until rw is
  // closed. The read cap of 32 MiB keeps the size within an int.
  SDL_RWops* rw = SDL_RWFromConstMem(data.wav_bytes.data(), static_cast<int>(data.wav_bytes.size()));
  if (!rw) {
    error = fmt::format("{}: {}", file_name, SDL_GetError());
    return false;
  }
  SDL_AudioSpec spec{};
  Uint8* samples = nullptr;
  Uint32 sample_bytes = 0;
  // The 0 leaves rw open, so the close below is the only one, whether or not loading worked.
  bool ok = SDL_LoadWAV_RW(rw, 0, &spec, &samples, &sample_bytes) != nullptr;
  SDL_RWclose(rw);
  if (!ok) {
    error = fmt::format("{}: not a WAV file that can be played ({})", file_name, SDL_GetError());
    return false;
  }
  // Only the format and the byte count are needed from here on.
  SDL_FreeWAV(samples);
  // 16-bit stereo gives 16 / 8 * 2 = 4 bytes a frame.
  const std::uint32_t frame_bytes = SDL_AUDIO_BITSIZE(spec.format) / 8u * spec.channels;
  if (frame_bytes == 0 || spec.freq <= 0) {
    error = fmt::format("{}: a WAV file with no usable format", file_name);
    return false;
  }
  // Tested again on what SDL reports, since CheckWavHeader also passes files in which it found no
  // format chunk.
  if (spec.freq < static_cast<int>(kMinSampleRate_hz) || spec.freq > static_cast<int>(kMaxSampleRate_hz)) {
    error = fmt::format("{}: a sample rate of {} Hz (a clip needs {} to {} Hz)", file_name, spec.freq,
                        kMinSampleRate_hz, kMaxSampleRate_hz);
    return false;
  }
  const std::uint32_t frames = sample_bytes / frame_bytes;
  if (frames == 0) {
    error = fmt::format("{}: a WAV file with no samples", file_name);
    return false;
  }
  // Not a repeat of the header's length test: a compressed WAV packs many frames into one block,
  // so counting blocks there comes out short. These are decoded frames.
  if (static_cast<double>(frames) / spec.freq > kMaxLength_s) {
    error = fmt::format("{}: {:.0f} s long (a clip may last {:.0f} s)", file_name,
                        static_cast<double>(frames) / spec.freq, kMaxLength_s);
    return false;
  }
  data.sample_rate_hz = spec.freq;
  data.channel_count = spec.channels;
  data.length_s = static_cast<float>(static_cast<double>(frames) / spec.freq);
  return true;
}

}  // namespace

AudioClip::AudioClip() : data_(std::make_unique<detail::AudioClipData>()) {}

// Mix_FreeChunk halts channels still playing the chunk. The record of each play shares ownership
// of the clip, so the clip outlives its records in AudioSystem.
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
  // Comes first so that the registry knows the "AudioClip" type when the record is read.
  RegisterAudioTypes();
  std::shared_ptr<const AudioClip> clip = resources.Load<AudioClip>(resource_path);  // logs its own errors
  if (!clip || !clip->Prepare(resources.AssetsDir())) return nullptr;
  return clip;
}

// Can be const because it writes through data_, whose target is not const. That lets holders of a
// shared const clip prepare it late.
bool AudioClip::Prepare(const std::string& assets_dir) const {
  detail::AudioClipData& data = *data_;
  if (data.prepared) return data.playable;
  // Set before the work, so a failure is remembered too: later calls neither read the file nor log
  // again, even with another assets_dir.
  data.prepared = true;
  const std::string& name = ResourcePath().empty() ? file : ResourcePath();
  // Frees the bytes of a rejected file and returns false, so each check can end in one return.
  // playable is left alone, as it turns true only after the last check.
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
  // The order matters: DecodeWav works on the bytes ReadWavFile has just stored, and is skipped
  // when reading failed. Whichever fails leaves its reason in error.
  if (!ReadWavFile(assets_dir + "/resources/" + file, data.wav_bytes, error) ||
      !DecodeWav(data, file, error)) {
    return fail(error);
  }
  data.playable = true;
  return true;
}

bool AudioClip::IsPlayable() const { return data_->prepared && data_->playable; }

// With no engine running the clip stays unprepared and the getters give 0; a later call tries
// again.
const detail::AudioClipData& AudioClip::Data() const {
  if (!data_->prepared) {
    if (Engine* engine = Engine::CurrentOrNull()) {
      Prepare(engine->GetResources().AssetsDir());
    }
  }
  return *data_;
}

// Data() runs in the condition, so length_s is read only after any preparation is done.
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
