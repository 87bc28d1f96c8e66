// Audio: clip loading and its errors, one-shot playback on the silent device,
// what the system records, and sources carried by copies and files.
#include "engine/audio/audio.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "engine/core/data_file.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"

namespace {

namespace fs = std::filesystem;

// The macro has to expand to a string literal, because it is joined to "/assets" while compiling.
eng::EngineConfig ProjectAssets() {
  eng::EngineConfig c;
  c.assets_dir = BRAWLER_SOURCE_DIR "/assets";
  return c;
}

// An engine on the project's assets, its audio forced onto the silent device.
class Audio : public ::testing::Test {
 protected:
  // The engine member is built before this body runs, so the silent device is chosen after the
  // engine exists. That is early enough, because the output is settled only when the audio system
  // is first used.
  Audio() {
    eng::AudioSystem::UseSilentDevice(true);
    eng::RegisterAudioTypes();
  }
  // The setting is static and outlives the engine, so it is put back here; otherwise later tests
  // in the same process would inherit it.
  ~Audio() override { eng::AudioSystem::UseSilentDevice(false); }

  // Uses EXPECT, not ASSERT, because gtest's ASSERT cannot be used in a function that returns a
  // value. A failed load therefore reaches the caller as null.
  std::shared_ptr<const eng::AudioClip> Clip(std::string_view path) {
    auto clip = eng::AudioClip::Load(path);
    EXPECT_TRUE(clip) << path;
    return clip;
  }
  // Every call makes a new object, so one test may reuse a name. The volume is stored as given,
  // even outside 0 to 1, which the clamping test depends on.
  eng::AudioSource* Source(const std::string& name, float volume = 1.0f) {
    auto* source = engine.CreateObject(name)->AddComponent<eng::AudioSource>();
    source->volume = volume;
    return source;
  }
  // Looked up on each call rather than kept in a member, so a test can still change the device
  // settings or start a log capture before its first call.
  eng::AudioSystem& System() { return eng::AudioSystem::Of(engine); }

  eng::Engine engine{ProjectAssets()};
};

// --- clips -----------------------------------------------------------------------

TEST_F(Audio, ShippedClipsLoadShortMono16BitAndCached) {
  for (const char* path : {"Audio/Wood", "Audio/Wall", "Audio/Puppet", "Audio/Weapon", "Audio/Death"}) {
    SCOPED_TRACE(path);
    auto clip = Clip(path);
    ASSERT_TRUE(clip);
    EXPECT_TRUE(clip->IsPlayable());
    EXPECT_EQ(clip->SampleRate_hz(), 22050);
    EXPECT_EQ(clip->ChannelCount(), 1);
    // Broad bounds for the shipped sounds: long enough to be heard, short enough for one-shot
    // effects.
    EXPECT_GE(clip->Length_s(), 0.15f);
    EXPECT_LE(clip->Length_s(), 0.8f);
    // Compares the pointers, not the contents: the second load must hand back the very clip that
    // is still held here.
    EXPECT_EQ(Clip(path), clip);  // one shared clip per path
  }
  // Loaded as a plain asset, a clip still reports its length (prepared on demand).
  engine.GetResources().ClearCache();
  // Goes through the resource cache instead of AudioClip::Load, and asks for the length first,
  // with no earlier IsPlayable call. At 22050 Hz, 0.28 s is about 6174 samples and the tolerance
  // about 22.
  auto record = engine.GetResources().Load<eng::AudioClip>("Audio/Wood");
  ASSERT_TRUE(record);
  EXPECT_NEAR(record->Length_s(), 0.28f, 0.001f);
}

// A resources folder of broken clips.
class BadClips : public Audio {
 protected:
  // The process id keeps test processes that run side by side out of each other's folder. Within
  // one process the folder name repeats, so the destructor has to remove it after each test.
  BadClips() : dir_(fs::temp_directory_path() / ("audio_test_" + std::to_string(::getpid()))) {
    fs::create_directories(dir_ / "resources" / "Bad");
    Write("Bad/NoWav.json", R"({"type": "AudioClip", "fields": {"file": "Bad/Missing.wav"}})");
    Write("Bad/NotWav.json", R"({"type": "AudioClip", "fields": {"file": "Bad/Text.wav"}})");
    Write("Bad/Text.wav", "this is not a sound\n");
    Write("Bad/Cut.json", R"({"type": "AudioClip", "fields": {"file": "Bad/Cut.wav"}})");
    // The length 16 is passed explicitly because the text holds zero bytes, at which a plain C
    // string would end. The header announces 0x1024, or 4132, further bytes, but the file stops
    // right after the "fmt " tag.
    Write("Bad/Cut.wav", std::string("RIFF\x24\x10\x00\x00WAVEfmt ", 16));
    Write("Bad/Empty.json", R"({"type": "AudioClip", "fields": {"file": "Bad/Empty.wav"}})");
    Write("Bad/Empty.wav", "");
    // No such WAV is written: the path itself climbs out of the resources folder and is refused as
    // a bad "file" value.
    Write("Bad/Escapes.json", R"({"type": "AudioClip", "fields": {"file": "../../outside.wav"}})");
    Write("Bad/NotJson.json", "RIFF....WAVE");
    // From here on the engine reads this folder instead of the project's assets, so even
    // "Audio/Wood" is no longer found.
    engine.GetResources().SetAssetsDir(dir_.string());
  }
  // The overload taking an error code reports a failed removal instead of throwing, and an
  // exception leaving a destructor would end the whole test run.
  ~BadClips() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Names are relative to the resources folder, and their subfolder must already exist, since a
  // stream creates none. Binary mode keeps WAV bytes from being altered by newline translation.
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / "resources" / name, std::ios::binary) << text;
  }

 private:
  fs::path dir_;
};

