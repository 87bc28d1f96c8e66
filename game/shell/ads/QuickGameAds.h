#pragma once
// Banner and native adverts of the channels' quick-game packages. In the
// installable package no operation of the game creates them, and their requests
// to the mini-game runtime only log "... not support" (MiniGameRuntime.h).
//
// Each advert is a component on a scene object of its own, named "BannerAd<n>"
// or "NativeAd<n>" by its factory's counter and kept across scene loads until
// Destroy. The runtime answers through the named operations of these objects
// (BannerAD_OnError; _onCreateNativeAd, _onLoadErrorCallback,
// _onLoadSuccCallback), each with a JSON text; a text that is not the expected
// record is an error log and runs nothing. Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "game/shell/ads/MiniGameRuntime.h"

namespace Vornak::ADParam {

// A native advert's content. JSON: an object with these keys, each optional.
struct RTAdItem {
  std::string adId, title, desc, source, icon;
  std::vector<std::string> imgUrlList, videoUrlList, videoRatio;
  std::string logoUrl, clickBtnTxt;
  std::int32_t creativeType = 0;
  std::int32_t interactionType = 0;
};

// A load or display error. JSON: {"errCode": 1004, "errMsg": "no fill"}.
struct RTAdError {
  std::int32_t errCode = 0;
  std::string errMsg;
};

// A successful native load. JSON: {"adList": [RTAdItem...]}.
struct RTAdLoadSuccess {
  std::vector<RTAdItem> adList;
};

class BannerAd : public eng::Component {
 public:
  using ErrorHandler = std::function<void(const RTAdError&)>;

  // A new object `objname`, kept across scene loads, carrying a BannerAd.
  static BannerAd* Create(const std::string& objname);
  // Destroys the advert's object (at the end of the frame); null does nothing.
  static void Destroy(BannerAd* instance);

  // Asks the runtime to create the banner.
  void InitBannerAd(const std::string& objname, const std::string& adUnitId, bool top);
  void Load();  // asks the runtime to load it
  void OnLoad() {}
  // Adds a display-error handler (an empty one is ignored); no runtime request.
  void OnError(ErrorHandler handler);
  // Runtime answer: logs "RPK_BannerAD_OnDisplayError: <code> <message>", runs the error handlers.
  void BannerAD_OnError(const std::string& res);

 private:
  std::string objname_;
  std::string adUnitId_;
  std::vector<ErrorHandler> errorHandlers_;
};

class NativeAd : public eng::Component {
 public:
  using ErrorHandler = std::function<void(const RTAdError&)>;
  using LoadHandler = std::function<void(const RTAdLoadSuccess&)>;

  static NativeAd* Create(const std::string& objname);
  static void Destroy(NativeAd* instance);

  // Registers the three callbacks with the runtime's callback registry and asks
  // the runtime to create the advert under the registry's callback id.
  void InitNativeAd(const std::string& objname, const std::string& adUnitId, RTCallbackRegistry::StatusHandler success,
                    RTCallbackRegistry::StatusHandler fail, std::function<void()> complete);
  void Load();
  // Add a handler (an empty one is ignored); the first of its kind asks the
  // runtime to start reporting load errors or loads.
  void OnError(ErrorHandler handler);
  void OnLoad(LoadHandler handler);
  void ReportAdShow(const std::string& adUnitId);
  void ReportAdClick(const std::string& adUnitId);

  // Runtime answers.
  void _onCreateNativeAd(const std::string& res);     // to the callback registry
  void _onLoadErrorCallback(const std::string& res);  // RTAdError to the error handlers
  void _onLoadSuccCallback(const std::string& res);   // RTAdLoadSuccess to the load handlers

  const std::string& CallbackId() const { return callbackId_; }

 private:
  std::string objname_;
  std::string adUnitId_;
  std::string callbackId_;
  std::vector<ErrorHandler> errorHandlers_;
  std::vector<LoadHandler> loadHandlers_;
};

class BannerAdFactory {
 public:
  static inline std::int32_t i = 0;  // names the next banner object ("BannerAd<i>")
  // Logs "KIVO CreatBannerAd", creates "BannerAd<i>" and asks the runtime for the banner.
  static BannerAd* CreatBannerAd(const std::string& adUnitId, bool top);
};

class NativeAdFactory {
 public:
  static inline std::int32_t i = 0;  // names the next native object ("NativeAd<i>")
  static NativeAd* CreatNaviteAd(const std::string& adUnitId, RTCallbackRegistry::StatusHandler success,
                                 RTCallbackRegistry::StatusHandler fail, std::function<void()> complete);
};

}  // namespace Vornak::ADParam
