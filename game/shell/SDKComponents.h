#pragma once
// The five channel components: each speaks for one distribution channel
// towards the host, on the children "OPPOSDK", "VIVOSDK", "HUAWEISDK",
// "OhayooSDK" and "XiaoMiSDK" of the entry object (reached through GameEntry).
// All five exist in every build; callers pick one by PlatformMessage::mChannel.
//
// A request's message id is the channel base (100, 200, ... 500) plus its event
// number; it goes to the host through GameEntry::CommonSDK(). A request that
// expects an answer first stores the caller's handler in its result slot; the
// host's reply, routed here by the bridge during a later frame, runs whatever
// the slot then holds with the reply's result code ("iPararm1"; 1 is success).
// A slot keeps its handler after a reply; a new request replaces it.
//
// Request JSON texts: every caller in the game passes std::nullopt (null).
// Main thread only; handlers run inside the bridge's per-frame dispatch.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/object.h"

namespace Vornak {

// A result handler: receives the host's result code, 1 meaning success.
using ResultHandler = std::function<void(int)>;
// The JSON text of a request; std::nullopt goes to the host as null.
using RequestText = std::optional<std::string>;

// What the five channel components share: slots, sending, reply routing.
class ChannelSDKComponent : public eng::Component {
 public:
  // Result slots, empty until the first request of their kind.
  ResultHandler ADInitCallback;
  ResultHandler GameCenterCallback;
  ResultHandler ADVideoCallback;
  ResultHandler ADInsterVideoCallback;

  // `id` plus the channel base.
  int GetMessageId(int id) const { return id + base_; }

  // The bridge's reply entry: `eventId` is the reply's id mod 100, `msg` the
  // whole parsed reply. A routed event runs its slot with the integer
  // "iPararm1" (missing or not an integer: an error, the slot is not run);
  // any other event logs "<error text><eventId>".
  void HandlerCallBack(int eventId, const nlohmann::json& msg);

 protected:
  // base: channel base; error_text: e.g. "PlatformMessage.PLATFORM_OPPO No EventId:".
  ChannelSDKComponent(int base, std::string_view error_text) : base_(base), error_text_(error_text) {}

  // The slot a reply event is routed to, or nullptr when the event has none.
  virtual ResultHandler* SlotFor(int eventId) = 0;
  // Logs `log_text` + the event number, sends id base+eventid with a null text.
  void SendEvent(std::string_view log_text, int eventid);
  // Logs `log_text` + `str` (nothing for null), stores `callback` in `slot`,
  // then sends id base+eventid with `str`.
  void SendRequest(std::string_view log_text, ResultHandler& slot, ResultHandler callback, int eventid,
                   const RequestText& str);
  // Runs `slot` with `code` when it holds a handler.
  static void RunSlot(const ResultHandler& slot, int code);

 private:
  int base_;
  std::string_view error_text_;
};

class OPPOSDKComponent : public ChannelSDKComponent {
 public:
  static constexpr int32_t EVENT_INITAD = 1;
  static constexpr int32_t EVENT_INITGAMECENTER = 2;
  static constexpr int32_t EVENT_ADBANNER = 3;
  static constexpr int32_t EVENT_ADINSERT = 4;
  static constexpr int32_t EVENT_ADVIDEO = 5;
  static constexpr int32_t EVENT_ADKAIPING = 6;
  static constexpr int32_t EVENT_OPPOLOGIN = 7;
  static constexpr int32_t EVENT_ADINSERTVIDEO = 8;
  static constexpr int32_t EVENT_ADNATIVEADVERSE = 9;
  static constexpr int32_t EVENT_ADNATIVEBANNER = 10;
  static constexpr int32_t EVENT_ADICON = 11;
  static constexpr int32_t EVENT_MORE = 12;

