/*
 * Plays the host's part on a desktop: it takes message requests, picks a reply code by policy and
 * posts the reply back as JSON text. A request that gets a reply waits in pending_ until Frame
 * finds it due, Reply answers it, or the advert video it started ends. Load fills the
 * configuration with codes and delays, while the message table tells which ids get a reply by
 * default and which event an id belongs to. Timed replies and adverts move on only when Frame is
 * called.
 */
#include "engine/platform/desktop_host.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <iterator>
#include <limits>

#include "engine/core/log.h"
#include "engine/core/json_input.h"
#include "engine/platform/internal/host_adverts.h"

namespace eng {
namespace {

using nlohmann::json;

constexpr float kMaxDelay_s = 3600.0f;
constexpr double kNever_s = std::numeric_limits<double>::infinity();
constexpr double kBannerShown_s = 30;
constexpr double kNativeShown_s = 20;

bool IsNativeEvent(const std::string& name) {
  return name == "EVENT_ADINSERT" || name == "EVENT_NATIVE" || name == "EVENT_ADNATIVEADVERSE" ||
         name == "EVENT_ADNATIVEBANNER" || name == "EVENT_ADMODELVIEW" || name == "EVENT_ADINSERTIMAGE";
}

// Reads {"reply", "code" | "codes", "delay_s"} onto `p`.
bool ReadPolicy(JsonReader& r, const json& j, HostReplyPolicy& p) {
  // Members left out keep what p already holds, which is how an override inherits the defaults. On
  // failure p may be half changed, so callers pass a copy they can drop.
  if (!r.ExpectObject(j, {"reply", "code", "codes", "delay_s"},
                      "a reply policy {\"reply\": true, \"code\": 1, \"delay_s\": 0.3}") ||
      !r.ReadMember(j, "reply", p.reply, JsonNeed::Optional) ||
      !r.ReadMember(j, "delay_s", p.delay_s, JsonNeed::Optional, 0.0f, kMaxDelay_s)) {
    return false;
  }
  int code = 0;
  if (JsonReader::Find(j, "code")) {
    if (!r.ReadMember(j, "code", code, JsonNeed::Required)) return false;
    p.codes = {code};
  }
  // When both are given, the list replaces the single code.
  if (const json* codes = JsonReader::Find(j, "codes")) {
    JsonReader::Step step(r, "codes");
    if (!r.ExpectArray(*codes, 1, 100, "result codes")) return false;
    p.codes.clear();
    for (std::size_t i = 0; i < codes->size(); ++i) {
      JsonReader::Step at(r, i);
      if (!r.ReadInt((*codes)[i], code)) return false;
      p.codes.push_back(code);
    }
  }
  return true;
}

}  // namespace

std::optional<int> DesktopHostConfig::ChannelNumber(std::string_view name) {
  // The position is the channel number that getInfo reports, so the order matters: oppo gives 1
  // and xiaomi 5.
  static constexpr std::string_view kNames[] = {"editor", "oppo", "vivo", "huawei", "ohayoo", "xiaomi"};
  for (std::size_t i = 0; i < std::size(kNames); ++i)
    if (name == kNames[i]) return static_cast<int>(i);
  return std::nullopt;
}

std::optional<std::string> DesktopHostConfig::ServerType(std::string_view name) {
  if (name == "dev" || name == "dev_server") return "dev_server";
  if (name == "public" || name == "public_server") return "public_server";
  return std::nullopt;
}

bool DesktopHostConfig::Load(const std::string& path) {
  json doc;
  std::string error;
  if (!ReadJsonFile(path, doc, error, JsonLimits{1u << 20, 8})) {
    Log::Error("desktop host: {}", error);
    return false;
  }
  // Reading goes into a copy that replaces *this only after the whole document passes, so a failed
  // load leaves the old configuration intact. Settings the file omits keep their earlier values,
  // overrides from an earlier load included.
  DesktopHostConfig c = *this;
  JsonReader r(path);
  std::string channel_name, server, mode;
  auto read = [&]() -> bool {
    if (!r.ExpectObject(doc, {"channel", "server", "company", "qq", "mode", "reply", "overrides", "video_length_s"},
                        "a desktop host configuration") ||
        !r.ReadMember(doc, "channel", channel_name, JsonNeed::Optional, std::size_t{16}) ||
        !r.ReadMember(doc, "server", server, JsonNeed::Optional, std::size_t{16}) ||
        !r.ReadMember(doc, "company", c.company, JsonNeed::Optional, std::size_t{1024}) ||
        !r.ReadMember(doc, "qq", c.qq, JsonNeed::Optional, std::size_t{1024}) ||
        !r.ReadMember(doc, "mode", mode, JsonNeed::Optional, std::size_t{16}) ||
        !r.ReadMember(doc, "video_length_s", c.video_length_s, JsonNeed::Optional, 0.0f, kMaxDelay_s)) {
      return false;
    }
    if (!channel_name.empty()) {
      JsonReader::Step step(r, "channel");
      auto n = ChannelNumber(channel_name);
      if (!n) return r.Fail("expected editor, oppo, vivo, huawei, ohayoo or xiaomi");
      c.channel = *n;
    }
    if (!server.empty()) {
      JsonReader::Step step(r, "server");
      auto type = ServerType(server);
      if (!type) return r.Fail("expected dev or public");
      c.server_type = *type;
    }
    if (!mode.empty()) {
      JsonReader::Step step(r, "mode");
      if (mode != "auto" && mode != "manual") return r.Fail("expected auto or manual");
      c.auto_reply = mode == "auto";
    }
    // Has to come before overrides, because each new override starts from a copy of these
    // defaults. With a default delay of 2 and an override giving only code 0, that id answers 0
    // after 2 seconds.
    if (const json* reply = JsonReader::Find(doc, "reply")) {
      JsonReader::Step step(r, "reply");
      if (!ReadPolicy(r, *reply, c.defaults)) return false;
    }
    if (const json* list = JsonReader::Find(doc, "overrides")) {
      JsonReader::Step step(r, "overrides");
      if (!list->is_object()) return r.Fail("expected an object of message ids and reply policies");
      for (auto it = list->begin(); it != list->end(); ++it) {
        JsonReader::Step key(r, it.key());
        int id = 0;
        auto [end, ec] = std::from_chars(it.key().data(), it.key().data() + it.key().size(), id);
        // The whole key must be a number that fits an int: "12" passes, while "12a" stops early
        // and an empty key yields an error.
        if (ec != std::errc() || end != it.key().data() + it.key().size()) return r.Fail("not a message id");
        HostReplyPolicy p = c.defaults;
        if (!ReadPolicy(r, *it, p)) return false;
        c.overrides[id] = p;
      }
    }
    return true;
  };
  if (!read()) {
    Log::Error("desktop host: {}", r.Error());
    return false;
  }
  *this = std::move(c);
  return true;
}

DesktopHost::DesktopHost(DesktopHostConfig config, HostMessageTable table)
    : config_(std::move(config)), table_(std::move(table)) {}

DesktopHost::~DesktopHost() = default;

// An override wins even for an id the table gives no reply. With neither, the result is null and
// no reply is queued.
const HostReplyPolicy* DesktopHost::PolicyFor(int msg_id) const {
  if (auto it = config_.overrides.find(msg_id); it != config_.overrides.end()) return &it->second;
  return table_.HasReply(msg_id) ? &config_.defaults : nullptr;
}

void DesktopHost::SendKivoMessageToPlatform(int iMsgId, const std::optional<std::string>& strJson) {
  Log::Info("host: request {} {}", iMsgId, strJson ? *strJson : std::string("null"));
  requests_.push_back(Request{iMsgId, strJson, now_s_});
  if (const HostReplyPolicy* p = PolicyFor(iMsgId); p && p->reply) {
    // The counter is per id and rises with the request, not with the delivery; the last code
    // repeats once the list runs out. With codes 0 and 1, the first request gets 0 and all later
    // ones get 1.
    std::size_t n = replies_sent_[iMsgId]++;
    int code = p->codes.empty() ? 1 : p->codes[std::min(n, p->codes.size() - 1)];
    // A video to be played is answered when it ends, so its entry gets no due time. In manual mode
    // no entry gets one, and each waits for Reply.
    bool played = adverts_visible_ && config_.auto_reply && table_.EventName(iMsgId) == "EVENT_ADVIDEO";
    double due = config_.auto_reply && !played ? now_s_ + p->delay_s : kNever_s;
    pending_.push_back(Pending{iMsgId, code, due});
  }
  // Must follow the push above: a video that cannot be played is answered at once, and
  // ReplyPending has to find its entry.
  if (adverts_visible_) ShowAdvertFor(iMsgId);
}

std::string DesktopHost::getInfo() {
  nlohmann::ordered_json doc = {{"mServertype", config_.server_type},
              {"mChannel", config_.channel},
              {"mCompany", config_.company},
              {"mQQ", config_.qq}};
  // The replace handler substitutes invalid UTF-8 in the configured strings, where the default
  // handler would throw.
  return doc.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void DesktopHost::Frame(double real_time_s) {
  now_s_ = real_time_s;
  AdvanceAdverts();
  // Due replies in the order they fall due (stable: requests of one moment keep their order).
  std::vector<Pending> due;
  // Due entries leave pending_ before the first is posted, so a request that posting leads to
  // cannot upset this loop.
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->due_s <= now_s_) {
      due.push_back(*it);
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  std::stable_sort(due.begin(), due.end(), [](const Pending& a, const Pending& b) { return a.due_s < b.due_s; });
  for (const Pending& p : due) DeliverReply(json{{"iMsgId", p.msg_id}, {"iPararm1", p.code}}.dump());
}

std::vector<int> DesktopHost::AwaitingReply() const {
  std::vector<int> ids;
  for (const Pending& p : pending_) ids.push_back(p.msg_id);
  return ids;
}

bool DesktopHost::Reply(int msg_id, int code) { return ReplyPending(msg_id, code); }

// Answers the oldest waiting request with this id; without a code it sends the one chosen when the
// request came in. False means none was waiting.
bool DesktopHost::ReplyPending(int msg_id, std::optional<int> code) {
  auto it = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.msg_id == msg_id; });
  if (it == pending_.end()) return false;
  int c = code.value_or(it->code);
  pending_.erase(it);
  DeliverReply(json{{"iMsgId", msg_id}, {"iPararm1", c}}.dump());
  return true;
}

