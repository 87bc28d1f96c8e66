#pragma once
// StartAll: a self-contained notice-and-consent flow with its own panel.
//
// At its first frame it finds its pages by name under StartAllPanel ("advise"
// with "age", "accession", "company"; "YS" with "ysok", "ysno", "ysknow" and
// "Scroll View"), shows the badge of `age` and the notice texts, and then:
//  - InAdvise false: hides the panel; nothing else happens;
//  - consent not stored (StorageKey <= 0): empties the settings store and
//    shows the privacy page after 3 s; "ysok" stores consent, opens the
//    consent gate and loads build index 1; "ysno" does nothing; "ysknow"
//    stores consent and hides the panel;
//  - consent stored: opens the consent gate and loads build index 1 after 3 s.
// YSAgain, HWLogin and ExitGame are entry points for buttons and the host.
// Main thread only; the timed steps count game time.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "engine/ui/widgets.h"

namespace Vornak::ADParam {

class AdParamScriptObject;

class StartAll : public eng::Component {
 public:
  bool InAdvise = true;
  eng::Ref<eng::Object> StartAllPanel;
  std::shared_ptr<const AdParamScriptObject> startAllData;  // "广告参数SO", loaded at creation
  std::string YSCompany = "沃纳克互娱（上海）有限公司";
  std::string company = "著作权人：沃纳克互娱（上海）有限公司";
  std::string accession = "软件著作权登记号：2026SR0417263";
  int32_t age = 12;
  std::string StorageKey = "tavo";
  eng::Ref<eng::Object> advise;  // found at the first frame
  eng::Ref<eng::Object> YS;
  eng::Ref<eng::Button> ysok, ysno, ysknow;
  eng::Ref<eng::Object> ageP;

  void OnCreate() override;
  void OnFirstFrame() override;
  void YSshow();
  void finish();
  // Asks the host to show the privacy policy (request -2, allowed before consent).
  void YSAgain();
  void HWLogin(bool loginSuccess, bool canPlay);
  void ExitGame();

  static void DescribeFields(eng::Fields<StartAll>& f);

 private:
  void StoreConsent();
};

}  // namespace Vornak::ADParam
