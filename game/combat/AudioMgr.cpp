/*
 * Plays a sound kind through that kind's own source. The source is found in audioDict, or made on
 * first need by copying the template's object under the manager, and the kind then selects which
 * clip field it plays.
 */
#include "game/combat/AudioMgr.h"

#include "engine/core/data_file.h"
#include "engine/core/log.h"

void AudioMgr::PlayAudio(AudioType _audioType) {
  auto it = audioDict.find(_audioType);
  // An entry whose reference has gone empty counts as missing, so a fresh copy is made and
  // insert_or_assign replaces the old entry; a plain insert would keep the empty one.
  if (it == audioDict.end() || !it->second) {
    if (!AudioSource) {
      eng::Log::Error("AudioMgr has no template AudioSource: sound {} not played", static_cast<int>(_audioType));
      return;
    }
    eng::Object* copy = eng::Copy(*AudioSource->Owner(), Owner());
    eng::AudioSource* source = copy ? copy->GetComponent<eng::AudioSource>() : nullptr;
    if (!source) {
      eng::Log::Error("AudioMgr could not copy its template AudioSource");
      return;
    }
    it = audioDict.insert_or_assign(_audioType, eng::Ref<eng::AudioSource>(source)).first;
  }
  const std::shared_ptr<const eng::AudioClip>* clip = nullptr;  // the field, not a copy
  switch (_audioType) {
    case AudioType::AttackWood: clip = &woodClip; break;
    case AudioType::AttackWall: clip = &wallClip; break;
    case AudioType::AttackPuppet: clip = &puppetClip; break;
    case AudioType::AttackWeapon: clip = &weaponClip; break;
    case AudioType::Death: clip = &deathClip; break;
    default: return;  // not one of the five kinds: the source stays registered, nothing plays
  }
  it->second->PlayOneShot(*clip);
}
