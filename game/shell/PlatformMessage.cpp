#include "game/shell/PlatformMessage.h"

namespace Vornak {

std::string PlatformMessage::url() {
  // The file server's address comes from the endpoints settings once the
  // platform layer offers them.
  return std::string("https://127.0.0.1") + kSwitchFilePath;
}

void PlatformMessage::Reset() {
  mServertype.clear();
  mChannel = PLATFORM_EDITOR;
  mCompany.clear();
  mQQ.clear();
  mNetSwitch = false;
}

}  // namespace Vornak
