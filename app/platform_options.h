#pragma once
// The platform layer's command-line options (web endpoints, CAs, the desktop
// host, the wall clock) and their application at start-up.
//
//   --endpoint NAME=URL       override one web endpoint (repeatable)
//   --ca-file FILE            trust the CA certificates in FILE too (PEM)
//   --channel NAME            editor, oppo, vivo, huawei, ohayoo or xiaomi
//   --server dev|public       the server type the desktop host reports
//   --host-config FILE        the desktop host's configuration file
//   --wall-clock TIME         stop the wall clock at local TIME ("2026-12-24 08:00:00")
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace eng {
class Engine;
}

struct PlatformOptions {
  std::vector<std::string> endpoints;  // NAME=URL, in order
  std::string ca_file;
  std::optional<int> channel;
  std::optional<std::string> server_type;
  std::string host_config;
  std::optional<std::int64_t> wall_clock_s;
};

// When argv[i] is one of the options above, takes it and its value (moving
// i past the value) and returns 1; prints why and returns -1 when its value
// is unusable; returns 0 when argv[i] is not one of them.
int TakePlatformOption(int argc, char** argv, int& i, PlatformOptions& out);

// Loads the endpoints, the host message table and the desktop host's
// configuration from `assets_dir`/platform, applies the options on top and
// installs the desktop host on `engine`, drawing its stand-in adverts when
// `draws` (a window or a screenshot). Call before the first scene loads.
// Returns false (after printing why) when the command line asked for
// something unusable (an unknown endpoint name, an unreadable CA or host
// configuration file).
bool ApplyPlatformOptions(const PlatformOptions& options, const std::string& assets_dir, eng::Engine& engine,
                          bool draws);

// The usage lines of these options.
void PrintPlatformUsage(std::FILE* to);
