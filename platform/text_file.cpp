/*
 * Loads a whole file or standard input into a string through one shared read loop, which enforces
 * the size cap and words the read errors. ReadTextFile opens and closes a named file itself, but
 * hands descriptor 0 over as it is.
 */
#include "platform/text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr size_t kMaxBytes = size_t{256} << 20;

// Reads `fd` to its end; false with `problem` on a read error or beyond
// kMaxBytes.
bool ReadToEnd(int fd, const std::string& name, std::string& text, std::string& problem) {
  text.clear();
  char buf[1 << 16];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    // A signal that arrives before any data is no error, so the read is simply tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      problem = "cannot read " + name + ": " + std::strerror(errno);
      return false;
    }
    if (n == 0) return true;
    // Checked before appending, so the text never grows past the limit: exactly 256 MiB passes,
    // one byte more fails.
    if (text.size() + static_cast<size_t>(n) > kMaxBytes) {
      problem = "cannot read " + name + ": larger than 256 MiB";
      return false;
    }
    text.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace

std::string TextFileName(const std::string& path_or_dash) {
  return path_or_dash == "-" ? "standard input" : path_or_dash;
}

bool ReadTextFile(const std::string& path_or_dash, std::string& text, std::string& problem) {
  const std::string name = TextFileName(path_or_dash);
  if (path_or_dash == "-") return ReadToEnd(STDIN_FILENO, name, text, problem);
  int fd = ::open(path_or_dash.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    problem = "cannot read " + name + ": " + std::strerror(errno);
    return false;
  }
  bool ok = ReadToEnd(fd, name, text, problem);
  ::close(fd);
  return ok;
}
