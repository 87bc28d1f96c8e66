#pragma once
// One log for the whole process.
//
// Lines go to stderr as "[frame N] level: text", optionally to a file, and to
// every live LogCapture (tests). The text itself is kept byte for byte: many
// messages are fixed texts that callers and tests compare exactly.
#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
  LogLevel level;
  std::string text;
  std::uint64_t frame;
};

namespace Log {
void Write(LogLevel level, std::string_view text);

inline void Info(std::string_view text) { Write(LogLevel::Info, text); }
inline void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
inline void Error(std::string_view text) { Write(LogLevel::Error, text); }

template <class... A>
void Info(fmt::format_string<A...> f, A&&... a) { Write(LogLevel::Info, fmt::format(f, std::forward<A>(a)...)); }
template <class... A>
void Warning(fmt::format_string<A...> f, A&&... a) { Write(LogLevel::Warning, fmt::format(f, std::forward<A>(a)...)); }
template <class... A>
void Error(fmt::format_string<A...> f, A&&... a) { Write(LogLevel::Error, fmt::format(f, std::forward<A>(a)...)); }

// Also append every line to `path` (created or appended). Empty path: stop.
// Returns false (and logs an error) when the file cannot be opened. When a
// write to it fails (a full disk), stderr says so once and the file is closed.
bool SetFile(const std::string& path);
// Lines to stderr below this level are dropped (captures and the file still see them).
void SetStderrLevel(LogLevel min_level);
// The frame number printed with each line; the engine's frame loop sets it.
void SetFrame(std::uint64_t frame);
}  // namespace Log

// Collects every line written while it lives (tests). Captures nest.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogLine>& Lines() const { return lines_; }
  // True when some line of `level` has exactly `text`.
  bool Has(LogLevel level, std::string_view text) const;
  // True when some line of `level` contains `part`.
  bool Contains(LogLevel level, std::string_view part) const;
  std::size_t Count(LogLevel level) const;
  void Clear() { lines_.clear(); }

 private:
  friend void Log::Write(LogLevel, std::string_view);
  std::vector<LogLine> lines_;
};

}  // namespace eng
