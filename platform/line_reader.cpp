#include "platform/line_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr size_t kMarkSize = 3;

// "1 MiB", "64 KiB" or "100 bytes".
std::string SizeText(size_t bytes) {
  if (bytes >= (size_t{1} << 20) && bytes % (size_t{1} << 20) == 0)
    return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace

LineReader::LineReader(Limits limits) : limits_(limits) {
  limits_.block = std::max<size_t>(limits_.block, 1);
  limits_.endless_line = std::max(limits_.endless_line, limits_.max_line + 1);
  // A partial line of max_line bytes and a whole block always fit. The pages
  // are touched only as they are read into.
  capacity_ = limits_.max_line + 1 + limits_.block;
  buffer_.reset(new char[capacity_]);
  stopped_ = true;  // nothing to read yet
}

LineReader::LineReader() : LineReader(Limits()) {}

LineReader::~LineReader() {
  if (own_fd_) ::close(fd_);
}

void LineReader::Reset(std::string name) {
  if (own_fd_) ::close(fd_);
  fd_ = -1;
  own_fd_ = false;
  text_ = {};
  from_text_ = false;
  pos_ = end_ = next_lf_ = next_cr_ = 0;
  eof_ = stopped_ = after_cr_ = mark_checked_ = skipping_ = false;
  skipped_ = 0;
  number_ = 0;
  name_ = std::move(name);
  problem_.clear();
  problem_line_ = 0;
}

bool LineReader::Open(const std::string& path_or_dash, std::string& problem) {
  if (path_or_dash == "-") {
    UseFd(STDIN_FILENO, "standard input");
    return true;
  }
  int fd = ::open(path_or_dash.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    problem = "cannot read " + path_or_dash + ": " + std::strerror(errno);
    return false;
  }
  UseFd(fd, path_or_dash);
  own_fd_ = true;
  return true;
}

void LineReader::UseFd(int fd, std::string name) {
  Reset(std::move(name));
  fd_ = fd;
}

void LineReader::UseText(std::string_view text, std::string name) {
  Reset(std::move(name));
  text_ = text;
  from_text_ = true;
}

std::string LineReader::MaxLineText() const { return SizeText(limits_.max_line); }

std::string LineReader::TooLongText() const { return "the line is longer than " + MaxLineText(); }

void LineReader::Fail(std::string problem, long long line) {
  problem_ = std::move(problem);
  problem_line_ = line;
  stopped_ = true;
}

void LineReader::Compact() {
  next_lf_ = std::max(next_lf_, pos_) - pos_;
  next_cr_ = std::max(next_cr_, pos_) - pos_;
  std::memmove(buffer_.get(), buffer_.get() + pos_, end_ - pos_);
  end_ -= pos_;
  pos_ = 0;
}

// One read of at most a block; false at the end of the input or on an
// error (then the reading has stopped).
bool LineReader::Fill() {
  if (eof_ || stopped_) return false;
  if (capacity_ - end_ < limits_.block) Compact();
  size_t want = std::min(capacity_ - end_, limits_.block);
  if (from_text_) {
    size_t n = std::min(want, text_.size());
    if (n == 0) {
      eof_ = true;
      return false;
    }
    std::memcpy(buffer_.get() + end_, text_.data(), n);
    text_.remove_prefix(n);
    end_ += n;
    return true;
  }
  for (;;) {
    ssize_t n = ::read(fd_, buffer_.get() + end_, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Fail("cannot read " + name_ + ": " + std::strerror(errno), 0);
      return false;
    }
    if (n == 0) {
      eof_ = true;
      return false;
    }
    end_ += static_cast<size_t>(n);
    return true;
  }
}

// The next `c` at or after pos_, end_ when none is held; `cache` keeps the
// search from going over the same bytes again.
size_t LineReader::Find(char c, size_t& cache) const {
  if (cache < pos_) cache = pos_;
  if (cache < end_ && buffer_[cache] != c) {
    const void* found = std::memchr(buffer_.get() + cache, c, end_ - cache);
    cache = found ? static_cast<size_t>(static_cast<const char*>(found) - buffer_.get()) : end_;
  }
  return cache;
}

size_t LineReader::LineEnd() const { return std::min(Find('\n', next_lf_), Find('\r', next_cr_)); }

// Passes over the rest of a too-long line; false when the input ends in
// it or the reading stops.
bool LineReader::Skip() {
  for (;;) {
    size_t end = LineEnd();
    if (end < end_) {
      after_cr_ = buffer_[end] == '\r';
      pos_ = end + 1;
      skipping_ = false;
      return true;
    }
    skipped_ += end_ - pos_;
    pos_ = end_ = next_lf_ = next_cr_ = 0;
    if (skipped_ > limits_.endless_line) {
      Fail(name_ + ":" + std::to_string(number_) + ": a line of more than " +
               SizeText(limits_.endless_line) + " with no end; the rest of the file is not read",
           number_);
      return false;
    }
    if (!Fill()) {
      stopped_ = true;
      return false;
    }
  }
}

bool LineReader::Next(TextLine& line) {
  line = TextLine();
  if (stopped_) return false;
  if (skipping_ && !Skip()) return false;
  if (!mark_checked_) {
    // Enough bytes to tell the mark from a line that starts like it.
    while (end_ - pos_ < kMarkSize &&
           std::memcmp(buffer_.get() + pos_, kByteOrderMark, end_ - pos_) == 0 && Fill()) {
    }
    if (stopped_) return false;
    if (end_ - pos_ >= kMarkSize &&
        std::memcmp(buffer_.get() + pos_, kByteOrderMark, kMarkSize) == 0)
      pos_ += kMarkSize;
    mark_checked_ = true;
  }
  for (;;) {
    if (after_cr_) {
      // CR LF is one line end, even across two reads.
      if (pos_ == end_ && Fill()) continue;
      if (stopped_ && !problem_.empty()) return false;
      if (pos_ < end_ && buffer_[pos_] == '\n') ++pos_;
      after_cr_ = false;
    }
    size_t end = LineEnd();
    size_t length = end - pos_;
    if (end < end_) {
      line.number = ++number_;
      if (length > limits_.max_line) {
        line.too_long = true;
      } else {
        line.text = std::string_view(buffer_.get() + pos_, length);
      }
      after_cr_ = buffer_[end] == '\r';
      pos_ = end + 1;
      return true;
    }
    if (length > limits_.max_line) {
      line.number = ++number_;
      line.too_long = true;
      skipping_ = true;
      skipped_ = 0;
      return true;
    }
    if (!Fill()) {
      if (!problem_.empty() || length == 0) {
        stopped_ = true;
        return false;
      }
      // The last line, without an end.
      line.number = ++number_;
      line.text = std::string_view(buffer_.get() + pos_, length);
      pos_ = end_;
      return true;
    }
  }
}

bool LineReader::HasBufferedLine() const {
  if (stopped_) return true;
  if (skipping_ || !mark_checked_) return false;
  size_t p = pos_;
  if (after_cr_ && p < end_ && buffer_[p] == '\n') ++p;
  if (eof_) return true;
  if (after_cr_ && p == end_) return false;
  if (end_ - p > limits_.max_line) return true;
  const char* begin = buffer_.get() + p;
  return std::memchr(begin, '\n', end_ - p) != nullptr ||
         std::memchr(begin, '\r', end_ - p) != nullptr;
}
