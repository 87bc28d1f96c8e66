#include "engine/platform/desktop_host.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "engine/platform/internal/json_file.h"

namespace eng {
namespace {

using nlohmann::json;

constexpr float kMaxDelay_s = 3600.0f;
constexpr double kNever_s = std::numeric_limits<double>::infinity();

bool IsInt(const json& j) { return j.is_number_integer() && j.get<long long>() >= INT_MIN && j.get<long long>() <= INT_MAX; }
bool IsDelay(const json& j) { return j.is_number() && j.get<double>() >= 0 && j.get<double>() <= kMaxDelay_s; }

// Reads {"reply", "code" | "codes", "delay_s"} onto `p`; false with `why` otherwise.
bool ReadPolicy(const json& j, HostReplyPolicy& p, std::string& why) {
  if (!j.is_object()) return why = "a reply policy is not an object", false;
  if (auto r = j.find("reply"); r != j.end()) {
    if (!r->is_boolean()) return why = "\"reply\" is not true or false", false;
    p.reply = r->get<bool>();
  }
  if (auto c = j.find("code"); c != j.end()) {
    if (!IsInt(*c)) return why = "\"code\" is not a 32-bit integer", false;
    p.codes = {c->get<int>()};
  }
  if (auto c = j.find("codes"); c != j.end()) {
    if (!c->is_array() || c->empty()) return why = "\"codes\" is not a list of integers", false;
    p.codes.clear();
    for (const json& v : *c) {
      if (!IsInt(v)) return why = "\"codes\" is not a list of integers", false;
      p.codes.push_back(v.get<int>());
    }
  }
  if (auto d = j.find("delay_s"); d != j.end()) {
    if (!IsDelay(*d)) return why = "\"delay_s\" is not a number of seconds from 0 to 3600", false;
    p.delay_s = d->get<float>();
  }
  return true;
}

}  // namespace

std::optional<int> DesktopHostConfig::ChannelNumber(std::string_view name) {
  static constexpr std::string_view kNames[] = {"editor", "oppo", "vivo", "huawei", "ohayoo", "xiaomi"};
  for (int i = 0; i < 6; ++i)
    if (name == kNames[i]) return i;
  return std::nullopt;
}

std::optional<std::string> DesktopHostConfig::ServerType(std::string_view name) {
  if (name == "dev" || name == "dev_server") return "dev_server";
  if (name == "public" || name == "public_server") return "public_server";
  return std::nullopt;
}

bool DesktopHostConfig::Load(const std::string& path) {
  json doc;
  std::string why;
  if (!detail::ReadJsonFile(path, doc, why)) {
    Log::Error("desktop host: {}", why);
    return false;
  }
  DesktopHostConfig c = *this;
  auto fail = [&](const std::string& what) {
    Log::Error("desktop host: {}: {}", path, what);
    return false;
  };
  if (!doc.is_object()) return fail("not a JSON object");
  if (auto v = doc.find("channel"); v != doc.end()) {
    auto n = v->is_string() ? ChannelNumber(v->get<std::string>()) : std::nullopt;
    if (!n) return fail("\"channel\" is none of editor, oppo, vivo, huawei, ohayoo, xiaomi");
    c.channel = *n;
  }
  if (auto v = doc.find("server"); v != doc.end()) {
    auto s = v->is_string() ? ServerType(v->get<std::string>()) : std::nullopt;
    if (!s) return fail("\"server\" is neither dev nor public");
    c.server_type = *s;
  }
  for (auto [key, field] : {std::pair{"company", &c.company}, std::pair{"qq", &c.qq}}) {
    if (auto v = doc.find(key); v != doc.end()) {
      if (!v->is_string()) return fail(fmt::format("\"{}\" is not a string", key));
      *field = v->get<std::string>();
    }
  }
  if (auto v = doc.find("mode"); v != doc.end()) {
    if (*v != "auto" && *v != "manual") return fail("\"mode\" is neither auto nor manual");
    c.auto_reply = *v == "auto";
  }
  if (auto v = doc.find("reply"); v != doc.end() && !ReadPolicy(*v, c.defaults, why)) return fail(why);
  if (auto v = doc.find("overrides"); v != doc.end()) {
    if (!v->is_object()) return fail("\"overrides\" is not an object of message ids");
    for (auto it = v->begin(); it != v->end(); ++it) {
      int id = 0;
      auto [end, ec] = std::from_chars(it.key().data(), it.key().data() + it.key().size(), id);
      if (ec != std::errc() || end != it.key().data() + it.key().size())
        return fail(fmt::format("override \"{}\" is not a message id", it.key()));
      HostReplyPolicy p = c.defaults;
      if (!ReadPolicy(*it, p, why)) return fail(fmt::format("override {}: {}", id, why));
      c.overrides[id] = p;
    }
  }
  if (auto v = doc.find("video_length_s"); v != doc.end()) {
    if (!IsDelay(*v)) return fail("\"video_length_s\" is not a number of seconds from 0 to 3600");
    c.video_length_s = v->get<float>();
  }
  *this = std::move(c);
  return true;
}

DesktopHost::DesktopHost(DesktopHostConfig config, HostMessageTable table)
    : config_(std::move(config)), table_(std::move(table)) {}

const HostReplyPolicy* DesktopHost::PolicyFor(int msg_id) const {
  if (auto it = config_.overrides.find(msg_id); it != config_.overrides.end()) return &it->second;
  return table_.HasReply(msg_id) ? &config_.defaults : nullptr;
}

void DesktopHost::SendKivoMessageToPlatform(int iMsgId, const std::optional<std::string>& strJson) {
  Log::Info("host: request {} {}", iMsgId, strJson ? *strJson : std::string("null"));
  requests_.push_back(Request{iMsgId, strJson, now_s_});
  const HostReplyPolicy* p = PolicyFor(iMsgId);
  if (!p || !p->reply) return;
  std::size_t n = replies_sent_[iMsgId]++;
  int code = p->codes.empty() ? 1 : p->codes[std::min(n, p->codes.size() - 1)];
  double due = config_.auto_reply ? now_s_ + p->delay_s : kNever_s;
  pending_.push_back(Pending{iMsgId, code, due});
}

std::string DesktopHost::getInfo() {
  json doc = {{"mServertype", config_.server_type},
              {"mChannel", config_.channel},
              {"mCompany", config_.company},
              {"mQQ", config_.qq}};
  return doc.dump(-1, ' ', false, json::error_handler_t::replace);
}

void DesktopHost::Frame(double real_time_s) {
  now_s_ = real_time_s;
  // Due replies in the order they fall due (stable: requests of one moment keep their order).
  std::vector<Pending> due;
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

bool DesktopHost::Reply(int msg_id, int code) {
  auto it = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.msg_id == msg_id; });
  if (it == pending_.end()) return false;
  pending_.erase(it);
  DeliverReply(json{{"iMsgId", msg_id}, {"iPararm1", code}}.dump());
  return true;
}

void DesktopHost::DeliverReply(std::string text) {
  Log::Info("host: reply {}", text);
  PostToObject(table_.receiver_object, table_.receiver_operation, std::move(text));
}

}  // namespace eng
