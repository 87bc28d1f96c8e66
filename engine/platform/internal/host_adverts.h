#pragma once
// The desktop host's stand-in adverts, drawn with the UI over the game: a
// full-screen rewarded video with a countdown and a close button, a banner
// and a native advert, all marked as simulated. Built on first use in the
// current engine from the prefab "Platform/HostAdverts" (kept across scene
// loads). Engine-internal: the desktop host drives it from its Frame.
#include <memory>

#include "engine/core/object.h"

namespace eng {
class Label;
namespace detail {

class HostAdverts {
 public:
  enum class VideoEnd { None, Completed, Closed };

  // Starts a video of `length_s` at `now_s`; false when the overlay cannot be built.
  bool PlayVideo(float length_s, double now_s);
  // Shows the banner (native advert) until `until_s`.
  bool ShowBanner(double until_s);
  bool ShowNative(double until_s);
  // As the video's close button (takes effect at the next Frame).
  void CloseVideo();

  // Counts the video down and hides what is over; reports how a playing video ended.
  VideoEnd Frame(double now_s);

  bool VideoPlaying() const { return video_playing_; }
  bool BannerShowing() const;
  bool NativeShowing() const;

 private:
  bool Build();
  static void Show(const Ref<Object>& part, bool on);

  Ref<Object> root_;
  Ref<Object> video_;
  Ref<Object> banner_;
  Ref<Object> native_;
  Ref<Label> countdown_;
  std::shared_ptr<bool> video_close_ = std::make_shared<bool>(false);
  std::shared_ptr<bool> native_close_ = std::make_shared<bool>(false);
  bool video_playing_ = false;
  double video_end_s_ = 0;
  double banner_until_s_ = 0;
  double native_until_s_ = 0;
  int shown_s_ = -1;
};

}  // namespace detail
}  // namespace eng
