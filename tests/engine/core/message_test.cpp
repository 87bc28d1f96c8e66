// Named operations called on one component (the scenario runner's `call`):
// only that component runs, a base type's operations apply to derived ones,
// and a component that cannot take the call says so instead of running.
#include "engine/core/message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/engine.h"

namespace {

class Door : public eng::Component {
 public:
  void Open() { calls.push_back("open"); }
  void Say(const std::string& text) { calls.push_back("say " + text); }
  std::vector<std::string> calls;
};
class SlidingDoor : public Door {
 public:
  void Slide() { calls.push_back("slide"); }
};

TEST(CallOperation, RunsOnTheOneComponentAndListsWhatItsTypeHas) {
  eng::RegisterOperation<Door>("MsgTestOpen", &Door::Open);
  eng::RegisterOperation<Door>("MsgTestSay", &Door::Say);
  eng::RegisterOperation<SlidingDoor>("MsgTestSlide", &SlidingDoor::Slide);
  eng::Engine engine;
  eng::Object* hall = engine.CreateObject("Hall");
  Door* front = hall->AddComponent<Door>();
  SlidingDoor* back = hall->AddComponent<SlidingDoor>();

  EXPECT_TRUE(eng::CallOperation(*back, "MsgTestOpen"));  // a base type's operation
  EXPECT_TRUE(eng::CallOperation(*back, "MsgTestSay", "hello there"));
  EXPECT_TRUE(eng::CallOperation(*back, "MsgTestSlide"));
  EXPECT_FALSE(eng::CallOperation(*front, "MsgTestSlide"));  // not a Door's
  EXPECT_FALSE(eng::CallOperation(*front, "MsgTestNoSuch"));
  EXPECT_EQ(front->calls, std::vector<std::string>{});
  EXPECT_EQ(back->calls, (std::vector<std::string>{"open", "say hello there", "slide"}));

  auto names = eng::OperationNames(*back);
  for (const char* op : {"MsgTestOpen", "MsgTestSay", "MsgTestSlide"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), op), names.end()) << op;
  }
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  names = eng::OperationNames(*front);
  EXPECT_EQ(std::find(names.begin(), names.end(), "MsgTestSlide"), names.end());
  EXPECT_EQ(back->calls.size(), 3u);  // listing calls nothing

  engine.DestroyNow(back);
  EXPECT_FALSE(eng::CallOperation(*back, "MsgTestOpen"));  // destroyed (its memory lives to the frame's end)
}

}  // namespace
