#include "app/ui_clicks.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/ui/events.h"
#include "engine/ui/ui_system.h"

namespace {
template <class T>
bool Number(std::string_view text, T& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(static_cast<double>(out));
}
}  // namespace

int UiClicks::TakeOption(int argc, char** argv, int& i) {
  if (std::string_view(argv[i]) != "--click") return 0;
  if (i + 1 >= argc) {
    std::fprintf(stderr, "brawler: --click needs a value\n");
    return -1;
  }
  std::string_view v = argv[++i];
  const auto comma = v.find(',');
  const auto at = v.find('@');
  UiClick c;
  if (comma == std::string_view::npos || at == std::string_view::npos || at < comma ||
      !Number(v.substr(0, comma), c.x) || !Number(v.substr(comma + 1, at - comma - 1), c.y) ||
      !Number(v.substr(at + 1), c.at_s) || c.at_s < 0) {
    std::fprintf(stderr, "brawler: --click \"%s\": expected X,Y@SECONDS (canvas units, seconds >= 0)\n", argv[i]);
    return -1;
  }
  auto pos = std::upper_bound(pending_.begin(), pending_.end(), c.at_s,
                              [](double t, const UiClick& p) { return t < p.at_s; });
  pending_.insert(pos, c);
  return 1;
}

void UiClicks::BeforeFrame(eng::Engine& engine) {
  if (pending_.empty()) return;
  const double now_s = engine.GetClock().RealTime_s();
  auto due = pending_.begin();
  while (due != pending_.end() && due->at_s <= now_s) ++due;
  if (due == pending_.begin()) return;
  eng::EventSystem& events = eng::UiSystem::Of(engine).Events();
  for (auto it = pending_.begin(); it != due; ++it) events.Tap(0, {it->x, it->y});
  pending_.erase(pending_.begin(), due);
}

void UiClicks::PrintUsage(std::FILE* to) {
  std::fprintf(to, "       --click X,Y@SECONDS                              a UI click at canvas X,Y after SECONDS\n");
}
