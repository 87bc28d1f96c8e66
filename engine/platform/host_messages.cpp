/*
 * Reads the table of channels and message ids from JSON and answers questions about an id from it.
 * Load returns a complete table or nothing; the caller makes it the process's table with
 * SetDefault, and Default then hands out a reference to it. Lookups first find the channel whose
 * range holds the id, then compare the id minus the channel's base with the stored event numbers.
 * Channels are searched in file order and the first match wins.
 */
#include "engine/platform/host_messages.h"

#include <algorithm>
#include <climits>

#include "engine/core/log.h"
#include "engine/core/json_input.h"

namespace eng {
namespace {

using nlohmann::json;

// A function-local static is built at first use, so it is ready even for callers that run during
// static initialisation. Until SetDefault it has no channels, and HasReply and
// AllowedBeforeConsent are false for any id.
HostMessageTable& DefaultTable() {
  static HostMessageTable table;
  return table;
}

// Appends to out without clearing it, and may have added some values before it fails. Load then
// discards the whole table, so no partial list gets out.
bool ReadIntList(JsonReader& r, const json& j, std::vector<int>& out, int min, int max) {
  if (!r.ExpectArray(j, 0, 1000, "integers")) return false;
  for (std::size_t i = 0; i < j.size(); ++i) {
    JsonReader::Step step(r, i);
    int v = 0;
    if (!r.ReadInt(j[i], v, min, max)) return false;
    out.push_back(v);
  }
  return true;
}

bool ReadChannel(JsonReader& r, const json& c, HostChannel& ch) {
  if (!r.ExpectObject(c, {"name", "number", "base", "events", "replies"},
                      "a channel {\"name\", \"number\", \"base\", \"events\", \"replies\"}") ||
      !r.ReadMember(c, "name", ch.name, JsonNeed::Required, std::size_t{64}) ||
      !r.ReadMember(c, "number", ch.number, JsonNeed::Required, 0, 99) ||
      !r.ReadMember(c, "base", ch.base, JsonNeed::Required, 0, 100000)) {
    return false;
  }
  const json* events = JsonReader::Find(c, "events");
  // Entered before the null check so that the "missing" error also names "events".
  JsonReader::Step step(r, "events");
  if (!events) return r.Fail("missing (required)");
  if (!events->is_object()) return r.Fail("expected an object of constant names and event numbers");
  for (auto it = events->begin(); it != events->end(); ++it) {
    JsonReader::Step key(r, it.key());
    int n = 0;
    // Event numbers stop at 99 to fit the range of base to base + 99 that ChannelOfId searches.
    if (!r.ReadInt(*it, n, 0, 99)) return false;
    ch.events[it.key()] = n;
  }
  const json* replies = JsonReader::Find(c, "replies");
  JsonReader::Step rstep(r, "replies");
  // "replies" may be left out; the channel then answers nothing.
  return !replies || ReadIntList(r, *replies, ch.replies, 0, 99);
}

}  // namespace

std::optional<HostMessageTable> HostMessageTable::Load(const std::string& path) {
  json doc;
  std::string error;
  if (!ReadJsonFile(path, doc, error, JsonLimits{1u << 20, 16})) {
    Log::Error("host messages: {}", error);
    return std::nullopt;
  }
  JsonReader r(path);
  HostMessageTable t;
  // The lambda lets each check return early while the error is logged in one place below.
  auto read = [&]() -> bool {
    if (!r.ExpectObject(doc, {"receiver", "before_consent", "channels"},
                        "a message table {\"receiver\", \"before_consent\", \"channels\"}")) {
      return false;
    }
    // Without "receiver" the default object and operation names in the struct stay.
    if (const json* rec = JsonReader::Find(doc, "receiver")) {
      JsonReader::Step step(r, "receiver");
      if (!r.ExpectObject(*rec, {"object", "operation"}, "{\"object\": ..., \"operation\": ...}") ||
          !r.ReadMember(*rec, "object", t.receiver_object, JsonNeed::Required, std::size_t{256}) ||
          !r.ReadMember(*rec, "operation", t.receiver_operation, JsonNeed::Required, std::size_t{256})) {
        return false;
      }
    }
    // These are whole message ids, not event numbers, and may be negative, hence the full int
    // range.
    if (const json* b = JsonReader::Find(doc, "before_consent")) {
      JsonReader::Step step(r, "before_consent");
      if (!ReadIntList(r, *b, t.before_consent, INT_MIN, INT_MAX)) return false;
    }
    const json* chans = JsonReader::Find(doc, "channels");
    JsonReader::Step step(r, "channels");
    if (!chans) return r.Fail("missing (required)");
    if (!r.ExpectArray(*chans, 1, 100, "channels")) return false;
    for (std::size_t i = 0; i < chans->size(); ++i) {
      JsonReader::Step at(r, i);
      HostChannel ch;
      if (!ReadChannel(r, (*chans)[i], ch)) return false;
      t.channels.push_back(std::move(ch));
    }
    return true;
  };
  if (!read()) {
    Log::Error("host messages: {}", r.Error());
    return std::nullopt;
  }
  return t;
}

const HostMessageTable& HostMessageTable::Default() { return DefaultTable(); }
// Assigns in place, so references from Default stay valid and see the new table. HostChannel
// pointers taken from the old one do not survive.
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

// With base 100, ids 100 to 199 match; -2 matches no channel whose base is 0 or more.
const HostChannel* HostMessageTable::ChannelOfId(int msg_id) const {
  for (const auto& c : channels)
    if (msg_id >= c.base && msg_id <= c.base + 99) return &c;
  return nullptr;
}

// For base 100 and replies [1, 2, 5, 8], id 105 gives 5 and is answered, while 103 gives 3 and is
// not.
bool HostMessageTable::HasReply(int msg_id) const {
  const HostChannel* c = ChannelOfId(msg_id);
  return c && std::find(c->replies.begin(), c->replies.end(), msg_id - c->base) != c->replies.end();
}

bool HostMessageTable::AllowedBeforeConsent(int msg_id) const {
  return std::find(before_consent.begin(), before_consent.end(), msg_id) != before_consent.end();
}

std::string HostMessageTable::EventName(int msg_id) const {
  const HostChannel* c = ChannelOfId(msg_id);
  if (!c) return {};
  // The map runs in name order, so if two names share a number the alphabetically first is
  // returned.
  for (const auto& [name, number] : c->events)
    if (number == msg_id - c->base) return name;
  return {};
}

}  // namespace eng