// A PCM WAV of `seconds` of silence at `rate_hz`, 16-bit.
std::string Wav(std::uint32_t rate_hz, std::uint16_t channels, double seconds) {
  // Bytes per frame, one 16-bit sample for each channel: 2 for mono, 4 for stereo, and 0 for no
  // channels, which leaves the data chunk empty.
  const std::uint16_t block = static_cast<std::uint16_t>(2 * channels);
  // The cast drops the fraction of a frame before multiplying by the block, so the data holds
  // whole frames only. For 7999 Hz and 0.1 s, 799.9 becomes 799 frames, or 1598 bytes in mono.
  const auto data_bytes = static_cast<std::uint32_t>(static_cast<double>(rate_hz) * seconds) * block;
  std::string w;
  // WAV numbers are little-endian. Shifting the bytes out one at a time, lowest first, gives the
  // same file on any host.
  auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) w.push_back(static_cast<char>(v >> (8 * i))); };
  auto u16 = [&](std::uint16_t v) { for (int i = 0; i < 2; ++i) w.push_back(static_cast<char>(v >> (8 * i))); };
  w += "RIFF";
  // The RIFF size leaves out its own first 8 bytes: the 44-byte header counts as 36, plus the
  // data.
  u32(36 + data_bytes);
  w += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(channels);
  u32(rate_hz);
  // Bytes per second, for example 192000 * 4 = 768000 for the stereo case.
  u32(rate_hz * block);
  u16(block);
  u16(16);
  w += "data";
  u32(data_bytes);
  w.append(data_bytes, '\0');
  return w;
}

