#pragma once
// Sound: clips, sources that play them, and the system that owns the device.
//
//   auto wood = eng::AudioClip::Load("Audio/Wood");      // nullptr (and an error) when it cannot
//   auto* src = obj->AddComponent<eng::AudioSource>();
//   src->volume = 0.8f;
//   src->PlayOneShot(wood);                                // at 0.8
//   src->PlayOneShot(wood, 0.5f);                          // at 0.4, over the first one
//   eng::AudioSystem::Of(engine).CountPlays(*wood);        // 2, with or without a sound card
//
// A clip is a data asset (resources.h): "Audio/Wood" is the record
// <assets_dir>/resources/Audio/Wood.json,
//   {"type": "AudioClip", "fields": {"file": "Audio/Wood.wav"}}
// whose "file" is a WAV under <assets_dir>/resources/. Components hold clips
// as `std::shared_ptr<const eng::AudioClip>` fields, set from files with
// {"asset": "Audio/Wood"}. A clip's WAV is read and checked once, the first
// time it is loaded with AudioClip::Load, used by a source or asked its
// length; a bad one is one error log and never plays.
//
// One-shots overlap: on a sound card each play takes a free mixer channel of
// its own (64 at first, doubled when all are busy, up to 1024), so repeats of
// a clip and sounds of other sources never cut each other off. A play runs to
// its end even when its source is destroyed.
//
// Without a sound card (CI, a server, headless runs) the output is silent: it
// opens no mixer and takes no channels. Every output records each play of a
// playable clip (clip, source, volume, game time), also one the sound card had
// no free channel for, so tests and headless runs count the same plays at any
// machine speed.
//
// Main thread only. Call RegisterAudioTypes() before loading files that name
// AudioClip or AudioSource.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/object.h"

namespace eng {

class Resources;
namespace detail {
struct AudioClipData;
}

// Registers AudioClip (asset) and AudioSource (component) with the field
// registry. Later calls do nothing.
void RegisterAudioTypes();

// A sound: a WAV file, decoded once and shared by everyone who loads its path.
class AudioClip : public Asset {
 public:
  // Field "file": the WAV, a resource path with its extension ("Audio/Wood.wav").
  std::string file;

  // The clip at `resource_path` ("Audio/Wood") through the current engine's (or
  // `resources`') cache, its WAV read and checked. nullptr with an error log
  // for a bad path, a missing record or WAV, or a file that is not a WAV (a
  // broken WAV is logged at its first load only; later loads just return nullptr).
  static std::shared_ptr<const AudioClip> Load(std::string_view resource_path);
  static std::shared_ptr<const AudioClip> Load(Resources& resources, std::string_view resource_path);

  AudioClip();
  ~AudioClip() override;
  AudioClip(const AudioClip&) = delete;
  AudioClip& operator=(const AudioClip&) = delete;

  // Reads and checks the WAV under `assets_dir`/resources now, once; later calls
  // return the first answer. False, with one error log, when it is unplayable.
  bool Prepare(const std::string& assets_dir) const;
  // True once prepared and playable.
  bool IsPlayable() const;
  // Length, sample rate and channel count of the WAV (0 when unplayable).
  // They prepare it under the current engine's assets dir if nothing did yet.
  float Length_s() const;
  int SampleRate_hz() const;
  int ChannelCount() const;

  static void DescribeFields(Fields<AudioClip>& f) { f.Add("file", &AudioClip::file); }

 private:
  friend class AudioSystem;
  const detail::AudioClipData& Data() const;  // prepared under the current engine when nothing did yet
  std::unique_ptr<detail::AudioClipData> data_;
};

// Plays clips at its own volume. Copies (eng::Copy, prefabs) carry both fields.
class AudioSource : public Component {
 public:
  float volume = 1.0f;                    // field "volume", 0..1 (clamped when played)
  std::shared_ptr<const AudioClip> clip;  // field "clip": this source's usual sound (may be empty)

  // Plays `clip` once, from its start, at volume × volume_scale (clamped to
  // 0..1), alongside whatever is already playing. False, with a warning or an
  // error, when nothing plays: no clip, an unplayable one, this source
  // disabled or inactive, not attached to a live object; also (recorded, with
  // one warning for a run of them) when every channel of a sound card is busy
  // at the maximum count.
  bool PlayOneShot(const std::shared_ptr<const AudioClip>& one_shot, float volume_scale = 1.0f);

  void OnCreate() override;  // joins the engine's AudioSystem; prepares `clip`

  static void DescribeFields(Fields<AudioSource>& f) {
    f.Add("volume", &AudioSource::volume).Add("clip", &AudioSource::clip);
  }
};

// Where the sound goes.
enum class AudioOutput {
  Device,  // a sound card, through SDL
  Silent,  // no mixer at all: plays are recorded on game time, never heard
};

// One play, as the system recorded it.
struct PlayRecord {
  std::shared_ptr<const AudioClip> clip;
  Ref<AudioSource> source;  // empty once that source is destroyed, or when played without one
  float volume_01 = 0;      // as mixed: volume × volume_scale, clamped
  double time_s = 0;        // game time (Clock::Time_s) of the frame it started in
};

// The engine's sound service. Opens the device when the first one in the
// process is made, closes it when the last one goes (with its engine).
class AudioSystem : public System {
 public:
  static constexpr int kInitialChannels = 64;
  static constexpr int kMaxChannels = 1024;
  static constexpr std::size_t kMaxPlayRecords = 16384;  // older records are dropped

  // The engine's system, added (and the device opened) on first use.
  static AudioSystem& Of(Engine& engine);

  // From the next device open on, skip sound cards and use the silent output
  // (tests, headless runs). Process-wide. SDL_AUDIODRIVER=dummy does the same
  // (SDL's own silent driver is never mixed into).
  static void UseSilentDevice(bool silent);

  explicit AudioSystem(Engine& engine);
  ~AudioSystem() override;  // the process's last one closes the device, cutting its sounds off
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  AudioOutput Output() const;
  // SDL's driver ("pulseaudio", "alsa"), or "none" on the silent output.
  const std::string& DriverName() const;
  // Mixer channels allocated now; 0 on the silent output.
  int ChannelCount() const;

  // Plays `clip` once at volume_01 (clamped to 0..1). AudioSource::PlayOneShot
  // calls it; `source` may be null (sounds that belong to no object).
  bool Play(const std::shared_ptr<const AudioClip>& clip, float volume_01, AudioSource* source = nullptr);
  // Cuts every sound off (not recorded).
  void StopAll();

  // --- what was played, oldest first (every output) --------------------------
  const std::deque<PlayRecord>& Plays() const { return plays_; }
  std::size_t CountPlays(const AudioClip& clip) const;
  std::size_t CountPlays(const AudioSource& source) const;
  void ClearPlays() { plays_.clear(); }

 private:
  // Starts `clip` on the mixer when one is open; false when it cannot be heard.
  bool Mix(const AudioClip& clip, float volume_01);

  Engine& engine_;
  std::deque<PlayRecord> plays_;
  std::size_t refused_in_a_row_ = 0;  // plays the mixer had no channel for, since the last it had
};

}  // namespace eng
