/*
 * Makes each newly created window group the current one.
 */
#include "game/framework/UIGroup.h"

void UIGroup::OnCreate() { UIMgr::CurrentUIGroup = this; }
