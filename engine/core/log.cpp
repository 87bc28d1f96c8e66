/*
 * Sends each log line to stderr if its level is high enough, to the log file if one is open, and
 * to every live capture. One shared state holds the file, the stderr threshold, the frame number
 * stamped on lines and the captures, which register on construction and leave on destruction.
 */
#include "engine/core/log.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace eng {
namespace {
struct LogState {
  std::FILE* file = nullptr;
  std::string file_path;
  LogLevel stderr_level = LogLevel::Info;
  std::uint64_t frame = 0;
  std::vector<LogCapture*> captures;
};
// Built on first use, so it is ready even for another file's static initializers.
LogState& State() {
  static LogState s;
  return s;
}
const char* LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "?";
}
}  // namespace

void Log::Write(LogLevel level, std::string_view text) {
  LogState& s = State();
  // The threshold applies to stderr alone; the file and the captures get every level.
  if (level >= s.stderr_level) {
    std::fprintf(stderr, "[frame %llu] %s: %.*s\n", static_cast<unsigned long long>(s.frame), LevelName(level),
                 static_cast<int>(text.size()), text.data());
  }
  if (s.file) {
    // Cleared so that an old error code is not blamed for this write.
    errno = 0;
    bool ok = std::fprintf(s.file, "[frame %llu] %s: %.*s\n", static_cast<unsigned long long>(s.frame),
                           LevelName(level), static_cast<int>(text.size()), text.data()) >= 0;
    // A full disk may show only here, since fprintf can succeed by just filling the buffer. The
    // flush stands before `ok` so that it runs either way.
    ok = std::fflush(s.file) == 0 && ok;
    if (!ok) {
      // Said once, on stderr only (the log itself cannot carry it); the file is
      // given up so a full disk does not cost every later line a failing write.
      const int error = errno;
      std::fprintf(stderr, "log: cannot write to log file \"%s\" (%s); later lines go to stderr only\n",
                   s.file_path.c_str(), error ? std::strerror(error) : "write error");
      std::fclose(s.file);
      s.file = nullptr;
    }
  }
  for (LogCapture* c : s.captures) c->lines_.push_back({level, std::string(text), s.frame});
}

bool Log::SetFile(const std::string& path) {
  LogState& s = State();
  // The old file is closed before the new one is opened, so a failed open leaves no log file at
  // all. An empty path just turns file logging off.
  if (s.file) {
    std::fclose(s.file);
    s.file = nullptr;
  }
  if (path.empty()) return true;
  s.file = std::fopen(path.c_str(), "a");
  s.file_path = path;
  if (!s.file) {
    Error("cannot open log file \"{}\"", path);
    return false;
  }
  return true;
}

void Log::SetStderrLevel(LogLevel min_level) { State().stderr_level = min_level; }
void Log::SetFrame(std::uint64_t frame) { State().frame = frame; }

LogCapture::LogCapture() { State().captures.push_back(this); }
LogCapture::~LogCapture() {
  auto& v = State().captures;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}
bool LogCapture::Has(LogLevel level, std::string_view text) const {
  return std::any_of(lines_.begin(), lines_.end(), [&](const LogLine& l) { return l.level == level && l.text == text; });
}
// An empty `part` matches any line of the level.
bool LogCapture::Contains(LogLevel level, std::string_view part) const {
  return std::any_of(lines_.begin(), lines_.end(),
                     [&](const LogLine& l) { return l.level == level && l.text.find(part) != std::string::npos; });
}
std::size_t LogCapture::Count(LogLevel level) const {
  return static_cast<std::size_t>(
      std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& l) { return l.level == level; }));
}
}  // namespace eng
