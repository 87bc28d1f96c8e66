#pragma once
// PlatformMessage: the channel configuration of this run, all static.
//
// Filled once by GameEntry at the entry scene's first frame from the host's
// platform-info document ("mServertype", "mChannel", "mCompany", "mQQ"), and
// mNetSwitch later by the remote switch file, when it arrives. Until then the
// fields hold their initial values. Read by the ad dispatcher, the start screen
// and the settings panel; main thread only.
#include <cstdint>
#include <string>

namespace Vornak {

class PlatformMessage {
 public:
  PlatformMessage() = delete;

  // Channel numbers, as in mChannel.
  static constexpr int32_t PLATFORM_EDITOR = 0;  // no channel
  static constexpr int32_t PLATFORM_OPPO = 1;
  static constexpr int32_t PLATFORM_VIVO = 2;
  static constexpr int32_t PLATFORM_HUAWEI = 3;
  static constexpr int32_t PLATFORM_Ohayoo = 4;
  static constexpr int32_t PLATFORM_XiaoMi = 5;

  // Server types, as in mServertype. A development build skips the start
  // screen's pages and locks the settings panel.
  static constexpr const char* SERVER_DEV = "dev_server";
  static constexpr const char* SERVER_PUBLIC = "public_server";

  // Declared for reference; nothing reads them (scenes load by build index).
  static constexpr int32_t PROTOCOL_TEXTONE = 1;
  static constexpr int32_t PROTOCOL_TEXTTWO = 2;
  static constexpr const char* SCENE_STARE = "Start";
  static constexpr const char* SCENE_GAME = "Game";

  // The endpoint (assets/platform/endpoints.json) holding the address of the
  // remote switch file: "/KivoAD/pvqhdrsx.txt" on the publisher's file server.
  static constexpr const char* kSwitchFileEndpoint = "switch_file";
  // That address (HTTPS as shipped); "" (logged) when the endpoint is unknown,
  // which fails the request.
  static std::string url();

  // Set at run time. Empty strings stand for "none": the host sent nothing.
  static inline std::string mServertype;
  static inline int32_t mChannel = PLATFORM_EDITOR;  // outside 0..5 matches no channel
  static inline std::string mCompany;
  static inline std::string mQQ;
  static inline bool mNetSwitch = false;  // from the switch file; nothing reads it

  // True when mServertype is SERVER_DEV.
  static bool IsDevServer() { return mServertype == SERVER_DEV; }

  // Back to the initial values (tests, and a second entry scene in one process).
  static void Reset();
};

}  // namespace Vornak
