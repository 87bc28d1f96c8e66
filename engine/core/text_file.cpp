#include "engine/core/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace eng {

namespace {
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};
}  // namespace

bool ReadTextFile(const std::string& path, std::string& out, std::string& error, std::uintmax_t max_bytes) {
  // A cap near the top of the range would wrap `max_bytes + 1` below.
  max_bytes = std::min<std::uintmax_t>(max_bytes, std::numeric_limits<std::size_t>::max() / 2);
  // Non-blocking, so that opening a FIFO or a device does not wait for a writer;
  // the descriptor's own type is checked, not the path's (it may change in between).
  Fd file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (file.fd < 0) {
    const int e = errno;
    error = e == ENOENT || e == ENOTDIR ? "no such file" : fmt::format("cannot be opened ({})", std::strerror(e));
    return false;
  }
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) {
    error = fmt::format("cannot be read ({})", std::strerror(errno));
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? "not a regular file (a directory)" : "not a regular file";
    return false;
  }
  if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) {
    error = fmt::format("larger than {} bytes", max_bytes);
    return false;
  }
  // Read to the end, but never more than the cap (the file may grow while it is read).
  std::string text;
  text.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == text.size()) {
      if (used > max_bytes) {
        error = fmt::format("larger than {} bytes", max_bytes);
        return false;
      }
      text.resize(std::min<std::uintmax_t>(max_bytes + 1, std::max<std::size_t>(used * 2, 4096)));
    }
    const ssize_t n = ::read(file.fd, text.data() + used, text.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = fmt::format("cannot be read ({})", std::strerror(errno));
      return false;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  if (used > max_bytes) {
    error = fmt::format("larger than {} bytes", max_bytes);
    return false;
  }
  text.resize(used);
  out = std::move(text);
  return true;
}

std::string RelativePathProblem(std::string_view path) {
  if (path.empty()) return {};
  if (path.front() == '/') return "absolute paths are not allowed";
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = std::min(path.find('/', start), path.size());
    std::string_view part = path.substr(start, slash - start);
    if (part.empty()) return "empty parts (\"//\" or a trailing '/') are not allowed";
    if (part == "..") return "\"..\" is not allowed";
    if (part == ".") return "\".\" parts are not allowed";
    start = slash + 1;
  }
  return {};
}

}  // namespace eng
