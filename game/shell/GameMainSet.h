#pragma once
// GameMainSet: the channel settings panel. It shows the channel and the
// contact line, a privacy-policy button (the start screen's protocol page),
// on OPPO a more-games button, and behind btn_start a page of SDK test
// buttons: button i sends test operation SDKi through the current channel's
// component, in the frame after the click. Rewarded videos that pay out count
// in `video` ("视频奖励数:N"). In a development build ("dev_server") the
// privacy and more-games buttons are hidden and the test buttons locked.
// `cube` spins while the panel exists. Main thread only.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "engine/ui/widgets.h"

class GameMainSet : public eng::Component {
 public:
  // The test buttons the panel needs.
  static constexpr std::size_t kTestButtons = 11;

  eng::Ref<eng::Object> cube;    // spins
  eng::Ref<eng::Label> channel;  // the channel name
  eng::Ref<eng::Label> emil;     // contact line with "@Pararm1"; its parent is the contact block
  eng::Ref<eng::Label> video;    // the rewarded-video counter
  eng::Ref<eng::Object> start;   // front page
  eng::Ref<eng::Object> test;    // test page
  eng::Ref<eng::Button> btn_more;
  eng::Ref<eng::Button> btn_yszc;
  eng::Ref<eng::Button> btn_start;
  std::vector<eng::Ref<eng::Button>> btns;  // btns[i] is test button i + 1
  int32_t videoNum = 0;                     // not stored

  void OnFirstFrame() override;
  void OnFrame() override;

  // Runs SDK<id> in the next frame (ids 1 to 11; others are an error).
  void OnClickBtns(int id);
  void SDK1();
  void SDK2();
  void SDK3();
  void SDK4();
  void SDK5();
  void SDK6();
  void SDK7();
  void SDK8();
  void SDK9();
  void SDK10();
  void SDK11();
  void OnClickBtnStart();
  void OnClickBtnReturn();
  void OnClickBtnYSZC();

  static void DescribeFields(eng::Fields<GameMainSet>& f);

 private:
  void Common(int eventid);  // the current channel's event-only request
  void VideoCounted(int code);
  std::function<void(int)> Counted();
  void Lock(std::size_t button_number);  // test button number (1-based) made non-interactable
};

// A stand-alone more-games button: shown on OPPO or in an OPPO package; sends 112.
class MoreBtn : public eng::Component {
 public:
  void OnFirstFrame() override;
  void MoreGameBtnOnClick();
};

// Marks the privacy button; no behaviour of its own.
class PrivacyBtn : public eng::Component {};

// Opens and closes the settings panel, the window "SettingsPanel" (asset
// "UI/SettingsPanel") of the UIManager, through the named operations
// "OpenSettingsPanel" and "CloseSettingsPanel" that buttons call.
class SettingsPanelLink : public eng::Component {
 public:
  static constexpr const char* kWindowName = "SettingsPanel";
  void OpenSettingsPanel();
  void CloseSettingsPanel();
};
