#include "game/shell/UIComponent.h"

namespace Vornak {

void UIComponent::OnShow() {}

}  // namespace Vornak
