// The lines of a file or of standard input, read in blocks, so that a file
// of any length is read in constant memory.
#pragma once

#include <string>
#include <string_view>

class LineSource {
 public:
  // Lines longer than this many bytes are not kept: Next reports them as
  // overlong and goes on after their end.
  static constexpr size_t kMaxLine = 1 << 20;

  LineSource() = default;
  ~LineSource();
  LineSource(const LineSource&) = delete;
  LineSource& operator=(const LineSource&) = delete;

  // Opens the file at `path`, or standard input for "-" (left open at the
  // end). False with `problem` ("cannot read NAME: reason", NAME as
  // TextFileName gives it).
  bool Open(const std::string& path, std::string& problem);

  // The next line without its end (LF, CR LF or CR, in any mix, counted as
  // an editor counts them), valid until the next call. False at the end of
  // the input, or when a read fails (then Failed() and Problem()). A line
  // longer than kMaxLine comes back empty with `overlong` set.
  bool Next(std::string_view& line, bool& overlong);

  // The number of the line Next gave last, from 1.
  int LineNumber() const { return line_number_; }

  bool Failed() const { return !problem_.empty(); }
  const std::string& Problem() const { return problem_; }

 private:
  bool Fill();  // reads more after end_; false at the end of the input or on a failure

  int fd_ = -1;
  bool own_fd_ = false;
  std::string name_;
  std::string buffer_;
  size_t begin_ = 0, end_ = 0;  // the bytes not yet given out
  bool at_end_ = false;
  bool skipping_ = false;  // inside an overlong line, up to its end
  int line_number_ = 0;
  std::string problem_;
};