TEST_F(BadClips, SampleRatesChannelsAndLengthsAMixerCanUse) {
  struct Case {
    const char* name;
    std::uint32_t rate_hz;
    std::uint16_t channels;
    double seconds;
    const char* why;  // part of the one error; null: playable
  };
  // The rate cases sit on both sides of the accepted limits, 8000 and 192000 Hz. Rate2 lasts 200 s
  // and so is also longer than the refused 61 s clip, yet its single error must name the rate.
  const Case cases[] = {
      {"Rate2", 2, 1, 200, "a sample rate of 2 Hz"},
      {"Rate7999", 7999, 1, 0.1, "a sample rate of 7999 Hz"},
      {"Rate8000", 8000, 1, 0.1, nullptr},
      {"Rate192000", 192000, 2, 0.1, nullptr},
      {"Rate192001", 192001, 1, 0.1, "a sample rate of 192001 Hz"},
      {"NoChannels", 22050, 0, 0.1, "0 channels"},
      {"Long", 8000, 1, 61, "61 s long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(std::string("Bad/") + c.name + ".json",
          std::string(R"({"type": "AudioClip", "fields": {"file": "Bad/)") + c.name + R"(.wav"}})");
    Write(std::string("Bad/") + c.name + ".wav", Wav(c.rate_hz, c.channels, c.seconds));
    // A new capture for each case, so the count of one error is not mixed with the errors of
    // earlier cases.
    eng::LogCapture log;
    auto clip = eng::AudioClip::Load(std::string("Bad/") + c.name);
    if (!c.why) {
      ASSERT_TRUE(clip);
      EXPECT_EQ(clip->SampleRate_hz(), static_cast<int>(c.rate_hz));
      // Loading is not enough: an accepted clip must also be playable through a source.
      EXPECT_TRUE(Source("S")->PlayOneShot(clip));
      continue;
    }
    EXPECT_EQ(clip, nullptr);
    EXPECT_EQ(log.Count(eng::LogLevel::Error), 1u);
    EXPECT_TRUE(log.Contains(eng::LogLevel::Error, c.why));
  }
}

TEST_F(BadClips, LoadIsOneErrorAndNull) {
  struct Case {
    const char* path;
    const char* why;  // part of the error
  };
  // The first three fail before any clip record is read, on the path or on the missing record
  // file. Most of the others have a record that loads and fail on the WAV it names.
  const Case cases[] = {
      {"../Audio/Wood", "\"..\" is not allowed"},
      {"/tmp/Audio/Wood", "absolute paths are not allowed"},
      {"Audio/Wood", "Wood.json"},  // no record in this folder
      {"Bad/NoWav", "Missing.wav: no such file"},
      {"Bad/NotWav", "Text.wav: not a WAV file"},
      {"Bad/Cut", "Cut.wav: not a WAV file"},
      {"Bad/Empty", "Empty.wav: the file is empty"},
      {"Bad/Escapes", "bad \"file\""},
      {"Bad/NotJson", "NotJson.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    eng::LogCapture log;
    EXPECT_EQ(eng::AudioClip::Load(c.path), nullptr);
    EXPECT_EQ(log.Count(eng::LogLevel::Error), 1u);
    // Only part of the message is compared, because the folder name changes with the process id.
    EXPECT_TRUE(log.Contains(eng::LogLevel::Error, c.why));
  }
}

// --- playing ---------------------------------------------------------------------

TEST_F(Audio, OneShotsOverlapOnOneSourceAndAcrossSources) {
  auto wood = Clip("Audio/Wood");
  auto clash = Clip("Audio/Weapon");
  eng::AudioSource* a = Source("A");
  eng::AudioSource* b = Source("B");
  // No frame runs between these calls, so the plays all start at the same game time. The eleventh
  // play of this source follows one from the other source, which must not cut it off or take its
  // place.
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(a->PlayOneShot(wood));
  EXPECT_TRUE(b->PlayOneShot(clash));
  EXPECT_TRUE(a->PlayOneShot(wood));

  EXPECT_EQ(System().Plays().size(), 12u);
  // Plays can be counted by clip or by source. Here both give 11 and 1, because each source plays
  // one clip.
  EXPECT_EQ(System().CountPlays(*wood), 11u);
  EXPECT_EQ(System().CountPlays(*clash), 1u);
  EXPECT_EQ(System().CountPlays(*a), 11u);
  EXPECT_EQ(System().CountPlays(*b), 1u);
}

TEST_F(Audio, MorePlaysAtOnceThanTheFirstChannelsAllPlay) {
  auto death = Clip("Audio/Death");
  eng::AudioSource* source = Source("Crowd");
  // Derived from the constant, so the test still goes past the first set of channels if that
  // number changes.
  const int plays = eng::AudioSystem::kInitialChannels + 36;
  int played = 0;
  // PlayOneShot's result adds 1 for each accepted play, so the total shows whether any was
  // refused.
  for (int i = 0; i < plays; ++i) played += source->PlayOneShot(death);
  EXPECT_EQ(played, plays);
  EXPECT_EQ(System().CountPlays(*death), static_cast<std::size_t>(plays));
}

// Headless frames run far faster than real time: every play of a long battle
// must be recorded, on game time, without mixer channels or warnings.
TEST_F(Audio, SilentOutputRecordsEveryPlayWithoutChannels) {
  struct Case {
    const char* name;
    const char* sdl_driver;  // SDL_AUDIODRIVER, or null with UseSilentDevice(true)
  };
  const Case cases[] = {{"UseSilentDevice", nullptr}, {"SDL_AUDIODRIVER=dummy", "dummy"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* old = std::getenv("SDL_AUDIODRIVER");
    // Copied at once, because the setenv call below may invalidate the pointer that getenv
    // returned. An empty optional remembers that the variable was not set at all.
    std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    // The first case relies on the fixture's silent setting. The second switches it off, so that
    // the environment variable alone must lead to silent output.
    if (c.sdl_driver) {
      eng::AudioSystem::UseSilentDevice(false);
      ::setenv("SDL_AUDIODRIVER", c.sdl_driver, 1);
    }
    {
      // Each case needs an engine of its own, because the output is settled once per audio system.
      // The inner scope destroys it before the environment is restored.
      eng::Engine e{ProjectAssets()};
      // Two engines are alive here, so the resources to load from are named explicitly.
      auto death = eng::AudioClip::Load(e.GetResources(), "Audio/Death");
      ASSERT_TRUE(death);
      auto* source = e.CreateObject("Crowd")->AddComponent<eng::AudioSource>();
      eng::AudioSystem& system = eng::AudioSystem::Of(e);
      eng::LogCapture log;
      // Three times the channel limit could not sound together on a mixer, so accepting them all
      // shows that silent plays take no channel.
      const int plays = 3 * eng::AudioSystem::kMaxChannels;  // all at once, in one frame
      int played = 0;
      for (int i = 0; i < plays; ++i) played += source->PlayOneShot(death);
      // Moves game time to 0.5 s, which is the time the last of the next ten plays must carry.
      e.RunFrame(0.5f);
      for (int i = 0; i < 10; ++i) played += source->PlayOneShot(death);
      EXPECT_EQ(played, plays + 10);
      EXPECT_EQ(system.CountPlays(*death), static_cast<std::size_t>(plays + 10));
      EXPECT_DOUBLE_EQ(system.Plays().back().time_s, 0.5);
      EXPECT_EQ(system.Output(), eng::AudioOutput::Silent);
      EXPECT_EQ(system.ChannelCount(), 0);
      EXPECT_EQ(log.Count(eng::LogLevel::Warning), 0u);
    }
    // A variable that was unset is removed again rather than set to an empty string, which is a
    // different state for whoever reads it.
    if (saved) {
      ::setenv("SDL_AUDIODRIVER", saved->c_str(), 1);
    } else {
      ::unsetenv("SDL_AUDIODRIVER");
    }
    // Returns to what the fixture set up, since the next case and the rest of the test expect the
    // forced silent device.
    eng::AudioSystem::UseSilentDevice(true);
  }
}

TEST_F(Audio, SourceWithoutALiveObjectIsAnErrorNotACrash) {
  auto wood = Clip("Audio/Wood");
  eng::AudioSource loose;  // never attached
  eng::AudioSource* gone = Source("Gone");
  engine.DestroyNow(gone->Owner());  // destroyed; its memory goes at the end of the next frame
  // The destroyed source may still be called here because no frame runs before or inside the loop,
  // so its memory has not been released.
  for (eng::AudioSource* source : {&loose, gone}) {
    eng::LogCapture log;
    EXPECT_FALSE(source->PlayOneShot(wood));
    EXPECT_EQ(log.Count(eng::LogLevel::Error), 1u);
    EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "not attached to a live object"));
  }
  EXPECT_TRUE(System().Plays().empty());
}

TEST_F(Audio, VolumeIsSourceVolumeTimesScaleClamped) {
  struct Case {
    float volume, scale, recorded;
  };
  // The product is clamped, not the scale beforehand: 0.8 * 2 is 1.6 and records 1, while a scale
  // cut to 1 first would record 0.8. Likewise 0.8 * -1 is -0.8 and records 0.
  const Case cases[] = {{0.5f, 1.0f, 0.5f}, {0.5f, 0.5f, 0.25f}, {1.5f, 1.0f, 1.0f},
                        {0.8f, -1.0f, 0.0f}, {0.8f, 2.0f, 1.0f}, {-0.2f, 1.0f, 0.0f}};
  auto wall = Clip("Audio/Wall");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.volume << " x " << c.scale);
    // A play whose volume comes out as 0 is still accepted and recorded.
    EXPECT_TRUE(Source("S", c.volume)->PlayOneShot(wall, c.scale));
    EXPECT_FLOAT_EQ(System().Plays().back().volume_01, c.recorded);
  }
}

