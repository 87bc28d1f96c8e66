#include "engine/platform/host_messages.h"

#include <algorithm>
#include <climits>

#include "engine/core/log.h"
#include "engine/platform/internal/json_file.h"

namespace eng {
namespace {

using nlohmann::json;

HostMessageTable& DefaultTable() {
  static HostMessageTable table;
  return table;
}

bool IsInt(const json& j) { return j.is_number_integer() && j.get<long long>() >= INT_MIN && j.get<long long>() <= INT_MAX; }

bool ReadIntList(const json& j, std::vector<int>& out) {
  if (!j.is_array()) return false;
  for (const json& v : j) {
    if (!IsInt(v)) return false;
    out.push_back(v.get<int>());
  }
  return true;
}

}  // namespace

std::optional<HostMessageTable> HostMessageTable::Load(const std::string& path) {
  json doc;
  std::string error;
  if (!detail::ReadJsonFile(path, doc, error)) {
    Log::Error("host messages: {}", error);
    return std::nullopt;
  }
  auto bad = [&](std::string_view what) {
    Log::Error("host messages: {}: {}", path, what);
    return std::nullopt;
  };
  if (!doc.is_object()) return bad("not a JSON object");
  HostMessageTable t;
  if (auto r = doc.find("receiver"); r != doc.end()) {
    if (!r->is_object() || !r->value("object", json()).is_string() || !r->value("operation", json()).is_string())
      return bad("\"receiver\" needs the strings \"object\" and \"operation\"");
    t.receiver_object = (*r)["object"].get<std::string>();
    t.receiver_operation = (*r)["operation"].get<std::string>();
  }
  if (auto b = doc.find("before_consent"); b != doc.end() && !ReadIntList(*b, t.before_consent))
    return bad("\"before_consent\" is not a list of integers");
  auto chans = doc.find("channels");
  if (chans == doc.end() || !chans->is_array()) return bad("needs a list \"channels\"");
  for (const json& c : *chans) {
    HostChannel ch;
    if (!c.is_object() || !c.value("name", json()).is_string() || !IsInt(c.value("number", json())) ||
        !IsInt(c.value("base", json())) || !c.value("events", json()).is_object())
      return bad("a channel needs \"name\", \"number\", \"base\" and \"events\"");
    ch.name = c["name"].get<std::string>();
    ch.number = c["number"].get<int>();
    ch.base = c["base"].get<int>();
    for (auto it = c["events"].begin(); it != c["events"].end(); ++it) {
      if (!IsInt(*it) || it->get<int>() < 0 || it->get<int>() > 99) return bad("an event number is not 0 to 99");
      ch.events[it.key()] = it->get<int>();
    }
    if (c.contains("replies") && !ReadIntList(c["replies"], ch.replies)) return bad("\"replies\" is not a list of integers");
    t.channels.push_back(std::move(ch));
  }
  return t;
}

const HostMessageTable& HostMessageTable::Default() { return DefaultTable(); }
void HostMessageTable::SetDefault(HostMessageTable table) { DefaultTable() = std::move(table); }

const HostChannel* HostMessageTable::ChannelByName(std::string_view name) const {
  for (const auto& c : channels)
    if (c.name == name) return &c;
  return nullptr;
}

const HostChannel* HostMessageTable::ChannelByNumber(int number) const {
  for (const auto& c : channels)
    if (c.number == number) return &c;
  return nullptr;
}

const HostChannel* HostMessageTable::ChannelOfId(int msg_id) const {
  for (const auto& c : channels)
    if (msg_id >= c.base && msg_id <= c.base + 99) return &c;
  return nullptr;
}

bool HostMessageTable::HasReply(int msg_id) const {
  const HostChannel* c = ChannelOfId(msg_id);
  return c && std::find(c->replies.begin(), c->replies.end(), msg_id - c->base) != c->replies.end();
}

bool HostMessageTable::AllowedBeforeConsent(int msg_id) const {
  return std::find(before_consent.begin(), before_consent.end(), msg_id) != before_consent.end();
}

}  // namespace eng
