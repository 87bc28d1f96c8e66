/*
 * Turns channel-specific calls into numbered requests to the host and leads the host's replies
 * back to the waiting handlers. Each subclass passes its base number and error text to the shared
 * class, and its request methods only choose a log text, a result slot and an event number.
 * Requests go out through SendEvent or SendRequest and then Send; replies come in through
 * HandlerCallBack, which asks the subclass's SlotFor for the slot. The slots are the link between
 * the two directions, so an event sent with a handler needs a matching case in SlotFor.
 */
#include "game/shell/SDKComponents.h"

#include "engine/core/json_input.h"
#include "engine/core/log.h"
#include "game/shell/CommonSDKComponent.h"
#include "game/shell/GameEntry.h"

namespace Vornak {

namespace {
// Looks the bridge up again for each request. Without one the request is logged and lost, with no
// retry and no call to the handler, so a caller that waits for a result gets none.
void Send(int id, const RequestText& str) {
  CommonSDKComponent* bridge = GameEntry::CommonSDK();
  if (!bridge) {
    eng::Log::Error("shell: request {} has no bridge (the entry object has no \"CommonSDK\")", id);
    return;
  }
  // `id` already includes the channel base here.
  bridge->SendKivoMessageToPlatform(id, str);
}
}  // namespace

// Touches no slot, so a reply to such an event runs whatever handler an earlier request left
// there, if the event has a slot at all. OPPOCommon(12), for example, sends message 112 with a
// null text.
void ChannelSDKComponent::SendEvent(std::string_view log_text, int eventid) {
  eng::Log::Info("{}{}", log_text, eventid);
  Send(GetMessageId(eventid), std::nullopt);
}

// `slot` is a reference to one of the component's own members, so the assignment below outlives
// this call.
void ChannelSDKComponent::SendRequest(std::string_view log_text, ResultHandler& slot, ResultHandler callback,
                                      int eventid, const RequestText& str) {
  // A null text and an empty one look the same in the log, but they stay distinct in what is sent.
  eng::Log::Info("{}{}", log_text, str.value_or(""));
  // Stored before sending, so the slot is ready whenever the reply comes. Two open requests of one
  // kind share the slot: the second handler replaces the first, and both replies then run the
  // second. An empty callback clears the slot, and the reply is then ignored.
  slot = std::move(callback);
  Send(GetMessageId(eventid), str);
}

// An empty slot is normal, for example when a reply comes for a kind never requested, and is
// skipped silently. The copy matters when a handler repeats its own request: SendRequest then
// assigns to the slot while the old function is still running.
void ChannelSDKComponent::RunSlot(const ResultHandler& slot, int code) {
  if (!slot) return;
  ResultHandler run = slot;  // the handler may replace its own slot
  run(code);
}

// Finds the slot first and reads the message second, so an unrouted event is reported as such
// whatever its content. Reply 105, for example, arrives here on the OPPO component as event 5, and
// SlotFor gives ADVideoCallback.
void ChannelSDKComponent::HandlerCallBack(int eventId, const nlohmann::json& msg) {
  ResultHandler* slot = SlotFor(eventId);
  if (!slot) {
    // The number logged is the event without the channel base; the channel shows in the error
    // text.
    eng::Log::Error("{}{}", error_text_, eventId);
    return;
  }
  eng::JsonReader reader("host reply");
  std::int32_t code = 0;
  // On failure the handler is not run at all, so the starting 0 in `code` never reaches it as a
  // result.
  if (!reader.ReadMember(msg, "iPararm1", code, eng::JsonNeed::Required)) {
    eng::Log::Error("{}; dropped", reader.Error());
    return;
  }
  // The slot is read at this moment, not when the request was sent, so the latest handler of that
  // kind gets the code.
  RunSlot(*slot, code);
}

// --- OPPO -----------------------------------------------------------------------
OPPOSDKComponent::OPPOSDKComponent() : ChannelSDKComponent(100, "PlatformMessage.PLATFORM_OPPO No EventId:") {}
void OPPOSDKComponent::OPPOCommon(int eventid) { SendEvent("OPPO OPPOCommon =>", eventid); }
// The pattern of all the request methods below: the slot named here must be the one SlotFor
// returns for the same event number. Event 1 with base 100 goes out as 101.
void OPPOSDKComponent::OPPOADInit(const RequestText& strJson, ResultHandler callback) {
  SendRequest("OPPO AD init =>", ADInitCallback, std::move(callback), EVENT_INITAD, strJson);
}
void OPPOSDKComponent::OPPOGameCenterInit(const RequestText& str, ResultHandler callback) {
  SendRequest("OPPO GameCenter Init =>", GameCenterCallback, std::move(callback), EVENT_INITGAMECENTER, str);
}
void OPPOSDKComponent::OPPOADVideoPlay(const RequestText& str, ResultHandler callback) {
  SendRequest("OPPO video play  =>", ADVideoCallback, std::move(callback), EVENT_ADVIDEO, str);
}
void OPPOSDKComponent::OPPOADInsterVideoPlay(const RequestText& str, ResultHandler callback) {
  SendRequest("OPPO inster video play  =>", ADInsterVideoCallback, std::move(callback), EVENT_ADINSERTVIDEO, str);
}
// Returns the address of the member, not a copy, so the caller sees the handler stored last. Only
// events with a slot are listed; the login event 7 has none on this channel and its reply ends in
// the error log.
ResultHandler* OPPOSDKComponent::SlotFor(int eventId) {
  switch (eventId) {
    case EVENT_INITAD:
      return &ADInitCallback;
    case EVENT_INITGAMECENTER:
      return &GameCenterCallback;
    case EVENT_ADVIDEO:
      return &ADVideoCallback;
    case EVENT_ADINSERTVIDEO:
      return &ADInsterVideoCallback;
    default:
      return nullptr;
  }
}

// --- VIVO -----------------------------------------------------------------------
VIVOSDKComponent::VIVOSDKComponent() : ChannelSDKComponent(200, "PlatformMessage.PLATFORM_VIVO No EventId:") {}
void VIVOSDKComponent::VIVOCommon(int eventid) { SendEvent("VIVO VIVOCommon =>", eventid); }
void VIVOSDKComponent::VIVOADInit(const RequestText& strJson, ResultHandler callback) {
  SendRequest("VIVO AD init =>", ADInitCallback, std::move(callback), EVENT_INITAD, strJson);
}
void VIVOSDKComponent::VIVOGameCenterInit(const RequestText& str, ResultHandler callback) {
  SendRequest("VIVO GameCenter Init =>", GameCenterCallback, std::move(callback), EVENT_INITGAMECENTER, str);
}
void VIVOSDKComponent::VIVOADVideoPlay(const RequestText& str, ResultHandler callback) {
  SendRequest("VIVO video play  =>", ADVideoCallback, std::move(callback), EVENT_ADVIDEO, str);
}
void VIVOSDKComponent::VIVOADInsterVideoPlay(const RequestText& str, ResultHandler callback) {
  SendRequest("VIVO inster video play  =>", ADInsterVideoCallback, std::move(callback), EVENT_ADINSERTVIDEO, str);
}
// Routes the same four events as OPPO. The numbers 9 and 10 name other things here than there, but
// neither channel routes them.
ResultHandler* VIVOSDKComponent::SlotFor(int eventId) {
  switch (eventId) {
    case EVENT_INITAD:
      return &ADInitCallback;
    case EVENT_INITGAMECENTER:
      return &GameCenterCallback;
    case EVENT_ADVIDEO:
      return &ADVideoCallback;
    case EVENT_ADINSERTVIDEO:
      return &ADInsterVideoCallback;
    default:
      return nullptr;
  }
}

// --- Huawei ---------------------------------------------------------------------
HUAWEISDKComponent::HUAWEISDKComponent() : ChannelSDKComponent(300, "PlatformMessage.PLATFORM_HUAWEI No EventId:") {}
void HUAWEISDKComponent::HUAWEICommon(int eventid) { SendEvent("HUAWEI HUAWEICommon =>", eventid); }
void HUAWEISDKComponent::HUAWEIADInit(const RequestText& strJson, ResultHandler callback) {
  SendRequest("HUAWEI AD init =>", ADInitCallback, std::move(callback), EVENT_INITAD, strJson);
}
void HUAWEISDKComponent::HUAWEIGameCenterInit(const RequestText& str, ResultHandler callback) {
  SendRequest("HUAWEI GameCenter Init =>", GameCenterCallback, std::move(callback), EVENT_INITGAMECENTER, str);
}
void HUAWEISDKComponent::HUAWEIADVideoPlay(const RequestText& str, ResultHandler callback) {
  SendRequest("HUAWEI video play  =>", ADVideoCallback, std::move(callback), EVENT_ADVIDEO, str);
}
// The login has its own slot, declared in this class and not in the shared base, since not every
// channel has one. It goes out as 300 + 7 = 307.
void HUAWEISDKComponent::HUAWEILogin(const RequestText& str, ResultHandler callback) {
  SendRequest("HUAWEI Login =>", HWLoginCallback, std::move(callback), EVENT_HWLOGIN, str);
}
void HUAWEISDKComponent::HUAWEIADInsterVideoPlay(const RequestText& str, ResultHandler callback) {
  SendRequest("HUAWEI inster video play  =>", ADInsterVideoCallback, std::move(callback), EVENT_ADINSERTVIDEO, str);
}
// The one channel here that routes both the login (7) and the interstitial video (8).
ResultHandler* HUAWEISDKComponent::SlotFor(int eventId) {
  switch (eventId) {
    case EVENT_INITAD:
      return &ADInitCallback;
    case EVENT_INITGAMECENTER:
      return &GameCenterCallback;
    case EVENT_ADVIDEO:
      return &ADVideoCallback;
    case EVENT_HWLOGIN:
      return &HWLoginCallback;
    case EVENT_ADINSERTVIDEO:
      return &ADInsterVideoCallback;
    default:
      return nullptr;
  }
}

// --- Ohayoo ---------------------------------------------------------------------
OhayooSDKComponent::OhayooSDKComponent() : ChannelSDKComponent(400, "PlatformMessage.PLATFORM_Ohayoo No EventId:") {}
void OhayooSDKComponent::OhayooCommon(int eventid) { SendEvent("Ohayoo OhayooCommon =>", eventid); }
void OhayooSDKComponent::OhayooADInit(const RequestText& strJson, ResultHandler callback) {
  SendRequest("Ohayoo AD init =>", ADInitCallback, std::move(callback), EVENT_INITAD, strJson);
}
void OhayooSDKComponent::OhayooGameCenterInit(const RequestText& str, ResultHandler callback) {
  SendRequest("Ohayoo GameCenter Init =>", GameCenterCallback, std::move(callback), EVENT_INITGAMECENTER, str);
}
void OhayooSDKComponent::OhayooADVideoPlay(const RequestText& str, ResultHandler callback) {
  SendRequest("Ohayoo video play  =>", ADVideoCallback, std::move(callback), EVENT_ADVIDEO, str);
}
// Uses this class's own HWLoginCallback, a separate member from the Huawei one, so logins on the
// two channels cannot overwrite each other's handler.
void OhayooSDKComponent::OhayooLogin(const RequestText& str, ResultHandler callback) {
  SendRequest("Ohayoo Login =>", HWLoginCallback, std::move(callback), EVENT_OYLOGIN, str);
}
// Event 8 means an account switch on this channel, so it must not be led to the video slot.
ResultHandler* OhayooSDKComponent::SlotFor(int eventId) {
  switch (eventId) {
    case EVENT_INITAD:
      return &ADInitCallback;
    case EVENT_INITGAMECENTER:
      return &GameCenterCallback;
    case EVENT_ADVIDEO:
      return &ADVideoCallback;
    case EVENT_OYLOGIN:
      return &HWLoginCallback;
    default:
      return nullptr;  // event 8 too, though there is an interstitial-video slot
  }
}

// --- XiaoMi ---------------------------------------------------------------------
XiaoMiSDKComponent::XiaoMiSDKComponent() : ChannelSDKComponent(500, "PlatformMessage.PLATFORM_XiaoMi No EventId:") {}
// Suits events whose result the game does not wait for, such as EVENT_NATIVE, which goes out as
// 508.
void XiaoMiSDKComponent::XiaoMiCommon(int eventid) { SendEvent("XiaoMi XiaoMiCommon =>", eventid); }
void XiaoMiSDKComponent::XiaoMiADInit(const RequestText& strJson, ResultHandler callback) {
  SendRequest("XiaoMi AD init =>", ADInitCallback, std::move(callback), EVENT_INITAD, strJson);
}
void XiaoMiSDKComponent::XiaoMiGameCenterInit(const RequestText& str, ResultHandler callback) {
  SendRequest("XiaoMi GameCenter Init =>", GameCenterCallback, std::move(callback), EVENT_INITGAMECENTER, str);
}
void XiaoMiSDKComponent::XiaoMiADVideoPlay(const RequestText& str, ResultHandler callback) {
  SendRequest("XiaoMi video play  =>", ADVideoCallback, std::move(callback), EVENT_ADVIDEO, str);
}
void XiaoMiSDKComponent::XiaoMiLogin(const RequestText& str, ResultHandler callback) {
  SendRequest("XiaoMi Login =>", HWLoginCallback, std::move(callback), EVENT_OYLOGIN, str);
}
// Event 8 is EVENT_NATIVE here, not the interstitial video, and has no slot: a reply 508 is logged
// as an error.
ResultHandler* XiaoMiSDKComponent::SlotFor(int eventId) {
  switch (eventId) {
    case EVENT_INITAD:
      return &ADInitCallback;
    case EVENT_INITGAMECENTER:
      return &GameCenterCallback;
    case EVENT_ADVIDEO:
      return &ADVideoCallback;
    case EVENT_OYLOGIN:
      return &HWLoginCallback;
    default:
      return nullptr;
  }
}

}  // namespace Vornak