TEST_F(Audio, SilentDeviceRecordsClipSourceAndGameTime) {
  auto punch = Clip("Audio/Puppet");
  auto cry = Clip("Audio/Death");
  eng::AudioSource* puppet = Source("Puppet", 0.7f);
  EXPECT_EQ(System().Output(), eng::AudioOutput::Silent);
  EXPECT_EQ(System().DriverName(), "none");
  EXPECT_EQ(System().ChannelCount(), 0);  // no mixer: nothing drains on the wall clock

  engine.RunFrame(0.5f);
  engine.RunFrame(0.25f);
  puppet->PlayOneShot(punch);
  // Affects only later frames: the clock stands at 0.5 + 0.25 = 0.75 s, and the next 0.25 s frame
  // adds 0.5 s to reach 1.25.
  engine.GetClock().SetTimeScale(2.0f);
  engine.RunFrame(0.25f);
  // Recorded as 0.7 * 0.5 = 0.35.
  puppet->PlayOneShot(cry, 0.5f);

  const auto& plays = System().Plays();
  ASSERT_EQ(plays.size(), 2u);
  EXPECT_EQ(plays[0].clip, punch);
  EXPECT_EQ(plays[0].source, puppet);
  EXPECT_DOUBLE_EQ(plays[0].time_s, 0.75);
  EXPECT_FLOAT_EQ(plays[0].volume_01, 0.7f);
  EXPECT_EQ(plays[1].clip, cry);
  EXPECT_DOUBLE_EQ(plays[1].time_s, 1.25);  // scaled game time
  EXPECT_FLOAT_EQ(plays[1].volume_01, 0.35f);

  engine.DestroyNow(puppet->Owner());
  EXPECT_FALSE(System().Plays()[0].source);  // the record outlives its source
  EXPECT_EQ(System().CountPlays(*punch), 1u);
}

