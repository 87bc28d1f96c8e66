/*
 * Parses click requests and replays them as taps by the real-time clock. AddClick() fills the
 * caller's vector, and ScheduleClicks() gives a copy to a system the engine owns, so clicks added
 * to the vector later are not seen.
 */
#include "ui_clicks.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>

#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/ui/events.h"
#include "engine/ui/ui_system.h"
#include "parse_number.h"

namespace {

// Taps the due clicks in the input phase of each frame.
class ClickFeeder : public eng::System {
 public:
  ClickFeeder(eng::Engine& engine, std::vector<UiClick> clicks) : engine_(engine), pending_(std::move(clicks)) {
    // Input() takes clicks from the front only, so they must be in time order; the stable sort
    // keeps equal times in the order given.
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const UiClick& a, const UiClick& b) { return a.at_s < b.at_s; });
  }
  void Input() override {
    const double now_s = engine_.GetClock().RealTime_s();
    // With clicks at 0.5, 1 and 3 s and now_s at 1.2, due becomes 2: both are tapped this frame
    // and the third waits.
    std::size_t due = 0;
    while (due < pending_.size() && pending_[due].at_s <= now_s) ++due;
    if (due == 0) return;
    eng::EventSystem& events = eng::UiSystem::Of(engine_).Events();
    for (std::size_t i = 0; i < due; ++i) events.Tap(0, {pending_[i].x, pending_[i].y});
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(due));
  }

 private:
  eng::Engine& engine_;
  std::vector<UiClick> pending_;
};

}  // namespace

bool AddClick(const char* text, std::vector<UiClick>& clicks) {
  std::string_view v = text;
  const auto comma = v.find(',');
  const auto at = v.find('@');
  UiClick c;
  // The order test must precede the substr calls: in "5@1,2" at is 1 and comma 3, so at - comma -
  // 1 would wrap around.
  if (comma == std::string_view::npos || at == std::string_view::npos || at < comma ||
      !ParseNumber(v.substr(0, comma), c.x) || !ParseNumber(v.substr(comma + 1, at - comma - 1), c.y) ||
      !ParseNumber(v.substr(at + 1), c.at_s) || c.at_s < 0) {
    std::fprintf(stderr, "brawler: --click \"%s\": expected X,Y@SECONDS (canvas units, seconds >= 0)\n", text);
    return false;
  }
  clicks.push_back(c);
  return true;
}

void ScheduleClicks(eng::Engine& engine, const std::vector<UiClick>& clicks) {
  if (clicks.empty()) return;
  engine.AddSystem(std::make_unique<ClickFeeder>(engine, clicks));
}
