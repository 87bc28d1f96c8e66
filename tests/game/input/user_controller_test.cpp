// The generated wrapper of the "UserController" asset: the shipped maps,
// actions and schemes as tabled, callback interfaces, and construction
// from an asset that lacks what the wrapper names.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/text_file.h"
#include "engine/input/input.h"
#include "game/input/UserController.h"

namespace {

// Checks the wrapper in three states: freshly built, with callback interfaces attached, and built
// from damaged text. The first test compares maps and actions by name and order, using the helper
// below to turn a map into a list of names. The second runs an engine, queues key changes and
// reads a recorder after each frame. The last edits a copy of the shipped JSON in memory and
// expects the constructor to throw and log what it could not find.
std::vector<std::string> Names(const eng::InputActionMap& m) {
  std::vector<std::string> out;
  for (const auto& a : m.actions()) out.push_back(a->name());
  return out;
}

// Records the player map's callbacks it cares about.
struct Recorder : UserController::IPlayerActionMapActions {
  // One entry per callback in order of arrival, written as action and phase, such as
  // "Action1:Started".
  std::vector<std::string> calls;
  void Note(const char* what, const eng::ActionContext& c) {
    calls.push_back(std::string(what) + ":" + std::string(eng::ActionPhaseName(c.phase())));
  }
  void OnMove(const eng::ActionContext& c) override { Note("Move", c); }
  void OnTurn_Left(const eng::ActionContext&) override {}
  void OnTurn_Right(const eng::ActionContext&) override {}
  void OnTurn_Vertical(const eng::ActionContext&) override {}
  void OnTurn_Horizontal(const eng::ActionContext&) override {}
  void OnAction1(const eng::ActionContext& c) override { Note("Action1", c); }
  void OnAction2(const eng::ActionContext&) override {}
  void OnAction3(const eng::ActionContext&) override {}
  void OnAction4(const eng::ActionContext&) override {}
  void OnAction5(const eng::ActionContext&) override {}
  void OnAction6(const eng::ActionContext&) override {}
  void OnAction7(const eng::ActionContext&) override {}
  void OnAction8(const eng::ActionContext&) override {}
  void OnAction9(const eng::ActionContext&) override {}
  void OnAction10(const eng::ActionContext&) override {}
  void OnAction11(const eng::ActionContext&) override {}
  void OnAction12(const eng::ActionContext&) override {}
  void OnAction13(const eng::ActionContext&) override {}
  void OnAction14(const eng::ActionContext&) override {}
  void OnAction15(const eng::ActionContext&) override {}
};

TEST(UserControllerWrapper, HoldsTheFiveMapsAndBothSchemesAsTabled) {
  UserController uc;
  std::vector<std::string> player = {"Move", "Turn_Left", "Turn_Right", "Turn_Vertical", "Turn_Horizontal"};
  // Five named actions plus Action1 to Action15 make the 20 counted in the total below.
  for (int i = 1; i <= 15; ++i) player.push_back("Action" + std::to_string(i));
  EXPECT_EQ(Names(*uc.PlayerActionMap().Get()), player);
  EXPECT_EQ(Names(*uc.MoveEditorMap().Get()),
            (std::vector<std::string>{"Save_Move", "Delete", "Focus_Camera", "Left_Click", "Drag_Select", "Copy",
                                      "Paste", "Back", "EditMode_Rotate", "EditMode_Move"}));
  EXPECT_EQ(uc.ReplayMap().Get()->actions().size(), 11u);
  EXPECT_EQ(Names(*uc.Generic().Get()), (std::vector<std::string>{"OpenMenu", "Back"}));
  EXPECT_EQ(Names(*uc.General().Get()), (std::vector<std::string>{"Chat", "Restart"}));
  // The sum over all maps, 45, would also reveal an action in some map beyond the five compared
  // here.
  EXPECT_EQ(uc.actions().size(), 20u + 10u + 11u + 2u + 2u);

  EXPECT_EQ(uc.GamepadScheme().bindingGroup, "Gamepad");
  ASSERT_EQ(uc.KeyboardAndMouseScheme().devices.size(), 2u);
  EXPECT_EQ(uc.KeyboardAndMouseScheme().devices[1].path, "<Mouse>");
  EXPECT_FALSE(uc.KeyboardAndMouseScheme().devices[0].optional);

  // Spot checks of the table: types, processors, bindings and groups.
  eng::InputAction* move = uc.PlayerActionMap().Move();
  EXPECT_EQ(move->type(), eng::ActionType::Value);
  EXPECT_EQ(move->expectedControlType(), "Vector2");
  const auto& pb = uc.PlayerActionMap().Get()->bindings();
  // A composite takes one entry for itself and one for each of its parts: 0 is the WASD head, 1 to
  // 4 are its directions, and so the stick's own binding comes at 5.
  EXPECT_EQ(pb[0].path, "2DVector");
  EXPECT_EQ(pb[0].name, "WASD");
  EXPECT_EQ(pb[1].groups, (std::vector<std::string>{"KeyboardAndMouse"})) << "up";
  EXPECT_TRUE(pb[2].groups.empty()) << "down";
  EXPECT_EQ(pb[5].path, "<Gamepad>/leftStick");
  eng::InputAction* found = nullptr;
  // The search pattern sets only the path. The index returned counts within the found action's own
  // bindings, not within the map.
  int index = uc.FindBinding(eng::InputBinding{.path = "<Mouse>/delta/x"}, &found);
  ASSERT_EQ(found, uc.PlayerActionMap().Turn_Horizontal());
  EXPECT_EQ(index, 0);
  // bindingIndices turns the action's binding 0 into its place in the map's list, which is what pb
  // is indexed by.
  EXPECT_EQ(pb[static_cast<std::size_t>(found->bindingIndices()[0])].processors, "Scale(factor=0.1)");
  // An action can be looked up by its bare name or, as in the next check, by map and action joined
  // with a slash.
  EXPECT_EQ(uc.FindAction("Action8"), uc.PlayerActionMap().Action8());
  EXPECT_EQ(uc.FindAction("ReplayMap/SetCameraMode3")->bindingIndices().size(), 1u);
  EXPECT_EQ(uc.General().Restart()->bindingIndices().size(), 0u);
  // "Back" exists in two maps, so the action is taken from Generic rather than looked up by its
  // name.
  EXPECT_TRUE(uc.Contains(uc.Generic().Back()));
  // A missing name gives null by default; the second argument turns that into an exception.
  EXPECT_FALSE(uc.FindAction("Jump"));
  EXPECT_THROW(uc.FindAction("Jump", true), std::runtime_error);
}

TEST(UserControllerWrapper, CallbackInterfacesFollowAddRemoveAndSet) {
  eng::Engine engine;
  UserController uc;
  // No player component picks a scheme in this test, so it is chosen by hand.
  uc.asset->UseControlScheme("KeyboardAndMouse");
  Recorder a, b;
  auto map = uc.PlayerActionMap();
  map.AddCallbacks(&a);
  // If the repeat were registered too, the one key press below would leave four entries in a.calls
  // instead of two.
  map.AddCallbacks(&a);  // ignored: registered already
  map.AddCallbacks(nullptr);
  map.Enable();
  EXPECT_TRUE(map.enabled());
  auto& input = eng::InputSystem::Of(engine);
  // Queued changes take effect in the next RunFrame, so each step queues first, runs one frame and
  // then reads the calls.
  input.QueueControl("<Keyboard>/j", 1.0f);
  engine.RunFrame(1 / 60.0f);
  EXPECT_EQ(a.calls, (std::vector<std::string>{"Action1:Started", "Action1:Performed"}));
  // Replaces every registered interface with b. The key J is still down at this point, so b
  // receives the Canceled of a press whose start went to a.
  map.SetCallbacks(&b);
  input.QueueControl("<Keyboard>/j", 0.0f);
  input.QueueControl("<Keyboard>/w", 1.0f);
  engine.RunFrame(1 / 60.0f);
  EXPECT_EQ(a.calls.size(), 2u) << "forgotten by SetCallbacks";
  // J was queued before W, yet Move's calls come before Action1's; the exact comparison makes this
  // order part of the test.
  EXPECT_EQ(b.calls, (std::vector<std::string>{"Move:Started", "Move:Performed", "Action1:Canceled"}));
  map.RemoveCallbacks(&b);
  map.RemoveCallbacks(&a);  // not registered: nothing
  input.QueueControl("<Keyboard>/w", 0.0f);
  engine.RunFrame(1 / 60.0f);
  // The release of W would have added a Move:Canceled had b still been registered.
  EXPECT_EQ(b.calls.size(), 3u);
  uc.Dispose();
  EXPECT_FALSE(uc.asset);
}

TEST(UserControllerWrapper, AnAssetLackingAMapOrAnActionFailsAtConstructionNamingIt) {
  std::string text, error;
  // The directory macro is joined to the path at compile time, so the test does not depend on the
  // working directory.
  ASSERT_TRUE(eng::ReadTextFile(BRAWLER_SOURCE_DIR "/assets/resources/Input/UserController.json", text, error));
  struct Case {
    std::string from, to, named;
  };
  const Case cases[] = {{"\"name\": \"ReplayMap\"", "\"name\": \"ReplayMap2\"", "no action map \"ReplayMap\""},
                        {"\"name\": \"Action15\"", "\"name\": \"Action16\"", "no action \"PlayerActionMap/Action15\""}};
  for (const Case& c : cases) {
    std::string broken = text;
    auto at = broken.find(c.from);
    // Stops if the file no longer contains the exact text, spacing included; otherwise nothing
    // would be broken and the case would test the intact asset.
    ASSERT_NE(at, std::string::npos);
    // Only the first occurrence is renamed, and the new name keeps the JSON valid, so the failure
    // comes from the lookup and not from parsing.
    broken.replace(at, c.from.size(), c.to);
    // Made anew for each case, so an error logged by the first cannot satisfy the check of the
    // second.
    eng::LogCapture log;
    try {
      UserController uc(broken);
      // Reached only if the constructor did not throw.
      ADD_FAILURE() << "constructed without " << c.named;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
    }
    EXPECT_TRUE(log.Contains(eng::LogLevel::Error, c.named));
  }
  EXPECT_THROW(UserController("not json"), std::runtime_error);
}

}  // namespace
