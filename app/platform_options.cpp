/*
 * Collects the platform options while the command line is parsed, and applies them once an engine
 * exists. TakePlatformOption checks the form of a value and stores it in PlatformOptions.
 * ApplyPlatformOptions loads the defaults from the assets folder, lays the stored values over them
 * and gives the engine its desktop host. What depends on loaded data, such as whether an endpoint
 * name is known, can be checked only in that second step.
 */
#include "app/platform_options.h"

#include <memory>
#include <string_view>

#include "engine/core/engine.h"
#include "engine/platform/desktop_host.h"
#include "engine/platform/endpoints.h"
#include "engine/platform/host_messages.h"
#include "engine/platform/http.h"
#include "engine/platform/wall_clock.h"

int TakePlatformOption(int argc, char** argv, int& i, PlatformOptions& out) {
  std::string_view a = argv[i];
  if (a != "--endpoint" && a != "--ca-file" && a != "--channel" && a != "--server" && a != "--host-config" &&
      a != "--wall-clock") {
    // i has not moved, so the caller can try the same word against its own table.
    return 0;
  }
  if (i + 1 >= argc) {
    std::fprintf(stderr, "brawler: %s needs a value\n", argv[i]);
    return -1;
  }
  std::string_view v = argv[++i];
  // Called after i has moved to the value, so argv[i - 1] is the option's name. It returns -1 so
  // that a branch can report and leave in one statement.
  auto bad = [&](const char* why) {
    std::fprintf(stderr, "brawler: %s \"%s\": %s\n", argv[i - 1], argv[i], why);
    return -1;
  };
  if (a == "--endpoint") {
    // The first '=' splits name from URL, so the URL may hold further '=' characters. An empty
    // name is refused.
    auto eq = v.find('=');
    if (eq == std::string_view::npos || eq == 0) return bad("expected NAME=URL");
    if (!eng::Endpoints::IsWebUrl(v.substr(eq + 1))) return bad("the URL must start with http:// or https://");
    out.endpoints.emplace_back(v);
  } else if (a == "--ca-file") {
    out.ca_file = v;
  } else if (a == "--channel") {
    out.channel = eng::DesktopHostConfig::ChannelNumber(v);
    if (!out.channel) return bad("expected editor, oppo, vivo, huawei, ohayoo or xiaomi");
  } else if (a == "--server") {
    out.server_type = eng::DesktopHostConfig::ServerType(v);
    if (!out.server_type) return bad("expected dev or public");
  } else if (a == "--host-config") {
    out.host_config = v;
  } else {
    out.wall_clock_s = eng::WallClock::ParseLocal(v);
    if (!out.wall_clock_s) return bad("expected a local time like \"2026-12-24 08:00:00\"");
  }
  return 1;
}

bool ApplyPlatformOptions(const PlatformOptions& o, const std::string& assets_dir, eng::Engine& engine, bool draws) {
  const std::string dir = assets_dir + "/platform/";
  if (o.wall_clock_s) eng::WallClock::Set(*o.wall_clock_s);
  eng::Endpoints::Load(dir + "endpoints.json");  // a damaged file is logged; overrides still apply
  // Names are checked against what was just loaded, so Load has to come first. A false return
  // leaves earlier overrides in place.
  auto known = eng::Endpoints::All();
  for (const std::string& e : o.endpoints) {
    std::string name = e.substr(0, e.find('='));
    if (!known.count(name)) {
      std::fprintf(stderr, "brawler: --endpoint: no endpoint named \"%s\" (known:", name.c_str());
      for (const auto& [k, url] : known) std::fprintf(stderr, " %s", k.c_str());
      std::fprintf(stderr, ")\n");
      return false;
    }
    eng::Endpoints::Override(e);
  }
  if (!o.ca_file.empty() && !eng::SetHttpCaFile(o.ca_file)) {
    std::fprintf(stderr, "brawler: --ca-file \"%s\" is unusable (see the log above)\n", o.ca_file.c_str());
    return false;
  }

  if (auto table = eng::HostMessageTable::Load(dir + "host_messages.json")) eng::HostMessageTable::SetDefault(*table);
  eng::DesktopHostConfig config;
  // Settings are layered, later ones winning: built-in defaults, the assets file, --host-config,
  // then --channel and --server. Moving the last two above a Load would let a file replace what
  // the user typed.
  config.Load(dir + "desktop_host.json");  // a damaged file is logged; the built-in defaults stay
  if (!o.host_config.empty() && !config.Load(o.host_config)) {
    std::fprintf(stderr, "brawler: --host-config \"%s\" is unusable (see the log above)\n", o.host_config.c_str());
    return false;
  }
  if (o.channel) config.channel = *o.channel;
  if (o.server_type) config.server_type = *o.server_type;
  auto host = std::make_unique<eng::DesktopHost>(config);
  host->SetAdvertsVisible(draws);
  // Ownership of the host passes on here; `host` is null afterwards, so it has to be set up before
  // this call.
  eng::InstallHost(engine, std::move(host));
  return true;
}

void PrintPlatformUsage(std::FILE* to) {
  std::fprintf(to,
               "platform options: [--endpoint NAME=URL]... [--ca-file FILE]\n"
               "                  [--channel editor|oppo|vivo|huawei|ohayoo|xiaomi] [--server dev|public]\n"
               "                  [--host-config FILE] [--wall-clock \"YYYY-MM-DD HH:MM:SS\"]\n");
}
