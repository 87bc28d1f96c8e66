#pragma once
// The desktop host: stands in for the channel's Android host on a computer.
// It answers getInfo with a platform-info document and answers requests by a
// policy: which requests get a reply, with which result code, after how long.
//
// Configuration (DesktopHostConfig::Load, assets/platform/desktop_host.json;
// the app's --channel, --server and --host-config):
//
//   { "channel": "oppo", "server": "public", "company": "...", "qq": "...",
//     "mode": "auto", "reply": { "code": 1, "delay_s": 0.3 },
//     "overrides": { "307": { "codes": [0, 1], "delay_s": 0.5 }, "105": { "reply": false } },
//     "video_length_s": 5 }
//
// Requests the message table lists as answered get a reply with the default
// code after the default delay; "overrides" change that per id ("codes" are
// used in turn, the last one repeating; "reply": false answers nothing, true
// answers an id the table does not). In manual mode nothing is answered until
// Reply or DeliverReply says so.
//
// Logs one info line per request, "host: request ID TEXT" (TEXT "null" for
// none), and one per reply when it is sent, "host: reply TEXT". Replies are
// JSON objects {"iMsgId": ID, "iPararm1": CODE} posted to the table's
// receiver object and operation, so they reach the game at the start of the
// next frame.
//
// Main thread only.
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/host.h"
#include "engine/platform/host_messages.h"

namespace eng {
namespace detail {
class HostAdverts;
}

struct HostReplyPolicy {
  bool reply = true;
  std::vector<int> codes = {1};  // in turn; the last repeats
  float delay_s = 0.3f;          // real time from the request
};

struct DesktopHostConfig {
  int channel = 1;                          // "mChannel": 0 editor, 1 OPPO ... 5 XiaoMi
  std::string server_type = "public_server";  // "mServertype": "dev_server" or "public_server"
  std::string company = "Vornak Games";
  std::string qq = "QQ: 80001234";
  bool auto_reply = true;
  HostReplyPolicy defaults;
  std::map<int, HostReplyPolicy> overrides;  // by message id
  float video_length_s = 5.0f;

  // Applies the file at `path` on top of this config. Returns false, logging
  // why, when it is missing or malformed (the config is then unchanged).
  bool Load(const std::string& path);
  // "editor", "oppo", "vivo", "huawei", "ohayoo", "xiaomi" -> 0..5.
  static std::optional<int> ChannelNumber(std::string_view name);
  // "dev" / "public" (or the full "dev_server" / "public_server").
  static std::optional<std::string> ServerType(std::string_view name);
};

class DesktopHost final : public Host {
 public:
  struct Request {
    int msg_id = 0;
    std::optional<std::string> json;
    double real_time_s = 0;  // when it arrived
  };

  explicit DesktopHost(DesktopHostConfig config, HostMessageTable table = HostMessageTable::Default());
  ~DesktopHost() override;

  void SendKivoMessageToPlatform(int iMsgId, const std::optional<std::string>& strJson) override;
  std::string getInfo() override;
  void Frame(double real_time_s) override;

  const DesktopHostConfig& Config() const { return config_; }

  // --- the seam for tests and the scenario runner ------------------------------
  // Auto: the policy answers. Manual: requests wait for Reply.
  void SetAutoReply(bool on) { config_.auto_reply = on; }
  void SetPolicy(int msg_id, HostReplyPolicy policy) { config_.overrides[msg_id] = std::move(policy); }
  // Replaces the whole policy: `defaults` for the ids the table answers,
  // `overrides` by id (any id). Requests already waiting keep their reply.
  void SetReplyPolicy(HostReplyPolicy defaults, std::map<int, HostReplyPolicy> overrides) {
    config_.defaults = std::move(defaults);
    config_.overrides = std::move(overrides);
  }
  // What getInfo reports from now on (channel 0..5, "dev_server" or "public_server").
  void SetPlatformInfo(int channel, std::string server_type, std::string company, std::string qq) {
    config_.channel = channel;
    config_.server_type = std::move(server_type);
    config_.company = std::move(company);
    config_.qq = std::move(qq);
  }
  // Every request received, oldest first.
  const std::vector<Request>& Requests() const { return requests_; }
  // Answered requests still waiting for their reply (their delay, or manual mode), oldest first.
  std::vector<int> AwaitingReply() const;
  // Answers the oldest awaiting request with `msg_id` now, with `code`;
  // false when none awaits.
  bool Reply(int msg_id, int code);
  // Sends `text` as a reply now, exactly as given (any text: tests send bad ones).
  void DeliverReply(std::string text);

  // --- the simulated adverts, drawn with the UI -----------------------------
  // Off by default (headless runs, tests); the app turns them on when it draws.
  // With them on and replies automatic, a rewarded-video request plays a
  // full-screen stand-in for video_length_s of real time (several play in
  // turn): running to its end replies with the policy's code, its close
  // button before the end replies 0; the policy's delay is not used. Banner
  // requests show a marked placeholder at the bottom for 30 s, native ones a
  // closable one in the middle for 20 s. Without a UI font or the overlay's
  // prefab a video is answered as if it had run to its end.
  void SetAdvertsVisible(bool on) { adverts_visible_ = on; }
  bool VideoPlaying() const;
  bool BannerShowing() const;
  bool NativeShowing() const;
  // As the video's close button.
  void CloseVideo();

 private:
  struct Pending {
    int msg_id;
    int code;
    double due_s;
  };
  const HostReplyPolicy* PolicyFor(int msg_id) const;
  // Answers the oldest awaiting `msg_id` with its code, or `code` when given.
  bool ReplyPending(int msg_id, std::optional<int> code);
  void ShowAdvertFor(int msg_id);
  void AdvanceAdverts();

  DesktopHostConfig config_;
  HostMessageTable table_;
  std::vector<Request> requests_;
  std::vector<Pending> pending_;
  std::map<int, std::size_t> replies_sent_;  // by id: picks the next of "codes"
  double now_s_ = 0;
  bool adverts_visible_ = false;
  std::unique_ptr<detail::HostAdverts> adverts_;
  std::deque<int> videos_;  // video requests in turn, the playing one first
};

}  // namespace eng
