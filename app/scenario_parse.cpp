// Reading scenario files: words, quotes, comments, and each step's operands
// checked before anything runs.
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

#include "app/input_options.h"
#include "app/parse_number.h"
#include "app/scenario.h"
#include "engine/core/fields.h"
#include "engine/core/text_file.h"
#include "engine/input/devices.h"
#include "engine/platform/desktop_host.h"
#include "engine/platform/wall_clock.h"

namespace {

using Kind = ScenarioStep::Kind;
// One mebibyte (1048576 bytes). LoadScenario hands it to the file reader as the limit;
// ParseScenario itself puts no limit on its text.
constexpr std::uintmax_t kMaxScriptBytes = 1u << 20;
constexpr double kMaxSeconds = 24 * 3600;  // a run or hold longer than a day is a typo

// A step's failure to parse: the message after "FILE:LINE: ".
struct Bad {
  // Thrown by the operand checks and by ParseStep, and caught in ParseScenario, which puts the
  // file, the line number and the step's first word in front. The text here therefore names
  // neither the line nor the step.
  std::string why;
};

// Splits `line` into words: spaces and tabs separate, "double quotes" keep a
// text with spaces together (\" and \\ inside), a word starting with # ends
// the line. Returns false with `why` for an open quote or an unknown escape.
bool SplitWords(std::string_view line, std::vector<std::string>& words, std::string& why) {
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    // A # counts as a comment only where a word would begin: a#b stays one word, and "#1" in
    // quotes is a word too, since it begins with the quote.
    if (i >= line.size() || line[i] == '#') break;
    std::string word;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
      // Quotes may open in the middle of a word, and the word goes on after they close. So
      // company="A B" gives the single word company=A B, which KeyValue can then split.
      if (line[i] != '"') {
        word += line[i++];
        continue;
      }
      ++i;  // the opening quote
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\') {
          // The first test guards the read of line[i] when the backslash is the last character of
          // the line.
          if (i >= line.size() || (line[i] != '"' && line[i] != '\\')) {
            why = "inside quotes a backslash goes before \" or \\ only";
            return false;
          }
          c = line[i++];
        }
        word += c;
      }
      if (!closed) {
        why = "a quote is not closed";
        return false;
      }
    }
    // Reached for an empty pair of quotes as well, so "" gives an empty word. That lets a step
    // tell an empty operand from one left out.
    words.push_back(std::move(word));
  }
  // A blank or comment-only line also ends here, with no words; the caller skips it.
  return true;
}

// Where the text stops being UTF-8 (a byte offset), or npos when it all is.
std::size_t InvalidUtf8At(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    // The sequence length comes from the lead byte's high bits. 0 marks a byte that cannot start a
    // character, such as a stray continuation byte.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // The lead bytes C0 and C1 could only spell values below 0x80 in two bytes, which UTF-8
    // forbids. The last test catches a character cut off by the end of the line, so the loop below
    // stays inside the text.
    if (n == 0 || (n == 2 && c < 0xC2) || i + n > s.size()) return i;
    std::uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < n; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc >> 6) != 0x2) return i;
      // Each continuation byte adds six bits. For E2 82 AC the value goes from 0x2 to 0x82 and
      // then to 0x20AC, the euro sign.
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses values written with more bytes than they need, the surrogate range D800 to DFFF, and
    // anything above 10FFFF, the last code point.
    if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
      return i;
    }
    i += n;
  }
  return std::string_view::npos;
}

// Reads into 64 bits and checks the range there, both ends included, so callers that pass 32-bit
// limits can narrow the result without losing anything. `what` completes the message "... is not
// ...".
std::int64_t Integer(const std::string& word, const char* what, std::int64_t min, std::int64_t max) {
  std::int64_t v = 0;
  if (!ParseNumber(std::string_view(word), v) || v < min || v > max) {
    throw Bad{"\"" + word + "\" is not " + what};
  }
  return v;
}

