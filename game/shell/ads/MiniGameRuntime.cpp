/*
 * Provides ad calls that only log that they are unsupported, and a registry that matches JSON
 * answers to waiting callbacks. Register stores a set of callbacks and returns its id; Dispatch
 * parses an answer, finds the set by that id and runs the matching callback. An entry stays until
 * its Complete answer or Clear(). The map and the id counter are shared by all callers and have no
 * lock, so calls must not overlap across threads.
 */
#include "game/shell/ads/MiniGameRuntime.h"

#include <map>
#include <optional>

#include "engine/core/json_input.h"
#include "engine/core/log.h"
#include "game/shell/ads/detail/AdJson.h"

namespace Vornak::ADParam {

void MiniGameRuntime::RTCreateBannerAd(const std::string&, const std::string&, bool) {
  eng::Log::Info("RTCreateBannerAd not support");
}
void MiniGameRuntime::RTOnBannerLoad(const std::string&) { eng::Log::Info("RTOnBannerLoad not support"); }
void MiniGameRuntime::RTCreateNativeAd(const std::string&, const std::string&, const std::string&) {
  eng::Log::Info("RTCreateNativeAd not support");
}
void MiniGameRuntime::RTLoad(const std::string&) { eng::Log::Info("RTLoad not support"); }
void MiniGameRuntime::RTOnLoadError(const std::string&) { eng::Log::Info("RTOnLoadError not support"); }
void MiniGameRuntime::RTOnLoad(const std::string&) { eng::Log::Info("RTOnLoad not support"); }
void MiniGameRuntime::RTReportAdShow(const std::string&, const std::string&) {
  eng::Log::Info("RTReportAdShow not support");
}
void MiniGameRuntime::RTReportAdClick(const std::string&, const std::string&) {
  eng::Log::Info("RTReportAdClick not support");
}

namespace {

struct Pending {
  RTCallbackRegistry::StatusHandler success;
  RTCallbackRegistry::StatusHandler fail;
  std::function<void()> complete;
  bool answered = false;  // success or fail has run
};

// Built on first use, so it does not depend on the order of static initialisation.
std::map<std::string, Pending, std::less<>>& Registry() {
  static std::map<std::string, Pending, std::less<>> registry;
  return registry;
}
// Clear() does not reset this, so a late answer to a cleared "rt1" cannot reach callbacks
// registered afterwards.
std::uint64_t next_id = 1;

constexpr const char* kSource = "mini-game runtime answer";

// The answer as a result record; nullopt with `error` set when it is none.
// Keys other than the record's are ignored.
std::optional<RTCreateNativeAdStatus> ReadStatus(std::string_view text, std::string& error) {
  nlohmann::json doc;
  if (!eng::ParseJson(text, kSource, doc, error, {RTCallbackRegistry::kMaxAnswerBytes, 8})) return std::nullopt;
  eng::JsonReader r(kSource);
  RTCreateNativeAdStatus s;
  using eng::JsonNeed;
  // The id and type are required because Dispatch routes by them; code and data are only passed
  // on.
  bool ok = detail::ExpectRecord(r, doc) &&
            r.ReadMember(doc, "callbackId", s.callbackId, JsonNeed::Required, std::size_t{256}) &&
            r.ReadMember(doc, "type", s.type, JsonNeed::Required) &&
            r.ReadMember(doc, "code", s.code, JsonNeed::Optional) &&
            r.ReadMember(doc, "data", s.data, JsonNeed::Optional);
  if (!ok) {
    error = r.Error();
    return std::nullopt;
  }
  return s;
}

}  // namespace

std::string RTCallbackRegistry::Register(StatusHandler success, StatusHandler fail, std::function<void()> complete) {
  std::string id = "rt" + std::to_string(next_id++);
  Registry()[id] = Pending{std::move(success), std::move(fail), std::move(complete)};
  return id;
}

void RTCallbackRegistry::Dispatch(std::string_view json_text) {
  std::string error;
  std::optional<RTCreateNativeAdStatus> status = ReadStatus(json_text, error);
  if (!status) {
    eng::Log::Error("{}; dropped", error);
    return;
  }
  // Also finds nothing for an id that was completed or cleared.
  auto it = Registry().find(status->callbackId);
  if (it == Registry().end()) {
    eng::Log::Warning("mini-game runtime: no callback waits under id \"{}\"; answer dropped", status->callbackId);
    return;
  }
  Pending& p = it->second;
  switch (status->type) {
    case RTCallbackResult::Success:
    case RTCallbackResult::Fail: {
      // The first of success and fail wins: a Fail after a Success is dropped, but the entry still
      // waits for Complete.
      if (p.answered) {
        eng::Log::Warning("mini-game runtime: callback \"{}\" already answered; answer dropped", status->callbackId);
        return;
      }
      // Set before the handler runs, so a nested answer to the same id is dropped. The entry is
      // not used after the call, since the handler may have removed it.
      p.answered = true;
      // Copied out: the callback may register or dispatch in turn.
      StatusHandler handler = status->type == RTCallbackResult::Success ? p.success : p.fail;
      if (handler) handler(*status);
      return;
    }
    case RTCallbackResult::Complete: {
      // Taken out and erased before it runs, so a nested answer finds no entry. Complete may come
      // first; success and fail are then discarded unrun.
      std::function<void()> complete = std::move(p.complete);
      Registry().erase(it);
      if (complete) complete();
      return;
    }
    default:
      // The entry stays, so a later valid answer still gets through.
      eng::Log::Error("mini-game runtime: answer to \"{}\" has unknown type {}; dropped", status->callbackId,
                      status->type);
      return;
  }
}

// Includes entries that are answered but not yet completed.
std::size_t RTCallbackRegistry::PendingCount() { return Registry().size(); }

// Drops the callbacks without running them, `complete` included.
void RTCallbackRegistry::Clear() { Registry().clear(); }

}  // namespace Vornak::ADParam
