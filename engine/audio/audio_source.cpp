/*
 * Passes a source's plays to the engine's AudioSystem, once the source is known to be attached,
 * live and enabled.
 */
#include "engine/audio/audio.h"

#include "engine/core/log.h"
#include "engine/core/resources.h"

namespace eng {

void AudioSource::OnCreate() {
  // Called for its side effect: the first call adds the system and opens the device.
  AudioSystem::Of(GetEngine());
  if (clip) clip->Prepare(GetEngine().GetResources().AssetsDir());
}

bool AudioSource::PlayOneShot(const std::shared_ptr<const AudioClip>& one_shot, float volume_scale) {
  if (!Owner() || IsDestroyed() || Owner()->IsDestroyed()) {
    Log::Error("AudioSource: cannot play a sound: it is not attached to a live object");
    return false;
  }
  if (!IsActiveAndEnabled()) {
    Log::Warning("AudioSource on \"{}\": cannot play while disabled or inactive", Owner()->Path());
    return false;
  }
  if (!(volume_scale > 0)) volume_scale = 0;  // negative or NaN
  // A null one_shot goes through too; Play warns and returns false.
  return AudioSystem::Of(GetEngine()).Play(one_shot, volume * volume_scale, this);
}

}  // namespace eng