  OPPOSDKComponent();
  void OPPOCommon(int eventid);                                                // no reply handler
  void OPPOADInit(const RequestText& strJson, ResultHandler callback);         // 101
  void OPPOGameCenterInit(const RequestText& str, ResultHandler callback);     // 102
  void OPPOADVideoPlay(const RequestText& str, ResultHandler callback);        // 105; 1 = reward earned
  void OPPOADInsterVideoPlay(const RequestText& str, ResultHandler callback);  // 108
  void OPPOADInitCallback(int code) { RunSlot(ADInitCallback, code); }
  void OPPOGameCenterCallback(int code) { RunSlot(GameCenterCallback, code); }
  void OPPOADVideoCallback(int code) { RunSlot(ADVideoCallback, code); }
  void OPPOADInsterVideoCallback(int code) { RunSlot(ADInsterVideoCallback, code); }

 protected:
  ResultHandler* SlotFor(int eventId) override;
};

class VIVOSDKComponent : public ChannelSDKComponent {
 public:
  static constexpr int32_t EVENT_INITAD = 1;
  static constexpr int32_t EVENT_INITGAMECENTER = 2;
  static constexpr int32_t EVENT_ADBANNER = 3;
  static constexpr int32_t EVENT_ADINSERT = 4;
  static constexpr int32_t EVENT_ADVIDEO = 5;
  static constexpr int32_t EVENT_ADKAIPING = 6;
  static constexpr int32_t EVENT_ADINSERTVIDEO = 8;
  static constexpr int32_t EVENT_ADINSERTIMAGE = 9;
  static constexpr int32_t EVENT_ADMODELVIEW = 10;
  static constexpr int32_t EVENT_ADICON = 11;

  VIVOSDKComponent();
  void VIVOCommon(int eventid);
  void VIVOADInit(const RequestText& strJson, ResultHandler callback);         // 201
  void VIVOGameCenterInit(const RequestText& str, ResultHandler callback);     // 202
  void VIVOADVideoPlay(const RequestText& str, ResultHandler callback);        // 205
  void VIVOADInsterVideoPlay(const RequestText& str, ResultHandler callback);  // 208
  void VIVOADInitCallback(int code) { RunSlot(ADInitCallback, code); }
  void VIVOGameCenterCallback(int code) { RunSlot(GameCenterCallback, code); }
  void VIVOADVideoCallback(int code) { RunSlot(ADVideoCallback, code); }
  void VIVOADInsterVideoCallback(int code) { RunSlot(ADInsterVideoCallback, code); }

 protected:
  ResultHandler* SlotFor(int eventId) override;
};

class HUAWEISDKComponent : public ChannelSDKComponent {
 public:
  static constexpr int32_t EVENT_INITAD = 1;
  static constexpr int32_t EVENT_INITGAMECENTER = 2;
  static constexpr int32_t EVENT_ADBANNER = 3;
  static constexpr int32_t EVENT_ADINSERT = 4;
  static constexpr int32_t EVENT_ADVIDEO = 5;
  static constexpr int32_t EVENT_ADKAIPING = 6;
  static constexpr int32_t EVENT_HWLOGIN = 7;
  static constexpr int32_t EVENT_ADINSERTVIDEO = 8;

  ResultHandler HWLoginCallback;

  HUAWEISDKComponent();
  void HUAWEICommon(int eventid);
  void HUAWEIADInit(const RequestText& strJson, ResultHandler callback);         // 301
  void HUAWEIGameCenterInit(const RequestText& str, ResultHandler callback);     // 302
  void HUAWEIADVideoPlay(const RequestText& str, ResultHandler callback);        // 305
  void HUAWEILogin(const RequestText& str, ResultHandler callback);              // 307
  void HUAWEIADInsterVideoPlay(const RequestText& str, ResultHandler callback);  // 308
  void HUAWEIADInitCallback(int code) { RunSlot(ADInitCallback, code); }
  void HUAWEIGameCenterCallback(int code) { RunSlot(GameCenterCallback, code); }
  void HUAWEIADVideoCallback(int code) { RunSlot(ADVideoCallback, code); }
  void HUAWEIADInsterVideoCallback(int code) { RunSlot(ADInsterVideoCallback, code); }
  void HUAWEILoginCallback(int code) { RunSlot(HWLoginCallback, code); }

