#pragma once
// The mini-game runtime of the channels' quick-game packages, as the quick-game
// ad objects (QuickGameAds.h) see it: requests to the runtime, and the registry
// of result callbacks that the runtime answers through.
//
// In the installable Android package there is no runtime: every request only
// writes its line "<request> not support" to the log and does nothing else.
// The registry works all the same, so a reply handed to it (a test, a future
// runtime) runs its callbacks. Main thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Vornak::ADParam {

// The runtime's result record of a callback: which registration it answers,
// and how it ended.
struct RTCallbackResult {
  enum Type : std::int32_t { Success = 0, Fail = 1, Complete = 2 };
  std::string callbackId;
  std::int32_t type = Success;
};

// The result of creating a quick-game native advert.
// JSON: {"callbackId": "rt1", "type": 0, "code": 0, "data": "..."}; "code" and "data" optional.
struct RTCreateNativeAdStatus : RTCallbackResult {
  std::int32_t code = 0;
  std::string data;
};

class MiniGameRuntime {
 public:
  MiniGameRuntime() = delete;

  // Each logs "<its name> not support" in this build.
  static void RTCreateBannerAd(const std::string& objname, const std::string& adUnitId, bool top);
  static void RTOnBannerLoad(const std::string& objname);
  static void RTCreateNativeAd(const std::string& objname, const std::string& adUnitId, const std::string& callbackId);
  static void RTLoad(const std::string& objname);
  static void RTOnLoadError(const std::string& objname);
  static void RTOnLoad(const std::string& objname);
  static void RTReportAdShow(const std::string& objname, const std::string& adUnitId);
  static void RTReportAdClick(const std::string& objname, const std::string& adUnitId);
};

// Callbacks waiting for the runtime's answer, by callback id.
//
// An id's `success` or `fail` runs at most once, for the first answer of type 0
// or 1 (a later one is a warning); its `complete` runs once, for type 2, after
// which the id is forgotten. Empty callbacks are skipped. An answer that is not
// a result record, or names an id that is not waiting, is logged and dropped.
class RTCallbackRegistry {
 public:
  using StatusHandler = std::function<void(const RTCreateNativeAdStatus&)>;

  RTCallbackRegistry() = delete;

  // Registers the three callbacks; returns their new id ("rt1", "rt2", ...).
  static std::string Register(StatusHandler success, StatusHandler fail, std::function<void()> complete);
  // Hands the runtime's JSON answer to the waiting callbacks.
  static void Dispatch(std::string_view json_text);
  static std::size_t PendingCount();
  static void Clear();  // forgets every registration (tests)

  // Longest answer text accepted, in bytes.
  static constexpr std::size_t kMaxAnswerBytes = 64 * 1024;
};

}  // namespace Vornak::ADParam
