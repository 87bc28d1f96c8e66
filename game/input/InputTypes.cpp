/*
 * Makes the input components known to the engine by name, together with InputMono's action
 * handlers and the value names of one enum. The engine's own input types are registered before the
 * game's.
 */
#include "game/input/InputTypes.h"

#include "engine/core/fields.h"
#include "engine/input/input.h"
#include "engine/input/player_input.h"
#include "game/input/InputMono.h"
#include "game/input/OnScreenControls.h"
#include "game/input/StickController.h"
#include "game/input/Touchpad.h"

void RegisterGameInputTypes() {
  eng::RegisterInputTypes();
  eng::RegisterComponent<InputMono>("InputMono");
  // These strings are separate from the C++ identifiers: renaming a method does not rename its
  // registered handler.
  eng::RegisterActionHandler<InputMono>("Move", &InputMono::Move);
  eng::RegisterActionHandler<InputMono>("Attack1", &InputMono::Attack1);
  eng::RegisterActionHandler<InputMono>("Attack2", &InputMono::Attack2);
  eng::RegisterActionHandler<InputMono>("Attack3", &InputMono::Attack3);
  eng::RegisterActionHandler<InputMono>("Attack5", &InputMono::Attack5);
  eng::RegisterActionHandler<InputMono>("Attack8", &InputMono::Attack8);
  eng::RegisterActionHandler<InputMono>("RotateY_Q", &InputMono::RotateY_Q);
  eng::RegisterActionHandler<InputMono>("RotateY_E", &InputMono::RotateY_E);
  // The values must match the bit mask that Touchpad::OnDrag tests: 1 is horizontal, 2 is
  // vertical, and 3 = 1 | 2 is both.
  eng::RegisterEnumNames<ControlMovementDirection>({{"Horizontal", 1}, {"Vertical", 2}, {"Both", 3}});
  eng::RegisterComponent<StickController>("StickController");
  eng::RegisterComponent<Touchpad>("Touchpad");
  eng::RegisterComponent<OnScreenControls>("OnScreenControls");
  eng::RegisterComponent<OnScreenStick>("OnScreenStick");
  eng::RegisterComponent<OnScreenButton>("OnScreenButton");
}
