#pragma once
// The table of host message ids (assets/platform/host_messages.json), the one
// list that the desktop host, the shell's channel components and, later, the
// Android host share:
//
//   { "receiver": { "object": "KivoGameObject4Platform", "operation": "OnMessageFromPlatform2Kivo" },
//     "before_consent": [-2],
//     "channels": [ { "name": "oppo", "number": 1, "base": 100,
//                     "events": { "EVENT_INITAD": 1, ... }, "replies": [1, 2, 5, 8] }, ... ] }
//
// A message id is the channel's base plus the event number; "replies" are
// the events the host answers with a reply of the same id.
//
// Main thread only.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

struct HostChannel {
  std::string name;                    // "oppo", "vivo", "huawei", "ohayoo", "xiaomi"
  int number = 0;                      // the platform-info "mChannel"
  int base = 0;                        // 100, 200, ...
  std::map<std::string, int> events;   // constant name -> event number
  std::vector<int> replies;            // event numbers answered by a reply
};

struct HostMessageTable {
  std::string receiver_object = "KivoGameObject4Platform";
  std::string receiver_operation = "OnMessageFromPlatform2Kivo";
  std::vector<int> before_consent;     // ids the consent gate lets through
  std::vector<HostChannel> channels;

  // Reads the file; nullopt (logged) when it is missing or malformed.
  static std::optional<HostMessageTable> Load(const std::string& path);
  // The process's table: loaded from `path` by SetDefault, else empty but for
  // the receiver names.
  static const HostMessageTable& Default();
  static void SetDefault(HostMessageTable table);

  const HostChannel* ChannelByName(std::string_view name) const;
  const HostChannel* ChannelByNumber(int number) const;
  // The channel whose id range (base to base + 99) holds `msg_id`.
  const HostChannel* ChannelOfId(int msg_id) const;
  // True when the host answers `msg_id` with a reply.
  bool HasReply(int msg_id) const;
  bool AllowedBeforeConsent(int msg_id) const;
  // The constant name of `msg_id`'s event in its channel ("EVENT_ADVIDEO"); "" when none.
  std::string EventName(int msg_id) const;
};

}  // namespace eng