TEST_F(Audio, WithoutASoundCardFallsBackToSilentAndStillRecords) {
  // Undoes the fixture's forced silence before the first System() call; with it still on, SDL's
  // driver choice would not be put to the test.
  eng::AudioSystem::UseSilentDevice(false);
  const char* old = std::getenv("SDL_AUDIODRIVER");
  std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);  // what SDL sees on a machine with no card
  {
    // Must exist before System() is first called, because that call looks for a device and logs
    // the warning.
    eng::LogCapture log;
    EXPECT_EQ(System().Output(), eng::AudioOutput::Silent);
    EXPECT_EQ(System().DriverName(), "none");
    EXPECT_TRUE(log.Contains(eng::LogLevel::Warning, "no sound device"));
  }
  if (saved) {
    ::setenv("SDL_AUDIODRIVER", saved->c_str(), 1);
  } else {
    ::unsetenv("SDL_AUDIODRIVER");
  }
  // The variable is already restored, but the audio system settled on silent output above and
  // keeps recording.
  EXPECT_TRUE(Source("S")->PlayOneShot(Clip("Audio/Wood")));
  EXPECT_EQ(System().Plays().size(), 1u);
}

TEST_F(Audio, RefusedPlaysAreLoggedNotRecorded) {
  auto wood = Clip("Audio/Wood");
  // Built directly instead of through Load, so the missing WAV is noticed only when the clip is
  // played.
  auto missing = std::make_shared<eng::AudioClip>();  // a clip record whose WAV is not there
  missing->file = "Audio/Nothing.wav";
  eng::AudioSource* source = Source("S");
  eng::AudioSource* disabled = Source("Off");
  // Two separate ways to be off: here the component is disabled, while below its owning object is
  // inactive.
  disabled->SetEnabled(false);
  eng::AudioSource* inactive = Source("Hidden");
  inactive->Owner()->SetActive(false);

  eng::LogCapture log;
  EXPECT_FALSE(source->PlayOneShot(nullptr));
  EXPECT_FALSE(source->PlayOneShot(missing));
  EXPECT_FALSE(source->PlayOneShot(missing));  // its error is not repeated
  EXPECT_FALSE(disabled->PlayOneShot(wood));
  EXPECT_FALSE(inactive->PlayOneShot(wood));
  EXPECT_TRUE(System().Plays().empty());
  // Five refusals give four lines: one error for the two tries of the missing clip, and a warning
  // each for the null clip, the disabled source and the inactive object.
  EXPECT_EQ(log.Count(eng::LogLevel::Warning), 3u);
  EXPECT_EQ(log.Count(eng::LogLevel::Error), 1u);
  EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "Nothing.wav: no such file"));
}

