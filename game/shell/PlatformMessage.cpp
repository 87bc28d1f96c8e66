/*
 * Looks up the switch file's address afresh on each call and puts the static run settings back to
 * their starting values.
 */
#include "game/shell/PlatformMessage.h"

#include "engine/platform/endpoints.h"

namespace Vornak {

std::string PlatformMessage::url() { return eng::Endpoints::Url(kSwitchFileEndpoint); }

void PlatformMessage::Reset() {
  mServertype.clear();
  mChannel = PLATFORM_EDITOR;
  mCompany.clear();
  mQQ.clear();
  mNetSwitch = false;
}

}  // namespace Vornak
