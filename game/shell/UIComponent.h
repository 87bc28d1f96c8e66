#pragma once
// UIComponent: the start screen's channel flow, on the child "Canvas" of the
// entry object. GameEntry calls OnShow once, at the entry's first frame.
#include "engine/core/fields.h"
#include "engine/core/object.h"

namespace Vornak {

class UIComponent : public eng::Component {
 public:
  eng::Ref<eng::Object> mysdk;         // the shell object kept across the scene change
  eng::Ref<eng::Object> pag_Advise;    // the notice page, shown while a scene loads
  eng::Ref<eng::Object> pag_Protocol;  // the protocol page (user agreement, privacy policy)

  // Builds the start screen and starts the channel chain.
  void OnShow();

  static void DescribeFields(eng::Fields<UIComponent>& f) {
    f.Add("mysdk", &UIComponent::mysdk).Add("pag_Advise", &UIComponent::pag_Advise).Add("pag_Protocol", &UIComponent::pag_Protocol);
  }
};

}  // namespace Vornak
