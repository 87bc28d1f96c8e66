/*
 * Builds the advert overlay from its prefab when first needed and runs its video, banner and
 * native parts against the time passed in. The calls that show a part store its end time; Frame
 * later hides what has run out and reports how a video ended. The close buttons and CloseVideo
 * just set flags that Frame reads, so closing takes effect at the next Frame.
 */
#include "engine/platform/internal/host_adverts.h"

#include <cmath>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/ui/canvas.h"
#include "engine/ui/widgets.h"

namespace eng::detail {
namespace {

constexpr const char* kPrefab = "Platform/HostAdverts";

Object* Child(Object* parent, std::string_view name) {
  if (!parent) return nullptr;
  for (Object* c : parent->Children())
    if (c->Name() == name) return c;
  return nullptr;
}

}  // namespace

// Safe to call before each showing: it returns at once while the cached parts are alive. Otherwise
// it instantiates the prefab and looks the parts up by child name.
bool HostAdverts::Build() {
  if (root_ && video_ && banner_ && native_ && countdown_) return true;
  Engine* engine = Engine::CurrentOrNull();
  if (!engine) return false;
  if (root_) engine->Destroy(root_.Get());  // a part of it was destroyed: build it again
  RegisterUiTypes();
  Object* root = engine->GetResources().Instantiate(kPrefab);
  if (!root) {
    Log::Error("desktop host: the advert overlay {} could not be built; adverts are not shown", kPrefab);
    return false;
  }
  root->KeepAcrossLoads();
  root_ = root;
  video_ = Child(root, "Video");
  banner_ = Child(root, "Banner");
  native_ = Child(root, "Native");
  Object* countdown = Child(Child(video_.Get(), "Screen"), "Countdown");
  countdown_ = countdown ? countdown->GetComponent<Label>() : nullptr;
  Button* video_close = nullptr;
  if (Object* o = Child(video_.Get(), "Close")) video_close = o->GetComponent<Button>();
  Button* native_close = nullptr;
  if (Object* o = Child(native_.Get(), "Close")) native_close = o->GetComponent<Button>();
  if (!video_ || !banner_ || !native_ || !countdown_ || !video_close || !native_close) {
    Log::Error("desktop host: {} lacks one of Video/Screen/Countdown, Video/Close, Banner, Native/Close", kPrefab);
    // An incomplete overlay is removed and root_ cleared, so the next call starts from the prefab
    // again.
    engine->Destroy(root);
    root_ = nullptr;
    return false;
  }
  // The listeners copy the flag pointer and do not capture this, so a click touches nothing but
  // the flag.
  video_close->onClick.AddListener([flag = video_close_] { *flag = true; });
  native_close->onClick.AddListener([flag = native_close_] { *flag = true; });
  return true;
}

// Ignores a missing part and calls SetActive only on a real change.
void HostAdverts::Show(const Ref<Object>& part, bool on) {
  if (part && part->ActiveSelf() != on) part->SetActive(on);
}

bool HostAdverts::PlayVideo(float length_s, double now_s) {
  if (!Build()) return false;
  // The close flag is cleared here because a press left over from earlier would end the new video
  // at its first Frame.
  video_playing_ = true;
  *video_close_ = false;
  video_end_s_ = now_s + length_s;
  Show(native_, false);  // the video covers the screen; what it replaced does not come back
  Show(video_, true);
  // Rounded up, so a 4.2 s video starts at "5". shown_s_ remembers the number on screen for Frame
  // to compare with.
  shown_s_ = static_cast<int>(std::ceil(length_s));
  countdown_->SetText(std::to_string(shown_s_));
  return true;
}

bool HostAdverts::ShowBanner(double until_s) {
  if (!Build()) return false;
  banner_until_s_ = until_s;
  Show(banner_, true);
  return true;
}

bool HostAdverts::ShowNative(double until_s) {
  if (!Build()) return false;
  // A call while one is showing just moves the end time and forgets an earlier close press.
  native_until_s_ = until_s;
  *native_close_ = false;
  Show(native_, true);
  return true;
}

void HostAdverts::CloseVideo() { *video_close_ = true; }

bool HostAdverts::BannerShowing() const { return banner_ && banner_->ActiveSelf(); }
bool HostAdverts::NativeShowing() const { return native_ && native_->ActiveSelf(); }

HostAdverts::VideoEnd HostAdverts::Frame(double now_s) {
  if (!root_) {
    video_playing_ = false;
    return VideoEnd::None;
  }
  if (BannerShowing() && now_s >= banner_until_s_) Show(banner_, false);
  if (NativeShowing() && (now_s >= native_until_s_ || *native_close_)) Show(native_, false);
  if (!video_playing_) return VideoEnd::None;
  // The time decides even when close was pressed. With the end at 15.0, a press seen at 12.0 gives
  // Closed, but one first seen at 15.2 gives Completed.
  VideoEnd end = VideoEnd::None;
  if (!video_ || !countdown_) end = VideoEnd::Closed;  // torn down under it: as closed
  else if (*video_close_) end = now_s >= video_end_s_ ? VideoEnd::Completed : VideoEnd::Closed;
  else if (now_s >= video_end_s_) end = VideoEnd::Completed;
  if (end != VideoEnd::None) {
    // Cleared before returning, so one video's end is reported by a single Frame call.
    video_playing_ = false;
    *video_close_ = false;
    Show(video_, false);
    return end;
  }
  // Here now_s is below the end, so the count is at least 1: end 15.0 at 12.3 leaves 2.7 and shows
  // 3. The label is touched only when the whole number changes.
  int left_s = static_cast<int>(std::ceil(video_end_s_ - now_s));
  if (left_s != shown_s_) {
    shown_s_ = left_s;
    countdown_->SetText(std::to_string(left_s));
  }
  return VideoEnd::None;
}

}  // namespace eng::detail