// `zero_ok` separates a delay or a run, which may be 0, from a hold or a time limit, which has to
// last some time.
double Seconds(const std::string& word, bool zero_ok) {
  double v = 0;
  if (!ParseNumber(word, v) || v < 0 || (!zero_ok && v == 0) || v > kMaxSeconds) {
    throw Bad{"\"" + word + "\" is not a number of seconds " + (zero_ok ? "from 0" : "above 0") + " up to a day"};
  }
  return v;
}

// Splits "KEY=VALUE"; throws when there is no "=".
std::pair<std::string, std::string> KeyValue(const std::string& word, const char* expected) {
  // Splits at the first "=", so the value may contain more of them: company=a=b gives company and
  // a=b. An empty key is refused, while an empty value passes and is left to the caller.
  auto eq = word.find('=');
  if (eq == std::string::npos || eq == 0) throw Bad{"\"" + word + "\" is not " + expected};
  return {word.substr(0, eq), word.substr(eq + 1)};
}

// Counts operands only; the step's own word, and for expect the name of the check, are already
// taken off.
void Need(const std::vector<std::string>& w, std::size_t min, std::size_t max, const char* usage) {
  if (w.size() < min || w.size() > max) throw Bad{std::string("expected \"") + usage + "\""};
}

// Returns the path unchanged once ScriptedControlProblem has no complaint; otherwise its text
// becomes the error. `two_axes` is true for the set step and false for press.
std::string Control(const std::string& word, bool two_axes) {
  std::string problem = ScriptedControlProblem(word, two_axes);
  if (!problem.empty()) throw Bad{problem};
  return word;
}

// "2027-01-06T19:00:00+08:00", "...Z", "...+0800" or a local time without
// an offset: the Unix time into step.count, the offset into step.utc_offset_s.
void ClockTime(const std::string& word, ScenarioStep& step) {
  std::string local = word;
  std::optional<int> offset;
  if (!local.empty() && local.back() == 'Z') {
    offset = 0;
    local.pop_back();
  } else if (local.size() > 16) {
    // The date has dashes too, so a sign counts as an offset only past index 10, where the T
    // stands. In 2027-01-06T19:00:00 the last dash is at index 7 and the time stays local; in
    // 2027-01-06T19:00:00+08:00 the plus is at 19.
    auto sign = local.find_last_of("+-");
    if (sign != std::string::npos && sign > 10) {
      std::string off = local.substr(sign + 1);
      local.resize(sign);
      // Brings +08:00 to the same four digits as +0800, so one check serves both forms.
      if (off.size() == 5 && off[2] == ':') off.erase(2, 1);
      int hhmm = 0;
      if (off.size() != 4 || !ParseNumber(std::string_view(off), hhmm) || hhmm % 100 > 59 || hhmm / 100 > 14) {
        throw Bad{"\"" + word + "\": the offset is not +HH:MM"};
      }
      // The number holds hours times 100 plus minutes: +05:30 is read as 530, giving 5 * 3600 + 30
      // * 60 = 19800 seconds, negated after a minus sign.
      offset = (hhmm / 100 * 3600 + hhmm % 100 * 60) * (word[sign] == '-' ? -1 : 1);
    }
  }
  // ParseLocal takes no offset of its own, so the written one is set on the shared clock just for
  // this call. It is cleared before the result is tested, because the throw below would otherwise
  // leave it in force for the rest of the program.
  eng::WallClock::SetUtcOffset(offset);
  std::optional<std::int64_t> unix_s = eng::WallClock::ParseLocal(local);
  eng::WallClock::SetUtcOffset(std::nullopt);
  if (!unix_s) throw Bad{"\"" + word + "\" is not a time like 2027-01-06T19:00:00+08:00"};
  step.count = *unix_s;
  step.utc_offset_s = offset;
}

// Used only to suggest a name for a misspelt step. A new step needs its branch in ParseStep and
// its name here, or the suggestion will not know it.
const char* const kStepNames[] = {"platform", "host",  "reply", "reply-text", "store", "store-delete", "clock",
                                  "run",      "press", "set",   "click",      "drag",  "type",         "call",
                                  "expect"};