void DesktopHost::ShowAdvertFor(int msg_id) {
  std::string event = table_.EventName(msg_id);
  if (!adverts_) adverts_ = std::make_unique<detail::HostAdverts>();
  if (event == "EVENT_ADVIDEO" && config_.auto_reply) {
    videos_.push_back(msg_id);
    AdvanceAdverts();
  } else if (event == "EVENT_ADBANNER") {
    adverts_->ShowBanner(now_s_ + kBannerShown_s);
  } else if (IsNativeEvent(event)) {
    adverts_->ShowNative(now_s_ + kNativeShown_s);
  }
}

// The front of videos_ is the one playing, and it stays there until its end is reported. A closed
// video answers 0, another end sends the code chosen at the request, and then the next queued
// video starts.
void DesktopHost::AdvanceAdverts() {
  if (!adverts_) return;
  auto end = adverts_->Frame(now_s_);
  if (end != detail::HostAdverts::VideoEnd::None && !videos_.empty()) {
    int id = videos_.front();
    videos_.pop_front();
    ReplyPending(id, end == detail::HostAdverts::VideoEnd::Closed ? std::optional<int>(0) : std::nullopt);
  }
  while (!videos_.empty() && !adverts_->VideoPlaying()) {
    if (adverts_->PlayVideo(config_.video_length_s, now_s_)) break;
    int id = videos_.front();  // nothing to show it with: as if watched to the end
    videos_.pop_front();
    ReplyPending(id, std::nullopt);
  }
}

bool DesktopHost::VideoPlaying() const { return adverts_ && adverts_->VideoPlaying(); }
bool DesktopHost::BannerShowing() const { return adverts_ && adverts_->BannerShowing(); }
bool DesktopHost::NativeShowing() const { return adverts_ && adverts_->NativeShowing(); }
void DesktopHost::CloseVideo() {
  // Posts no reply here: the 0 goes out once AdvanceAdverts is told of the Closed end.
  if (adverts_) adverts_->CloseVideo();
}

void DesktopHost::DeliverReply(std::string text) {
  Log::Info("host: reply {}", text);
  PostToObject(table_.receiver_object, table_.receiver_operation, std::move(text));
}

}  // namespace eng
