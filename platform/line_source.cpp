/*
 * Splits the input into lines over one buffer: Next scans the bytes from begin_ to end_ for a line
 * end and calls Fill when it finds none. The view Next gives out points into that buffer, which a
 * later Fill may shift or reallocate. Open must succeed first, because it sets the buffer's
 * starting size and Fill can only double it.
 */
#include "platform/line_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/text_file.h"

namespace {

constexpr size_t kBlock = 1 << 20;

}  // namespace

LineSource::~LineSource() {
  if (own_fd_ && fd_ >= 0) close(fd_);
}

bool LineSource::Open(const std::string& path, std::string& problem) {
  name_ = TextFileName(path);
  if (path == "-") {
    fd_ = STDIN_FILENO;
    own_fd_ = false;
  } else {
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
      problem = "cannot read " + name_ + ": " + std::strerror(errno);
      return false;
    }
    own_fd_ = true;
  }
  buffer_.resize(kBlock);
  return true;
}

bool LineSource::Fill() {
  if (at_end_) return false;
  if (begin_ > 0) {
    std::memmove(&buffer_[0], &buffer_[begin_], end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  // Without free space read would be asked for 0 bytes, and its 0 would pass for the end of the
  // input.
  if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);  // a long line, up to kMaxLine
  for (;;) {
    ssize_t n = read(fd_, &buffer_[end_], buffer_.size() - end_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      problem_ = "cannot read " + name_ + ": " + std::strerror(errno);
      at_end_ = true;
      return false;
    }
    if (n == 0) {
      at_end_ = true;
      return false;
    }
    end_ += static_cast<size_t>(n);
    return true;
  }
}

bool LineSource::Next(std::string_view& line, bool& overlong) {
  overlong = false;
  line = {};
  if (Failed()) return false;
  size_t scanned = 0;  // bytes after begin_ known to hold no line end
  for (;;) {
    const char* data = buffer_.data();
    size_t pos = begin_ + scanned;
    while (pos < end_ && data[pos] != '\n' && data[pos] != '\r') ++pos;
    if (pos < end_) {
      // A CR last in the buffer may be the first half of a CR LF.
      if (data[pos] == '\r' && pos + 1 == end_ && !at_end_) {
        // The CR itself is left unscanned, so the next pass looks at it again. With "ab\r"
        // buffered, scanned is 2; if Fill brings "\n", both bytes are consumed as one end, and if
        // the input ends, at_end_ lets the CR stand alone.
        scanned = pos - begin_;
        if (Fill() || !Failed()) continue;
        return false;
      }
      size_t after = pos + 1 + (data[pos] == '\r' && pos + 1 < end_ && data[pos + 1] == '\n' ? 1 : 0);
      ++line_number_;
      if (skipping_) {
        skipping_ = false;
        overlong = true;
      } else if (pos - begin_ > kMaxLine) {
        overlong = true;
      } else {
        line = std::string_view(data + begin_, pos - begin_);
      }
      begin_ = after;
      return true;
    }
    if (end_ - begin_ > kMaxLine) {
      skipping_ = true;  // the rest of it is dropped as it comes
      begin_ = end_;
    }
    scanned = end_ - begin_;
    if (Fill()) continue;
    if (Failed()) return false;
    // Input ending in a line end gives no extra empty line, but a dropped overlong line still has
    // to be reported, though none of its bytes remain.
    if (begin_ == end_ && !skipping_) return false;
    // The last line, without an end.
    ++line_number_;
    overlong = skipping_ || end_ - begin_ > kMaxLine;
    if (!overlong) line = std::string_view(buffer_.data() + begin_, end_ - begin_);
    skipping_ = false;
    begin_ = end_;
    return true;
  }
}
