/*
 * Finds or makes the box for each prompt and hands it the text and callbacks. SetPrompt first
 * secures the asset and parent, then prunes dead references, then picks a box; the queue and the
 * title map are shared static state that outlives scenes, hence the pruning.
 */
#include "game/ui/PromptManager.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "game/ui/WindowAsset.h"

namespace {
constexpr const char* kPromptAsset = "UI/Wnd/PromptWnd";
}

void PromptManager::ResetForTests() {
  WndAsset.reset();
  promptParent = nullptr;
  promptQueue.clear();
  PromptWndDict.clear();
}

// Must run before the head of the queue is dereferenced, since a box destroyed with its scene
// leaves an empty reference behind.
void PromptManager::Prune() {
  std::erase_if(promptQueue, [](const eng::Ref<PromptWnd>& w) { return !w; });
  std::erase_if(PromptWndDict, [](const auto& entry) { return !entry.second; });
}

void PromptManager::SetPrompt(const std::string& _title, const std::string& _content, bool _hasBtn,
                              eng::Action _callBack, eng::Action _confirmCallBack, eng::Action _fadeEndCallBack,
                              bool isLogin) {
  eng::Engine& engine = eng::Engine::Current();
  // Loaded once and kept; after a failed load the pointer is still null, so the next prompt tries
  // again.
  if (!WndAsset) WndAsset = engine.GetResources().LoadPrefab(kPromptAsset);
  if (!promptParent || promptParent->IsDestroyPending()) promptParent = engine.FindWithTag("PromptParent");
  if (!WndAsset || !promptParent) {
    eng::Log::Error("没有获取到 Prompt 预制体");
    return;
  }
  Prune();

  PromptWnd* wnd = nullptr;
  // Only the head is examined: a hidden box further back is not considered here.
  if (!promptQueue.empty() && !promptQueue.front()->Owner()->ActiveSelf()) {
    wnd = promptQueue.front().Get();
    promptQueue.pop_front();
  } else if (auto it = PromptWndDict.find(_title); it != PromptWndDict.end()) {
    wnd = it->second.Get();
  } else {
    std::vector<eng::Object*> roots = eng::Instantiate(engine, *WndAsset, promptParent.Get());
    if (roots.empty()) return;  // the loader logged why
    eng::Object* copy = roots.front();
    PromptWnd* made = copy->GetComponent<PromptWnd>();
    // An incomplete copy is destroyed before it reaches the queue or the map, so the boxes kept
    // there passed this check.
    if (!CheckWindowAsset(*copy, kPromptAsset, made ? made->MissingPart() : "a PromptWnd component on its root")) {
      engine.DestroyNow(copy);
      return;
    }
    made->SetPrompt(_title, _content, _hasBtn, std::move(_callBack), std::move(_confirmCallBack),
                    std::move(_fadeEndCallBack), isLogin);
    PromptWndDict[_title] = made;
    promptQueue.push_back(made);
    // Returning here matters: the callbacks have been moved into the new box and must not be
    // passed on again below.
    return;
  }
  wnd->SetPrompt(_title, _content, _hasBtn, std::move(_callBack), std::move(_confirmCallBack),
                 std::move(_fadeEndCallBack), isLogin);
}

void PromptManager::ClosePrompt() {
  Prune();
  if (promptQueue.empty()) return;
  PromptWnd* head = promptQueue.front().Get();
  // The routine is started on the box itself, with an empty action because nothing has to follow
  // the hide.
  if (head->Owner()->ActiveSelf()) head->StartRoutine(head->OnHideAnimation({}));
}