// One step from its words (at least one).
ScenarioStep ParseStep(const std::vector<std::string>& words) {
  ScenarioStep s;
  const std::string& verb = words[0];
  // The operands without the step's word, so the indexes and counts below start at the first
  // operand.
  std::vector<std::string> w(words.begin() + 1, words.end());
  if (verb == "platform") {
    s.kind = Kind::Platform;
    bool channel = false, server = false;
    for (const std::string& word : w) {
      auto [key, value] = KeyValue(word, "channel=NAME, server=dev|public, company=TEXT or qq=TEXT");
      if (key == "channel") {
        auto n = eng::DesktopHostConfig::ChannelNumber(value);
        if (!n) throw Bad{"channel \"" + value + "\": expected oppo, vivo, huawei, ohayoo, xiaomi or editor"};
        s.count = *n;
        channel = true;
      } else if (key == "server") {
        auto type = eng::DesktopHostConfig::ServerType(value);
        if (!type) throw Bad{"server \"" + value + "\": expected public or dev"};
        s.text = *type;
        server = true;
      } else if (key == "company") {
        s.company = value;
      } else if (key == "qq") {
        s.qq = value;
      } else {
        throw Bad{"platform has no setting \"" + key + "\" (channel, server, company, qq)"};
      }
    }
    // Channel and server have to be given, in any order; company and qq stay unset when absent,
    // which differs from being given empty. A setting written twice keeps the last value.
    if (!channel || !server) throw Bad{"expected \"platform channel=NAME server=public|dev [company=TEXT] [qq=TEXT]\""};
  } else if (verb == "host") {
    if (w.size() == 1 && w[0] == "manual") {
      s.kind = Kind::HostManual;
      return s;
    }
    if (w.empty() || w[0] != "auto") throw Bad{"expected \"host auto code=N delay=SECONDS [ID=CODE ...]\" or \"host manual\""};
    s.kind = Kind::HostAuto;
    bool code = false, delay = false;
    for (std::size_t i = 1; i < w.size(); ++i) {
      auto [key, value] = KeyValue(w[i], "code=N, delay=SECONDS or ID=CODE");
      if (key == "code") {
        s.count = Integer(value, "a result code", INT32_MIN, INT32_MAX);
        code = true;
      } else if (key == "delay") {
        s.seconds = Seconds(value, true);
        delay = true;
      } else {
        // Any other key has to be a message id, so 7=3 stores code 3 for id 7. A misspelt "delay"
        // fails here as a bad id.
        int id = static_cast<int>(Integer(key, "a message id or code=, delay=", INT32_MIN, INT32_MAX));
        s.codes[id] = static_cast<int>(Integer(value, "a result code", INT32_MIN, INT32_MAX));
      }
    }
    if (!code || !delay) throw Bad{"expected \"host auto code=N delay=SECONDS [ID=CODE ...]\""};
  } else if (verb == "reply") {
    Need(w, 2, 2, "reply ID CODE");
    s.kind = Kind::Reply;
    s.count = Integer(w[0], "a message id", INT32_MIN, INT32_MAX);
    // The code travels in `x` because `count` already holds the id. A double holds every 32-bit
    // integer exactly, so nothing is lost.
    s.x = static_cast<double>(Integer(w[1], "a result code", INT32_MIN, INT32_MAX));
  } else if (verb == "reply-text") {
    Need(w, 1, 1, "reply-text TEXT (quote a text with spaces)");
    s.kind = Kind::ReplyText;
    s.text = w[0];
  } else if (verb == "store") {
    Need(w, 3, 3, "store KEY int|float|string VALUE");
    s.kind = Kind::Store;
    s.text = w[0];
    s.text2 = w[1];
    s.text3 = w[2];
    double f = 0;
    if (w[1] == "int") {
      // Called for its check alone: the value stays as text in text3, with its type in text2.
      Integer(w[2], "a 32-bit integer", INT32_MIN, INT32_MAX);
    } else if (w[1] == "float") {
      // The value is read as a double, so one too large for a float, such as 1e39, can be seen and
      // refused here.
      if (!ParseNumber(w[2], f) || std::fabs(f) > std::numeric_limits<float>::max()) throw Bad{"\"" + w[2] + "\" is not a float"};
    } else if (w[1] != "string") {
      throw Bad{"type \"" + w[1] + "\": expected int, float or string"};
    }
  } else if (verb == "store-delete") {
    Need(w, 1, 1, "store-delete KEY");
    s.kind = Kind::StoreDelete;
    s.text = w[0];
  } else if (verb == "clock") {
    if (w.size() == 2 && w[0] == "set") {
      s.kind = Kind::ClockSet;
      ClockTime(w[1], s);
    } else if (w.size() == 2 && w[0] == "advance") {
      s.kind = Kind::ClockAdvance;
      // Negative values are accepted, so the clock can also be moved back; the limit is 2^40
      // seconds either way.
      s.count = Integer(w[1], "a whole number of seconds", -(std::int64_t{1} << 40), std::int64_t{1} << 40);
    } else {
      throw Bad{"expected \"clock set 2027-01-06T19:00:00+08:00\" or \"clock advance SECONDS\""};
    }
  } else if (verb == "run") {
    if (w.size() == 2 && w[0] == "frames") {
      s.kind = Kind::RunFrames;
      s.count = Integer(w[1], "a number of frames from 0 up to a day's (5184000)", 0, 5'184'000);
    } else if (w.size() == 2 && w[0] == "seconds") {
      s.kind = Kind::RunFrames;
      // Seconds become frames at 60 a second, rounded to the nearest: 0.5 gives 30 and 0.02 gives
      // 1. A full day gives 5184000, the same limit as for "run frames".
      s.count = std::llround(Seconds(w[1], true) * 60);
    } else if (w.size() == 4 && w[0] == "until-log" && w[2] == "within") {
      s.kind = Kind::RunUntilLog;
      s.text = w[1];
      s.seconds = Seconds(w[3], false);
      if (s.text.empty()) throw Bad{"run until-log: the text is empty"};
    } else {
      throw Bad{"expected \"run frames N\", \"run seconds S\" or \"run until-log TEXT within S\""};
    }
  } else if (verb == "press") {
    Need(w, 1, 2, "press CONTROL [SECONDS]");
    s.kind = Kind::Press;
    s.text = Control(w[0], false);
    s.seconds = w.size() == 2 ? Seconds(w[1], false) : 0.1;
  } else if (verb == "set") {
    // The size test comes first because w.size() - 2 would wrap around for a shorter list. With
    // "for" next to last, four words mean X alone and five mean X and Y.
    if (w.size() < 4 || w.size() > 5 || w[w.size() - 2] != "for") throw Bad{"expected \"set CONTROL X [Y] for SECONDS\""};
    s.kind = Kind::Set;
    s.text = Control(w[0], true);
    eng::ControlShape shape{};
    eng::ControlPathShape(s.text, shape);
    if (!ParseNumber(w[1], s.x)) throw Bad{"\"" + w[1] + "\" is not a number"};
    if (w.size() == 5 && !ParseNumber(w[2], s.y)) throw Bad{"\"" + w[2] + "\" is not a number"};
    // Y needs a control of two axes. Such a control may still be given X alone, and `y` then stays
    // 0.
    if (w.size() == 5 && shape != eng::ControlShape::Vector2) {
      throw Bad{"\"" + s.text + "\" has one axis: give X only"};
    }
    s.seconds = Seconds(w.back(), false);
  } else if (verb == "click") {
    Need(w, 1, 1, "click PATH");
    s.kind = Kind::Click;
    s.text = w[0];
  } else if (verb == "drag") {
    Need(w, 4, 4, "drag PATH DX DY SECONDS");
    s.kind = Kind::Drag;
    s.text = w[0];
    if (!ParseNumber(w[1], s.x) || !ParseNumber(w[2], s.y)) throw Bad{"DX and DY are numbers of canvas units"};
    s.seconds = Seconds(w[3], false);
  } else if (verb == "type") {
    Need(w, 2, 2, "type PATH TEXT (quote a text with spaces)");
    s.kind = Kind::Type;
    s.text = w[0];
    s.text2 = w[1];
  } else if (verb == "call") {
    if (w.empty()) throw Bad{"expected \"call TYPE.OPERATION [ARGS...]\""};
    // Splits at the first dot, with text needed on both sides; any later dots stay in the
    // operation's name.
    auto dot = w[0].find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == w[0].size()) {
      throw Bad{"\"" + w[0] + "\" is not TYPE.OPERATION (\"InGameGroup.PauseGame\")"};
    }
    s.kind = Kind::Call;
    s.text = w[0].substr(0, dot);
    s.text3 = w[0].substr(dot + 1);
    // Joins the arguments with single spaces into one text, so the quotes and spacing of the
    // script are not kept: a "b c" becomes a b c.
    for (std::size_t i = 1; i < w.size(); ++i) s.text2 += (i > 1 ? " " : "") + w[i];
  } else if (verb == "expect") {
    if (w.empty()) throw Bad{"expect what? (log, no-log, active, inactive, label, store, no-store, scene, time-scale, host-sent, host-not-sent, requests)"};
    // A copy, not a reference, because the erase below shifts the operands down over w[0].
    const std::string what = w[0];
    w.erase(w.begin());
    auto one = [&](Kind k, const char* usage) {
      Need(w, 1, 1, usage);
      s.kind = k;
      s.text = w[0];
    };
    if (what == "log") {
      one(Kind::ExpectLog, "expect log TEXT");
    } else if (what == "no-log") {
      one(Kind::ExpectNoLog, "expect no-log TEXT");
    } else if (what == "active") {
      one(Kind::ExpectActive, "expect active PATH");
    } else if (what == "inactive") {
      one(Kind::ExpectInactive, "expect inactive PATH");
    } else if (what == "label") {
      Need(w, 2, 2, "expect label PATH TEXT (quote a text with spaces)");
      s.kind = Kind::ExpectLabel;
      s.text = w[0];
      s.text2 = w[1];
    } else if (what == "store") {
      Need(w, 2, 2, "expect store KEY VALUE");
      s.kind = Kind::ExpectStore;
      s.text = w[0];
      s.text2 = w[1];
    } else if (what == "no-store") {
      one(Kind::ExpectNoStore, "expect no-store KEY");
    } else if (what == "scene") {
      Need(w, 1, 1, "expect scene INDEX");
      s.kind = Kind::ExpectScene;
      s.count = Integer(w[0], "a scene index", 0, 1000);
    } else if (what == "time-scale") {
      Need(w, 1, 1, "expect time-scale X");
      s.kind = Kind::ExpectTimeScale;
      if (!ParseNumber(w[0], s.x)) throw Bad{"\"" + w[0] + "\" is not a number"};
    } else if (what == "host-sent" || what == "host-not-sent") {
      Need(w, 1, 1, "expect host-sent ID");
      s.kind = what == "host-sent" ? Kind::ExpectHostSent : Kind::ExpectHostNotSent;
      s.count = Integer(w[0], "a message id", INT32_MIN, INT32_MAX);
    } else if (what == "requests") {
      Need(w, 1, 1, "expect requests N");
      s.kind = Kind::ExpectRequests;
      s.count = Integer(w[0], "a number of requests", 0, INT64_MAX);
    } else {
      throw Bad{"unknown check \"expect " + what +
                "\" (log, no-log, active, inactive, label, store, no-store, scene, time-scale, host-sent, "
                "host-not-sent, requests)"};
    }
  } else {
    std::vector<std::string> known(std::begin(kStepNames), std::end(kStepNames));
    std::string near = eng::NearestName(verb, known);
    throw Bad{"unknown step \"" + verb + "\"" + (near.empty() ? std::string() : " (did you mean \"" + near + "\"?)")};
  }
  return s;
}

}  // namespace

