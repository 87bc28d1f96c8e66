#include "game/shell/ads/QuickGameAds.h"

#include <climits>
#include <optional>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/json_input.h"

namespace Vornak::ADParam {

namespace {

using eng::JsonNeed;
using eng::JsonReader;
using nlohmann::json;

constexpr eng::JsonLimits kAnswerLimits{RTCallbackRegistry::kMaxAnswerBytes, 8};

bool ExpectRecord(JsonReader& r, const json& j) {
  return j.is_object() || r.Fail("expected an object, got " + eng::JsonExcerpt(j));
}

bool ReadStrings(JsonReader& r, const json& obj, std::string_view key, std::vector<std::string>& out) {
  const json* v = JsonReader::Find(obj, key);
  if (!v) return true;
  JsonReader::Step step(r, key);
  if (!r.ExpectArray(*v, 0, 256, "strings")) return false;
  out.assign(v->size(), std::string());
  for (std::size_t i = 0; i < v->size(); ++i) {
    JsonReader::Step item(r, i);
    if (!r.ReadString((*v)[i], out[i])) return false;
  }
  return true;
}

// The runtime's answers; keys other than the record's are ignored. On a fault
// `error` says where, and nullopt is returned.
std::optional<RTAdError> ReadError(const std::string& text, const char* source, std::string& error) {
  json doc;
  if (!eng::ParseJson(text, source, doc, error, kAnswerLimits)) return std::nullopt;
  JsonReader r(source);
  RTAdError e;
  if (!ExpectRecord(r, doc) || !r.ReadMember(doc, "errCode", e.errCode, JsonNeed::Optional) ||
      !r.ReadMember(doc, "errMsg", e.errMsg, JsonNeed::Optional)) {
    error = r.Error();
    return std::nullopt;
  }
  return e;
}

bool ReadItem(JsonReader& r, const json& j, RTAdItem& a) {
  return ExpectRecord(r, j) && r.ReadMember(j, "adId", a.adId, JsonNeed::Optional) &&
         r.ReadMember(j, "title", a.title, JsonNeed::Optional) && r.ReadMember(j, "desc", a.desc, JsonNeed::Optional) &&
         r.ReadMember(j, "source", a.source, JsonNeed::Optional) && r.ReadMember(j, "icon", a.icon, JsonNeed::Optional) &&
         ReadStrings(r, j, "imgUrlList", a.imgUrlList) && ReadStrings(r, j, "videoUrlList", a.videoUrlList) &&
         ReadStrings(r, j, "videoRatio", a.videoRatio) && r.ReadMember(j, "logoUrl", a.logoUrl, JsonNeed::Optional) &&
         r.ReadMember(j, "clickBtnTxt", a.clickBtnTxt, JsonNeed::Optional) &&
         r.ReadMember(j, "creativeType", a.creativeType, JsonNeed::Optional) &&
         r.ReadMember(j, "interactionType", a.interactionType, JsonNeed::Optional);
}

std::optional<RTAdLoadSuccess> ReadLoad(const std::string& text, const char* source, std::string& error) {
  json doc;
  if (!eng::ParseJson(text, source, doc, error, kAnswerLimits)) return std::nullopt;
  JsonReader r(source);
  RTAdLoadSuccess s;
  bool ok = ExpectRecord(r, doc);
  if (const json* list = ok ? JsonReader::Find(doc, "adList") : nullptr) {
    JsonReader::Step step(r, "adList");
    ok = r.ExpectArray(*list, 0, 64, "adverts");
    s.adList.resize(ok ? list->size() : 0);
    for (std::size_t i = 0; ok && i < list->size(); ++i) {
      JsonReader::Step item(r, i);
      ok = ReadItem(r, (*list)[i], s.adList[i]);
    }
  }
  if (!ok) {
    error = r.Error();
    return std::nullopt;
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
  std::string error;
  std::optional<RTAdError> e = ReadError(res, "banner display error", error);
  if (!e) {
    eng::Log::Error("BannerAd \"{}\": {}; dropped", objname_, error);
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
  std::string error;
  std::optional<RTAdError> e = ReadError(res, "native load error", error);
  if (!e) {
    eng::Log::Error("NativeAd \"{}\": {}; dropped", objname_, error);
    return;
  }
  if (!errorHandlers_.empty()) RunAll(errorHandlers_, *e);
}

void NativeAd::_onLoadSuccCallback(const std::string& res) {
  std::string error;
  std::optional<RTAdLoadSuccess> s = ReadLoad(res, "native load answer", error);
  if (!s) {
    eng::Log::Error("NativeAd \"{}\": {}; dropped", objname_, error);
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
