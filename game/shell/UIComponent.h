#pragma once
// UIComponent: the start screen's channel flow, on the child "Canvas" of the
// entry object. GameEntry calls OnShow once, at the entry's first frame.
//
// OnShow fills the notice page (rights lines, age badge, channel image) and
// the protocol page, then either
//  - consent stored ("IsAgree" present): opens the consent gate, puts the
//    protocol page into its agreed layout and starts the channel chain;
//  - no consent yet: shows the protocol page with agree (OnClickBtnOK) and
//    disagree (OnClickBtnNO, quits); nothing leaves the device, and "IsAgree"
//    is written only by agreeing, which opens the gate and starts the chain.
// A development build ("dev_server") shows no pages, sends nothing and enters
// the game `delay` seconds after OnShow.
//
// The channel chain, each step only on result code 1 from the host:
//   ad init -> (OPPO, VIVO: splash) game centre -> Huawei: login -> splash
//   -> gameIn `delay` seconds (game time) later, which loads build index 1
//   behind the notice page. A failed Huawei login shows the login page (exit
//   or retry, without limit); any other failure leaves the player on the
//   start screen, the code in the log.
//
// Main thread only; result handlers run in the bridge's per-frame dispatch
// and do nothing once this component is gone.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/widgets.h"

namespace Vornak::ADParam {
class AdParamScriptObject;
}

namespace Vornak {

class UIComponent : public eng::Component {
 public:
  // The ad parameter asset; "广告参数SO" is loaded at creation.
  std::shared_ptr<const ADParam::AdParamScriptObject> startAllData;
  eng::Ref<eng::Object> mysdk;              // the shell object kept across the scene change
  eng::Ref<eng::Object> pag_Advise;         // the notice page; its first three children are the variants
  eng::Ref<eng::Object> pag_Protocol;       // user agreement and privacy policy
  eng::Ref<eng::Object> pag_hwlogin;        // Huawei login page: children "BtnExit", "BtnEnter"
  eng::Ref<eng::Button> btn_close;          // closes the protocol page
  eng::Ref<eng::Button> btn_ok;             // agree
  eng::Ref<eng::Button> btn_no;             // disagree
  eng::Ref<eng::Object> pag_btn;            // the row of agree and disagree
  eng::Ref<eng::RectTransform> rt_mask;     // the visible window of the protocol text
  eng::Ref<eng::RectTransform> rt_content;  // the scrolled content; one protocol child per channel
  eng::Ref<eng::Label> text_protocol;       // generic text with "@Pararm1" (company) and "@Pararm2" (contact)
  std::string comp;                         // rights-holder line (from the asset)
  std::string versionNum;                   // registration-number line (from the asset)
  eng::Ref<eng::Label> adviseComp;          // shows comp; its first child shows versionNum
  eng::Ref<eng::Label> adviseNUM;           // that first child, found by OnShow
  int32_t ageIndex = 12;                    // 8, 12 or 16 (from the asset)
  eng::Ref<eng::Object> age;                // badges for 8, 12 and 16, in this order
  float delay = 3;                          // seconds of game time from the last step to gameIn

  void OnCreate() override;
  void OnShow();
  // Shows the channel's image and protocol text (nothing for channel 0 or unknown ones).
  void initoffcial();
  void OnClickBtnClose();
  void OnClickBtnNO();
  void OnClickBtnOK();
  void PlatformADinitCallBack(int code);
  void PlatformGameCenterinitCallBack(int code);
  void PlatformHWloginCallBack(int code);
  void gameIn();

  // The badge index shown for a rating: (rating - 4) / 4, 1-based; 0 or out of range shows none.
  static int AgeBadgeNumber(int32_t rating) { return (rating - 4) / 4; }

  static void DescribeFields(eng::Fields<UIComponent>& f);

 private:
  void ApplyAgreedLayout();
  void StartChannelChain();
  void OnClickBtnEnter();  // the login page's retry
  // A result handler that calls `member` while this component lives.
  std::function<void(int)> Bound(void (UIComponent::*member)(int));
};

}  // namespace Vornak
