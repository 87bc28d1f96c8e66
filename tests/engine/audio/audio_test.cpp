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

eng::EngineConfig ProjectAssets() {
  eng::EngineConfig c;
  c.assets_dir = BRAWLER_SOURCE_DIR "/assets";
  return c;
}

// An engine on the project's assets, its audio forced onto the silent device.
class Audio : public ::testing::Test {
 protected:
  Audio() {
    eng::AudioSystem::UseSilentDevice(true);
    eng::RegisterAudioTypes();
  }
  ~Audio() override { eng::AudioSystem::UseSilentDevice(false); }

  std::shared_ptr<const eng::AudioClip> Clip(std::string_view path) {
    auto clip = eng::AudioClip::Load(path);
    EXPECT_TRUE(clip) << path;
    return clip;
  }
  eng::AudioSource* Source(const std::string& name, float volume = 1.0f) {
    auto* source = engine.CreateObject(name)->AddComponent<eng::AudioSource>();
    source->volume = volume;
    return source;
  }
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
    EXPECT_GE(clip->Length_s(), 0.15f);
    EXPECT_LE(clip->Length_s(), 0.8f);
    EXPECT_EQ(Clip(path), clip);  // one shared clip per path
  }
  // Loaded as a plain asset, a clip still reports its length (prepared on demand).
  engine.GetResources().ClearCache();
  auto record = engine.GetResources().Load<eng::AudioClip>("Audio/Wood");
  ASSERT_TRUE(record);
  EXPECT_NEAR(record->Length_s(), 0.28f, 0.001f);
}

// A resources folder of broken clips.
class BadClips : public Audio {
 protected:
  BadClips() : dir_(fs::temp_directory_path() / ("audio_test_" + std::to_string(::getpid()))) {
    fs::create_directories(dir_ / "resources" / "Bad");
    Write("Bad/NoWav.json", R"({"type": "AudioClip", "fields": {"file": "Bad/Missing.wav"}})");
    Write("Bad/NotWav.json", R"({"type": "AudioClip", "fields": {"file": "Bad/Text.wav"}})");
    Write("Bad/Text.wav", "this is not a sound\n");
    Write("Bad/Cut.json", R"({"type": "AudioClip", "fields": {"file": "Bad/Cut.wav"}})");
    Write("Bad/Cut.wav", std::string("RIFF\x24\x10\x00\x00WAVEfmt ", 16));
    Write("Bad/Empty.json", R"({"type": "AudioClip", "fields": {"file": "Bad/Empty.wav"}})");
    Write("Bad/Empty.wav", "");
    Write("Bad/Escapes.json", R"({"type": "AudioClip", "fields": {"file": "../../outside.wav"}})");
    Write("Bad/NotJson.json", "RIFF....WAVE");
    engine.GetResources().SetAssetsDir(dir_.string());
  }
  ~BadClips() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / "resources" / name, std::ios::binary) << text;
  }

 private:
  fs::path dir_;
};

TEST_F(BadClips, LoadIsOneErrorAndNull) {
  struct Case {
    const char* path;
    const char* why;  // part of the error
  };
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
    EXPECT_TRUE(log.Contains(eng::LogLevel::Error, c.why));
  }
}

// --- playing ---------------------------------------------------------------------

TEST_F(Audio, OneShotsOverlapOnOneSourceAndAcrossSources) {
  auto wood = Clip("Audio/Wood");
  auto clash = Clip("Audio/Weapon");
  eng::AudioSource* a = Source("A");
  eng::AudioSource* b = Source("B");
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(a->PlayOneShot(wood));
  EXPECT_TRUE(b->PlayOneShot(clash));
  EXPECT_TRUE(a->PlayOneShot(wood));

  EXPECT_EQ(System().Plays().size(), 12u);
  EXPECT_EQ(System().CountPlays(*wood), 11u);
  EXPECT_EQ(System().CountPlays(*clash), 1u);
  EXPECT_EQ(System().CountPlays(*a), 11u);
  EXPECT_EQ(System().CountPlays(*b), 1u);
}

