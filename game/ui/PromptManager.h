#pragma once
// The one prompt box of the game, raised with one static call:
//
//   PromptManager::SetPrompt("体力不足", "是否观看广告\n增加 1 点体力值", true, {}, [] { /* watch a video */ });
//
// Arguments (after the title and the text; a "\n" in the text breaks the line):
//   _hasBtn           true: confirm and cancel buttons; false: none, and the box fades out after 1.5 s
//   _callBack         runs first on confirm, only when isLogin is true
//   _confirmCallBack  runs on confirm, after the other confirm handlers
//   _fadeEndCallBack  without buttons: runs when the fade has ended; with
//                     buttons: replaces closing the box on cancel (and close)
//   isLogin           true: confirm closes the box; false: it stays open and _callBack is dropped
//
// The windows are copies of "UI/Wnd/PromptWnd" under the scene object tagged
// "PromptParent" (looked up again whenever the one found before has gone). A
// hidden box at the head of the queue is reused first, else the box last made
// for the same title, else a new one is made. Boxes gone with their scene are
// dropped from the queue and the title map. Missing asset or parent: the error
// "没有获取到 Prompt 预制体" and nothing is shown.
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "engine/core/data_file.h"
#include "engine/core/handler.h"
#include "engine/core/object.h"
#include "game/ui/PromptWnd.h"

class PromptManager {
 public:
  static void SetPrompt(const std::string& _title, const std::string& _content, bool _hasBtn = false,
                        eng::Action _callBack = {}, eng::Action _confirmCallBack = {},
                        eng::Action _fadeEndCallBack = {}, bool isLogin = true);
  // Starts the hide of the box at the head of the queue, if it is shown.
  static void ClosePrompt();

  static inline std::shared_ptr<const eng::DataFile> WndAsset;
  static inline eng::Ref<eng::Object> promptParent;
  static inline std::deque<eng::Ref<PromptWnd>> promptQueue;
  static inline std::map<std::string, eng::Ref<PromptWnd>> PromptWndDict;

  // Tests: back to the state at process start.
  static void ResetForTests();

 private:
  static void Prune();
};