// --- sources in files and copies ---------------------------------------------------

TEST_F(Audio, SourceFromAFileAndItsCopiesKeepVolumeAndClip) {
  // The resources are passed along so that the {"asset": ...} value can be turned into a clip.
  auto file = eng::DataFile::Parse(R"({"objects": [{"name": "SoundMgr", "children": [
      {"name": "Template", "components": [
        {"type": "AudioSource", "fields": {"volume": 0.3, "clip": {"asset": "Audio/Wood"}}}]}]}]})",
                                   "sound_mgr", &engine.GetResources());
  ASSERT_TRUE(file);
  std::vector<eng::Object*> roots = eng::Instantiate(engine, *file);
  ASSERT_EQ(roots.size(), 1u);
  auto* original = roots[0]->FindChild("Template")->GetComponent<eng::AudioSource>();
  ASSERT_TRUE(original);
  auto wood = Clip("Audio/Wood");
  EXPECT_FLOAT_EQ(original->volume, 0.3f);
  // Pointer equality again: the field holds the shared cached clip, not a second one loaded for
  // this source.
  EXPECT_EQ(original->clip, wood);

  eng::Object* copy_object = eng::Copy(*original->Owner(), roots[0]);
  auto* copy = copy_object->GetComponent<eng::AudioSource>();
  ASSERT_TRUE(copy);
  EXPECT_NE(copy, original);
  EXPECT_FLOAT_EQ(copy->volume, 0.3f);
  EXPECT_EQ(copy->clip, wood);

  // The play must be counted for the copy alone, which shows that it is a source of its own and
  // not tied to the original.
  EXPECT_TRUE(copy->PlayOneShot(copy->clip));
  EXPECT_EQ(System().CountPlays(*copy), 1u);
  EXPECT_EQ(System().CountPlays(*original), 0u);
  EXPECT_FLOAT_EQ(System().Plays().back().volume_01, 0.3f);
}

}  // namespace