bool ScenarioStep::AppliesAtStart() const {
  // A kind not listed here counts as needing the running game: once ParseScenario meets one, it
  // refuses any later platform step. A new kind therefore has to be added here if it should apply
  // before the first scene.
  return kind == Kind::Platform || kind == Kind::HostAuto || kind == Kind::HostManual || kind == Kind::Reply ||
         kind == Kind::ReplyText || kind == Kind::Store || kind == Kind::StoreDelete || kind == Kind::ClockSet ||
         kind == Kind::ClockAdvance;
}

std::optional<Scenario> ParseScenario(const std::string& name, const std::string& text, std::string& error) {
  // Sets the message and gives the empty result in one go; reading stops at the first bad line.
  auto fail = [&](std::size_t line, const std::string& why) {
    error = name + ":" + std::to_string(line) + ": " + why;
    return std::nullopt;
  };
  Scenario scenario;
  scenario.path = name;
  bool started = false;  // a step that needs the game running came
  std::size_t line_no = 0, pos = 0;
  while (pos < text.size()) {
    auto end = text.find('\n', pos);
    // The last line may lack its newline. A newline at the very end of the text does not start
    // another line, so line numbers match an editor's.
    std::string_view line = std::string_view(text).substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? text.size() : end + 1;
    ++line_no;
    // Tested on its own because a NUL byte is valid UTF-8 and would pass the next check.
    if (line.find('\0') != std::string_view::npos) return fail(line_no, "not a text file (a NUL byte)");
    if (std::size_t bad = InvalidUtf8At(line); bad != std::string_view::npos) {
      return fail(line_no, "not UTF-8 text (byte " + std::to_string(bad + 1) + " of the line)");
    }
    std::vector<std::string> words;
    std::string why;
    if (!SplitWords(line, words, why)) return fail(line_no, why);
    if (words.empty()) continue;
    ScenarioStep step;
    try {
      step = ParseStep(words);
    } catch (const Bad& bad) {
      return fail(line_no, words[0] + ": " + bad.why);
    }
    step.line = static_cast<int>(line_no);
    // Kept for messages as written, without the blanks around it; a comment at the end of the line
    // stays in.
    std::string_view source = line;
    while (!source.empty() && (source.front() == ' ' || source.front() == '\t')) source.remove_prefix(1);
    while (!source.empty() && (source.back() == ' ' || source.back() == '\t' || source.back() == '\r')) {
      source.remove_suffix(1);
    }
    step.source = std::string(source);
    // Only platform is bound to the start. The other early steps, such as reply or clock, may also
    // come later among the running ones.
    if (step.kind == Kind::Platform && started) {
      return fail(line_no, "platform: comes before the game starts (before the first run, input or expect step)");
    }
    started = started || !step.AppliesAtStart();
    scenario.steps.push_back(std::move(step));
  }
  // No single line is at fault here, so the message carries the name without a line number.
  if (scenario.steps.empty()) {
    error = name + ": the scenario has no steps (an empty file, or comments only)";
    return std::nullopt;
  }
  return scenario;
}

std::optional<Scenario> LoadScenario(const std::string& path) {
  std::string text, error;
  if (!eng::ReadTextFile(path, text, error, kMaxScriptBytes)) {
    // A file that cannot be read has no line to name, so this message quotes the option and the
    // path. Errors from ParseScenario already begin with the file's name.
    std::fprintf(stderr, "brawler: --scenario \"%s\": %s\n", path.c_str(), error.c_str());
    return std::nullopt;
  }
  std::optional<Scenario> s = ParseScenario(path, text, error);
  if (!s) std::fprintf(stderr, "brawler: %s\n", error.c_str());
  return s;
}