TEST_F(Audio, MorePlaysAtOnceThanTheFirstChannelsAllPlay) {
  auto death = Clip("Audio/Death");
  eng::AudioSource* source = Source("Crowd");
  const int plays = eng::AudioSystem::kInitialChannels + 36;
  int played = 0;
  for (int i = 0; i < plays; ++i) played += source->PlayOneShot(death);
  EXPECT_EQ(played, plays);
  EXPECT_EQ(System().CountPlays(*death), static_cast<std::size_t>(plays));
}

TEST_F(Audio, VolumeIsSourceVolumeTimesScaleClamped) {
  struct Case {
    float volume, scale, recorded;
  };
  const Case cases[] = {{0.5f, 1.0f, 0.5f}, {0.5f, 0.5f, 0.25f}, {1.5f, 1.0f, 1.0f},
                        {0.8f, -1.0f, 0.0f}, {0.8f, 2.0f, 1.0f}, {-0.2f, 1.0f, 0.0f}};
  auto wall = Clip("Audio/Wall");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.volume << " x " << c.scale);
    EXPECT_TRUE(Source("S", c.volume)->PlayOneShot(wall, c.scale));
    EXPECT_FLOAT_EQ(System().Plays().back().volume_01, c.recorded);
  }
}

TEST_F(Audio, SilentDeviceRecordsClipSourceAndGameTime) {
  auto punch = Clip("Audio/Puppet");
  auto cry = Clip("Audio/Death");
  eng::AudioSource* puppet = Source("Puppet", 0.7f);
  EXPECT_EQ(System().Output(), eng::AudioOutput::Silent);
  EXPECT_EQ(System().DriverName(), "dummy");
  EXPECT_GE(System().ChannelCount(), eng::AudioSystem::kInitialChannels);

  engine.RunFrame(0.5f);
  engine.RunFrame(0.25f);
  puppet->PlayOneShot(punch);
  engine.GetClock().SetTimeScale(2.0f);
  engine.RunFrame(0.25f);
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
  eng::AudioSystem::UseSilentDevice(false);
  const char* old = std::getenv("SDL_AUDIODRIVER");
  std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);  // what SDL sees on a machine with no card
  {
    eng::LogCapture log;
    EXPECT_EQ(System().Output(), eng::AudioOutput::Silent);
    EXPECT_EQ(System().DriverName(), "dummy");
    EXPECT_TRUE(log.Contains(eng::LogLevel::Warning, "no sound device"));
  }
  if (saved) {
    ::setenv("SDL_AUDIODRIVER", saved->c_str(), 1);
  } else {
    ::unsetenv("SDL_AUDIODRIVER");
  }
  EXPECT_TRUE(Source("S")->PlayOneShot(Clip("Audio/Wood")));
  EXPECT_EQ(System().Plays().size(), 1u);
}

TEST_F(Audio, RefusedPlaysAreLoggedNotRecorded) {
  auto wood = Clip("Audio/Wood");
  auto missing = std::make_shared<eng::AudioClip>();  // a clip record whose WAV is not there
  missing->file = "Audio/Nothing.wav";
  eng::AudioSource* source = Source("S");
  eng::AudioSource* disabled = Source("Off");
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
  EXPECT_EQ(log.Count(eng::LogLevel::Warning), 3u);
  EXPECT_EQ(log.Count(eng::LogLevel::Error), 1u);
  EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "Nothing.wav: no such file"));
}

// --- sources in files and copies ---------------------------------------------------

TEST_F(Audio, SourceFromAFileAndItsCopiesKeepVolumeAndClip) {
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
  EXPECT_EQ(original->clip, wood);

  eng::Object* copy_object = eng::Copy(*original->Owner(), roots[0]);
  auto* copy = copy_object->GetComponent<eng::AudioSource>();
  ASSERT_TRUE(copy);
  EXPECT_NE(copy, original);
  EXPECT_FLOAT_EQ(copy->volume, 0.3f);
  EXPECT_EQ(copy->clip, wood);

  EXPECT_TRUE(copy->PlayOneShot(copy->clip));
  EXPECT_EQ(System().CountPlays(*copy), 1u);
  EXPECT_EQ(System().CountPlays(*original), 0u);
  EXPECT_FLOAT_EQ(System().Plays().back().volume_01, 0.3f);
}

}  // namespace