 protected:
  ResultHandler* SlotFor(int eventId) override;
};

class OhayooSDKComponent : public ChannelSDKComponent {
 public:
  static constexpr int32_t EVENT_INITAD = 1;
  static constexpr int32_t EVENT_INITGAMECENTER = 2;
  static constexpr int32_t EVENT_ADBANNER = 3;
  static constexpr int32_t EVENT_ADINSERT = 4;
  static constexpr int32_t EVENT_ADVIDEO = 5;
  static constexpr int32_t EVENT_ADKAIPING = 6;
  static constexpr int32_t EVENT_OYLOGIN = 7;
  static constexpr int32_t EVENT_SwitchAccount = 8;
  static constexpr int32_t EVENT_SwitchBindAccount = 9;
  static constexpr int32_t EVENT_OPENPRIVACY = 10;

  ResultHandler HWLoginCallback;  // the login slot, named as on Huawei

  OhayooSDKComponent();
  void OhayooCommon(int eventid);
  void OhayooADInit(const RequestText& strJson, ResultHandler callback);      // 401
  void OhayooGameCenterInit(const RequestText& str, ResultHandler callback);  // 402
  void OhayooADVideoPlay(const RequestText& str, ResultHandler callback);     // 405
  void OhayooLogin(const RequestText& str, ResultHandler callback);           // 407
  void OhayooADInitCallback(int code) { RunSlot(ADInitCallback, code); }
  void OhayooGameCenterCallback(int code) { RunSlot(GameCenterCallback, code); }
  void OhayooADVideoCallback(int code) { RunSlot(ADVideoCallback, code); }
  void OhayooADInsterVideoCallback(int code) { RunSlot(ADInsterVideoCallback, code); }
  void OhayooLoginCallback(int code) { RunSlot(HWLoginCallback, code); }

 protected:
  ResultHandler* SlotFor(int eventId) override;
};

class XiaoMiSDKComponent : public ChannelSDKComponent {
 public:
  static constexpr int32_t EVENT_INITAD = 1;
  static constexpr int32_t EVENT_INITGAMECENTER = 2;
  static constexpr int32_t EVENT_ADBANNER = 3;
  static constexpr int32_t EVENT_ADINSERT = 4;
  static constexpr int32_t EVENT_ADVIDEO = 5;
  static constexpr int32_t EVENT_ADKAIPING = 6;
  static constexpr int32_t EVENT_OYLOGIN = 7;
  static constexpr int32_t EVENT_NATIVE = 8;
  static constexpr int32_t EVENT_ADNATIVEADVERSE = 9;

  ResultHandler HWLoginCallback;  // the login slot, named as on Huawei

  XiaoMiSDKComponent();
  void XiaoMiCommon(int eventid);
  void XiaoMiADInit(const RequestText& strJson, ResultHandler callback);      // 501
  void XiaoMiGameCenterInit(const RequestText& str, ResultHandler callback);  // 502
  void XiaoMiADVideoPlay(const RequestText& str, ResultHandler callback);     // 505
  void XiaoMiLogin(const RequestText& str, ResultHandler callback);           // 507
  void XiaoMiADInitCallback(int code) { RunSlot(ADInitCallback, code); }
  void XiaoMiGameCenterCallback(int code) { RunSlot(GameCenterCallback, code); }
  void XiaoMiADVideoCallback(int code) { RunSlot(ADVideoCallback, code); }
  void XiaoMiADInsterVideoCallback(int code) { RunSlot(ADInsterVideoCallback, code); }
  void XiaoMiLoginCallback(int code) { RunSlot(HWLoginCallback, code); }

 protected:
  ResultHandler* SlotFor(int eventId) override;
};

}  // namespace Vornak
