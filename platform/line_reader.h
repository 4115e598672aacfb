// Text files read line by line in bounded memory, however long the file: the
// reader under every list a user gives (elements lists, the orbit catalogue,
// observations).
//
//   LineReader reader;
//   std::string problem;
//   if (!reader.Open(path_or_dash, problem)) ...   // "cannot read NAME: reason"
//   TextLine line;
//   while (reader.Next(line)) {
//     if (line.too_long) { report line.number, reader.TooLongText(); continue; }
//     ... line.text, line.number ...
//   }
//   if (!reader.problem().empty()) ...              // a read error, an endless line
//
// Lines end in LF, CR LF or CR alone, in any mix, and are numbered from 1 as
// an editor counts them: "a\n\rb" is three lines, "a", "" and "b". A last
// line without an end is a line; an empty text has none. A UTF-8 byte-order
// mark at the very start is dropped. Every other byte, NUL included, is part
// of its line.
//
// Memory stays at about max_line + block bytes whatever the file holds: a
// line longer than max_line is handed out as `too_long`, without its text,
// as soon as it passes the limit, and the rest of it is skipped up to its
// end. A line that reaches endless_line bytes with no end in sight (a device
// such as /dev/zero, a binary file) ends the reading with a problem, so that
// no input keeps the reader busy for ever.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// One line, without its end.
struct TextLine {
  std::string_view text;  // valid until the next call of Next; empty when too_long
  long long number = 0;   // from 1
  bool too_long = false;  // longer than the reader's max_line: a bad line, its text dropped
};

class LineReader {
 public:
  struct Limits {
    size_t block = size_t{1} << 20;          // bytes asked of each read, at least 1
    size_t max_line = size_t{1} << 20;       // longest line taken, its end not counted
    size_t endless_line = size_t{64} << 20;  // a line this long with no end stops the reading
  };

  // A reader of nothing until Open, UseFd or UseText.
  explicit LineReader(Limits limits);
  LineReader();
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Reads the file at `path_or_dash`, or standard input for "-" (which is
  // left open). False with `problem` "cannot read NAME: reason" when the
  // file cannot be opened; NAME is "standard input" for "-", else the path.
  bool Open(const std::string& path_or_dash, std::string& problem);
  // Reads file descriptor `fd` from where it stands, named `name` in
  // problems; the descriptor is left open.
  void UseFd(int fd, std::string name);
  // Reads `text`, which must outlive the reading, as if it were a file.
  void UseText(std::string_view text, std::string name);

  // The next line; false at the end of the input or when the reading has
  // stopped (problem() then says why). Blocks on a pipe or a terminal only
  // when no whole line is held yet.
  bool Next(TextLine& line);

  // Whether Next will return without reading: a whole line (or the end) is
  // held. A reader that hands lines on in batches sends a batch when this
  // is false, so that lines from a pipe go on as they arrive.
  bool HasBufferedLine() const;

  // Empty while the reading goes on and at a clean end; else why it stopped:
  // "cannot read NAME: reason", or "NAME:LINE: a line of more than 64 MiB
  // with no end; the rest of the file is not read" for an endless line.
  const std::string& problem() const { return problem_; }
  // The line `problem` is on, 0 for a read error.
  long long problem_line() const { return problem_line_; }

  // The reason to give for a too-long line: "the line is longer than 1 MiB".
  std::string TooLongText() const;
  // The longest line taken, as TooLongText writes it: "1 MiB".
  std::string MaxLineText() const;

  const std::string& name() const { return name_; }

 private:
  void Reset(std::string name);
  bool Fill();
  void Compact();
  size_t Find(char c, size_t& cache) const;
  size_t LineEnd() const;
  bool Skip();
  void Fail(std::string problem, long long line);

  Limits limits_;
  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0;
  size_t pos_ = 0;  // start of what is not handed out yet
  size_t end_ = 0;  // end of what has been read
  // Where the next LF and CR are at or after pos_ (end_ when none held);
  // the search resumes from there, so no byte is searched twice.
  mutable size_t next_lf_ = 0;
  mutable size_t next_cr_ = 0;

  int fd_ = -1;
  bool own_fd_ = false;
  std::string_view text_;  // what UseText gave, less what has been read
  bool from_text_ = false;

  bool eof_ = false;
  bool stopped_ = false;       // after the end or a problem
  bool after_cr_ = false;      // the last line ended in CR: an LF next belongs to it
  bool mark_checked_ = false;  // the byte-order mark looked for
  bool skipping_ = false;      // within a too-long line
  size_t skipped_ = 0;         // bytes of it passed so far
  long long number_ = 0;       // of the last line handed out
  std::string name_;
  std::string problem_;
  long long problem_line_ = 0;
};
