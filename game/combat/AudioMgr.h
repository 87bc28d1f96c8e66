#pragma once
// The one sound manager: plays the fight's short clips by kind. Each kind gets
// its own source, a copy of the template source made under the manager the
// first time that kind plays, so repeats of a kind overlap and kinds never cut
// each other off. Persists across scene loads.
#include <map>
#include <memory>

#include "engine/audio/audio.h"
#include "game/combat/CombatTypes.h"
#include "game/framework/Singleton.h"

class AudioMgr : public SingletonMono<AudioMgr> {
 public:
  std::shared_ptr<const eng::AudioClip> woodClip;
  std::shared_ptr<const eng::AudioClip> wallClip;
  std::shared_ptr<const eng::AudioClip> puppetClip;
  std::shared_ptr<const eng::AudioClip> weaponClip;
  std::shared_ptr<const eng::AudioClip> deathClip;
  eng::Ref<eng::AudioSource> AudioSource;  // template of the per-kind sources
  std::map<AudioType, eng::Ref<eng::AudioSource>> audioDict;
  std::map<AudioType, float> audioTimerDict;  // kept for the asset's sake; unused

  // Plays the clip of that kind once. A manager without a template source
  // (one made by Instance() because no scene had one) logs an error instead.
  void PlayAudio(AudioType _audioType);

  static void DescribeFields(eng::Fields<AudioMgr>& f) {
    f.Add("woodClip", &AudioMgr::woodClip)
        .Add("wallClip", &AudioMgr::wallClip)
        .Add("puppetClip", &AudioMgr::puppetClip)
        .Add("weaponClip", &AudioMgr::weaponClip)
        .Add("deathClip", &AudioMgr::deathClip)
        .Add("AudioSource", &AudioMgr::AudioSource);
  }
};

// Marks a struck object with the sound a weapon makes on it.
class AudioReceive final : public eng::Component {
 public:
  AudioType playAudio = AudioType::AttackWood;
  static void DescribeFields(eng::Fields<AudioReceive>& f) { f.Add("playAudio", &AudioReceive::playAudio); }
};
