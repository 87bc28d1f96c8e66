/*
 * Puts each quick-game advert on a scene object of its own, forwards its requests to
 * MiniGameRuntime under that object's name, and turns the runtime's JSON answers into typed
 * records for the handlers. A factory picks the next name, creates the object and initialises the
 * advert, which stores the name that later requests send, so initialisation comes before Load and
 * the other requests. Error and load answers pass through ReadAnswer to the advert's own handler
 * lists. The answer to a native creation goes to RTCallbackRegistry instead, matched by callback
 * id.
 */
#include "game/shell/ads/QuickGameAds.h"

#include <climits>
#include <optional>

#include "engine/core/engine.h"
#include "engine/core/json_input.h"
#include "engine/core/log.h"
#include "game/shell/ads/detail/AdJson.h"

namespace Vornak::ADParam {

namespace {

using eng::JsonNeed;
using eng::JsonReader;
using nlohmann::json;

constexpr eng::JsonLimits kAnswerLimits{RTCallbackRegistry::kMaxAnswerBytes, 8};
constexpr std::size_t kMaxUrls = 256;  // entries of one list of an advert

using detail::ExpectRecord;

// The record fields of each answer; keys other than the record's are ignored.
bool ReadFields(JsonReader& r, const json& doc, RTAdError& e) {
  return r.ReadMember(doc, "errCode", e.errCode, JsonNeed::Optional) &&
         r.ReadMember(doc, "errMsg", e.errMsg, JsonNeed::Optional);
}

// Checks for an object itself, because the adverts of a list come here straight from the loop over
// adList; the other two overloads get a document that ReadAnswer has already checked.
bool ReadFields(JsonReader& r, const json& j, RTAdItem& a) {
  using detail::ReadStringList;
  return ExpectRecord(r, j) && r.ReadMember(j, "adId", a.adId, JsonNeed::Optional) &&
         r.ReadMember(j, "title", a.title, JsonNeed::Optional) && r.ReadMember(j, "desc", a.desc, JsonNeed::Optional) &&
         r.ReadMember(j, "source", a.source, JsonNeed::Optional) &&
         r.ReadMember(j, "icon", a.icon, JsonNeed::Optional) &&
         ReadStringList(r, j, "imgUrlList", a.imgUrlList, kMaxUrls) &&
         ReadStringList(r, j, "videoUrlList", a.videoUrlList, kMaxUrls) &&
         ReadStringList(r, j, "videoRatio", a.videoRatio, kMaxUrls) &&
         r.ReadMember(j, "logoUrl", a.logoUrl, JsonNeed::Optional) &&
         r.ReadMember(j, "clickBtnTxt", a.clickBtnTxt, JsonNeed::Optional) &&
         r.ReadMember(j, "creativeType", a.creativeType, JsonNeed::Optional) &&
         r.ReadMember(j, "interactionType", a.interactionType, JsonNeed::Optional);
}

bool ReadFields(JsonReader& r, const json& doc, RTAdLoadSuccess& s) {
  const json* list = JsonReader::Find(doc, "adList");
  // No adList is still a successful load: the load handlers then run with an empty list.
  if (!list) return true;
  JsonReader::Step step(r, "adList");
  if (!r.ExpectArray(*list, 0, 64, "adverts")) return false;
  s.adList.resize(list->size());
  for (std::size_t i = 0; i < list->size(); ++i) {
    JsonReader::Step item(r, i);
    // One unreadable advert fails the whole answer, so the handlers get the full list or nothing.
    if (!ReadFields(r, (*list)[i], s.adList[i])) return false;
  }
  return true;
}

// The runtime's answer `text` as a T; nullopt after logging why, naming the
// advert object `owner` and the answer `source`.
template <class T>
std::optional<T> ReadAnswer(const std::string& text, const char* source, std::string_view owner) {
  json doc;
  std::string error;
  if (eng::ParseJson(text, source, doc, error, kAnswerLimits)) {
    JsonReader r(source);
    T value;
    // The reads stop at the first failure and may leave value half filled; it is returned only
    // when all of them succeed, so no handler sees a partial record.
    if (ExpectRecord(r, doc) && ReadFields(r, doc, value)) return value;
    error = r.Error();
  }
  eng::Log::Error("\"{}\": {}; dropped", owner, error);
  return std::nullopt;
}

// Runs a copy of `handlers` (a handler may add more) with `value`.
template <class H, class V>
void RunAll(const std::vector<H>& handlers, const V& value) {
  // Adding a handler may reallocate the advert's vector and break a loop over it. A handler added
  // during the run is first called for the next answer.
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
  // The whole object goes, not only the component; a component already marked destroyed is left
  // alone.
  if (instance && !instance->IsDestroyed()) instance->GetEngine().Destroy(instance->Owner());
}

std::string NextName(const char* prefix, std::int32_t& counter) {
  std::string name = prefix + std::to_string(counter);
  // Going back to 0 after 2147483647 avoids signed overflow, which is undefined. With the counter
  // at 0 the name is "BannerAd0" and the counter becomes 1.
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
  std::optional<RTAdError> e = ReadAnswer<RTAdError>(res, "banner display error", objname_);
  if (!e) return;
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
  // Registered before the request, which carries the new id. A second call overwrites callbackId_,
  // while the first id goes on waiting in the registry.
  callbackId_ = RTCallbackRegistry::Register(std::move(success), std::move(fail), std::move(complete));
  MiniGameRuntime::RTCreateNativeAd(objname, adUnitId, callbackId_);
}

void NativeAd::Load() { MiniGameRuntime::RTLoad(objname_); }

void NativeAd::OnError(ErrorHandler handler) {
  if (!handler) return;
  errorHandlers_.push_back(std::move(handler));
  // The list only grows, so its size is 1 once per advert and the request goes out once. It
  // carries objname_, so the first handler has to come after InitNativeAd.
  if (errorHandlers_.size() == 1) MiniGameRuntime::RTOnLoadError(objname_);
}

void NativeAd::OnLoad(LoadHandler handler) {
  if (!handler) return;
  loadHandlers_.push_back(std::move(handler));
  if (loadHandlers_.size() == 1) MiniGameRuntime::RTOnLoad(objname_);
}

void NativeAd::ReportAdShow(const std::string& adUnitId) { MiniGameRuntime::RTReportAdShow(objname_, adUnitId); }

void NativeAd::ReportAdClick(const std::string& adUnitId) { MiniGameRuntime::RTReportAdClick(objname_, adUnitId); }

// The id inside the answer picks the callbacks, not this object, so an answer handed to another
// NativeAd would reach the same ones.
void NativeAd::_onCreateNativeAd(const std::string& res) { RTCallbackRegistry::Dispatch(res); }

void NativeAd::_onLoadErrorCallback(const std::string& res) {
  std::optional<RTAdError> e = ReadAnswer<RTAdError>(res, "native load error", objname_);
  if (!e) return;
  if (!errorHandlers_.empty()) RunAll(errorHandlers_, *e);
}

void NativeAd::_onLoadSuccCallback(const std::string& res) {
  // The answer is read even with no handler waiting, so a malformed one is still logged.
  std::optional<RTAdLoadSuccess> s = ReadAnswer<RTAdLoadSuccess>(res, "native load answer", objname_);
  if (!s) return;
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
  // Without an object the callbacks are never registered and none of them runs; the caller learns
  // of it from the null return.
  if (ad) ad->InitNativeAd(objname, adUnitId, std::move(success), std::move(fail), std::move(complete));
  return ad;
}

}  // namespace Vornak::ADParam
