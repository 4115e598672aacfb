// The loop under every reader of a user's file in the commands (the
// observations, the velocities, a posterior's samples): the file or
// standard input streamed line by line; a line too long to hold reported
// and skipped; each row that cannot be used reported on standard error as
// "TITLE: NAME:LINE: reason; row skipped" and counted; a note about a row
// still taken as "TITLE: NAME:LINE: note".
#pragma once

#include <string>

#include "platform/line_reader.h"

class FileRows {
 public:
  // `title`: the command as its messages start ("orbitplot fit").
  explicit FileRows(std::string title) : title_(std::move(title)) {}

  // Opens `path` ("-": standard input); false with `problem` ("cannot read
  // NAME: reason").
  bool Open(const std::string& path, std::string& problem);

  // The next line that is not too long (those are reported and counted on
  // the way); false at the end, or when the reading stopped (problem()).
  bool Next(TextLine& line);

  // Reports row `number` as skipped for `why`, and counts it.
  void Skip(long long number, const std::string& why);
  // Reports `note` about row `number`, which is taken.
  void Note(long long number, const std::string& note) const;

  // A problem of the file's content at a line ("LINE: reason") as the
  // readers say it: "NAME:LINE: reason".
  std::string InFile(const std::string& problem) const { return file_ + ":" + problem; }

  LineReader& lines() { return lines_; }
  const std::string& file() const { return file_; }  // its name in messages
  long long failed() const { return failed_; }       // rows reported skipped so far
  // Why the reading stopped; empty at a clean end.
  const std::string& problem() const { return lines_.problem(); }
  // After the last row: false with `problem` when the reading stopped short
  // of the end, else true with `failed`, the rows reported skipped.
  bool Finish(std::string& problem, long long& failed) const;

 private:
  LineReader lines_;
  std::string title_, file_;
  long long failed_ = 0;
};
