#include "game/shell/ads/QuickGameAds.h"

#include <climits>
#include <optional>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/shell/detail/ShellJson.h"

namespace Vornak::ADParam {

namespace {

using nlohmann::json;
using Vornak::detail::ReadInt32;
using Vornak::detail::ReadString;

constexpr std::size_t kMaxAnswerBytes = RTCallbackRegistry::kMaxAnswerBytes;

std::optional<json> ParseObject(const std::string& text) {
  if (text.size() > kMaxAnswerBytes) return std::nullopt;
  std::optional<json> doc = Vornak::detail::ParseJson(text);
  if (!doc || !doc->is_object()) return std::nullopt;
  return doc;
}

// Optional typed members: absent keeps `out`; present with another type fails.
bool Opt(const json& doc, const char* key, std::string& out) {
  if (!doc.contains(key)) return true;
  std::optional<std::string> v = ReadString(doc, key);
  if (v) out = std::move(*v);
  return v.has_value();
}
bool Opt(const json& doc, const char* key, std::int32_t& out) {
  if (!doc.contains(key)) return true;
  std::optional<std::int32_t> v = ReadInt32(doc, key);
  if (v) out = *v;
  return v.has_value();
}
bool Opt(const json& doc, const char* key, std::vector<std::string>& out) {
  if (!doc.contains(key)) return true;
  const json& list = doc[key];
  if (!list.is_array()) return false;
  out.clear();
  for (const json& e : list) {
    if (!e.is_string()) return false;
    out.push_back(e.get<std::string>());
  }
  return true;
}

std::optional<RTAdError> ReadError(const std::string& text) {
  std::optional<json> doc = ParseObject(text);
  RTAdError e;
  if (!doc || !Opt(*doc, "errCode", e.errCode) || !Opt(*doc, "errMsg", e.errMsg)) return std::nullopt;
  return e;
}

std::optional<RTAdItem> ReadItem(const json& j) {
  RTAdItem a;
  if (!j.is_object()) return std::nullopt;
  bool ok = Opt(j, "adId", a.adId) && Opt(j, "title", a.title) && Opt(j, "desc", a.desc) &&
            Opt(j, "source", a.source) && Opt(j, "icon", a.icon) && Opt(j, "imgUrlList", a.imgUrlList) &&
            Opt(j, "videoUrlList", a.videoUrlList) && Opt(j, "videoRatio", a.videoRatio) &&
            Opt(j, "logoUrl", a.logoUrl) && Opt(j, "clickBtnTxt", a.clickBtnTxt) &&
            Opt(j, "creativeType", a.creativeType) && Opt(j, "interactionType", a.interactionType);
  if (!ok) return std::nullopt;
  return a;
}

std::optional<RTAdLoadSuccess> ReadLoad(const std::string& text) {
  std::optional<json> doc = ParseObject(text);
  if (!doc) return std::nullopt;
  RTAdLoadSuccess s;
  if (!doc->contains("adList")) return s;
  const json& list = (*doc)["adList"];
  if (!list.is_array()) return std::nullopt;
  for (const json& j : list) {
    std::optional<RTAdItem> item = ReadItem(j);
    if (!item) return std::nullopt;
    s.adList.push_back(std::move(*item));
  }
  return s;
}

// Runs a copy of `handlers` (a handler may add more) with `value`.
template <class H, class V>
void RunAll(const std::vector<H>& handlers, const V& value) {
  std::vector<H> snapshot = handlers;
  for (const H& h : snapshot) h(value);
}

template <class T>
T* CreateOn(const std::string& objname) {
  eng::Object* obj = eng::CreateObject(objname);
  if (!obj) return nullptr;
  obj->KeepAcrossLoads();
  return obj->AddComponent<T>();
}

template <class T>
void DestroyOwner(T* instance) {
  if (instance && !instance->IsDestroyed()) instance->GetEngine().Destroy(instance->Owner());
}

std::string NextName(const char* prefix, std::int32_t& counter) {
  std::string name = prefix + std::to_string(counter);
  counter = counter == INT32_MAX ? 0 : counter + 1;
  return name;
}

}  // namespace

// --- BannerAd -------------------------------------------------------------------

BannerAd* BannerAd::Create(const std::string& objname) { return CreateOn<BannerAd>(objname); }

void BannerAd::Destroy(BannerAd* instance) { DestroyOwner(instance); }

void BannerAd::InitBannerAd(const std::string& objname, const std::string& adUnitId, bool top) {
  objname_ = objname;
  adUnitId_ = adUnitId;
  MiniGameRuntime::RTCreateBannerAd(objname, adUnitId, top);
}

void BannerAd::Load() { MiniGameRuntime::RTOnBannerLoad(objname_); }

void BannerAd::OnError(ErrorHandler handler) {
  if (handler) errorHandlers_.push_back(std::move(handler));
}

void BannerAd::BannerAD_OnError(const std::string& res) {
  std::optional<RTAdError> e = ReadError(res);
  if (!e) {
    eng::Log::Error("BannerAd \"{}\": display error is not an error record; dropped", objname_);
    return;
  }
  eng::Log::Info("RPK_BannerAD_OnDisplayError: {} {}", e->errCode, e->errMsg);
  if (!errorHandlers_.empty()) RunAll(errorHandlers_, *e);
}

// --- NativeAd -------------------------------------------------------------------

NativeAd* NativeAd::Create(const std::string& objname) { return CreateOn<NativeAd>(objname); }

void NativeAd::Destroy(NativeAd* instance) { DestroyOwner(instance); }

void NativeAd::InitNativeAd(const std::string& objname, const std::string& adUnitId,
                            RTCallbackRegistry::StatusHandler success, RTCallbackRegistry::StatusHandler fail,
                            std::function<void()> complete) {
  objname_ = objname;
  adUnitId_ = adUnitId;
  callbackId_ = RTCallbackRegistry::Register(std::move(success), std::move(fail), std::move(complete));
  MiniGameRuntime::RTCreateNativeAd(objname, adUnitId, callbackId_);
}

void NativeAd::Load() { MiniGameRuntime::RTLoad(objname_); }

void NativeAd::OnError(ErrorHandler handler) {
  if (!handler) return;
  errorHandlers_.push_back(std::move(handler));
  if (errorHandlers_.size() == 1) MiniGameRuntime::RTOnLoadError(objname_);
}

void NativeAd::OnLoad(LoadHandler handler) {
  if (!handler) return;
  loadHandlers_.push_back(std::move(handler));
  if (loadHandlers_.size() == 1) MiniGameRuntime::RTOnLoad(objname_);
}

void NativeAd::ReportAdShow(const std::string& adUnitId) { MiniGameRuntime::RTReportAdShow(objname_, adUnitId); }

void NativeAd::ReportAdClick(const std::string& adUnitId) { MiniGameRuntime::RTReportAdClick(objname_, adUnitId); }

void NativeAd::_onCreateNativeAd(const std::string& res) { RTCallbackRegistry::Dispatch(res); }

void NativeAd::_onLoadErrorCallback(const std::string& res) {
  std::optional<RTAdError> e = ReadError(res);
  if (!e) {
    eng::Log::Error("NativeAd \"{}\": load error is not an error record; dropped", objname_);
    return;
  }
  if (!errorHandlers_.empty()) RunAll(errorHandlers_, *e);
}

void NativeAd::_onLoadSuccCallback(const std::string& res) {
  std::optional<RTAdLoadSuccess> s = ReadLoad(res);
  if (!s) {
    eng::Log::Error("NativeAd \"{}\": load answer is not a list of adverts; dropped", objname_);
    return;
  }
  if (!loadHandlers_.empty()) RunAll(loadHandlers_, *s);
}

// --- factories ------------------------------------------------------------------

BannerAd* BannerAdFactory::CreatBannerAd(const std::string& adUnitId, bool top) {
  eng::Log::Info("KIVO CreatBannerAd");
  std::string objname = NextName("BannerAd", i);
  BannerAd* ad = BannerAd::Create(objname);
  if (ad) ad->InitBannerAd(objname, adUnitId, top);
  return ad;
}

NativeAd* NativeAdFactory::CreatNaviteAd(const std::string& adUnitId, RTCallbackRegistry::StatusHandler success,
                                         RTCallbackRegistry::StatusHandler fail, std::function<void()> complete) {
  std::string objname = NextName("NativeAd", i);
  NativeAd* ad = NativeAd::Create(objname);
  if (ad) ad->InitNativeAd(objname, adUnitId, std::move(success), std::move(fail), std::move(complete));
  return ad;
}

}  // namespace Vornak::ADParam
