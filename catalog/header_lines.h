// The front that readers of a CSV file led by a header row share (the
// velocities, a posterior's samples): which lines hold nothing, which line
// is the header, how its fields are separated and which columns it names,
// and a header that cannot be used given as the answer for every line after
// it, "LINE: reason".
#pragma once

#include <string>
#include <string_view>
#include <vector>

class HeaderLines {
 public:
  enum class Kind {
    kNothing,     // blank or a # comment
    kHeader,      // the header row: the first line of something, once
    kRow,         // a row after the header
    kFileProblem  // the header was refused: FileProblem() for this line too
  };

  // `header`: false for a file of rows alone, where every line of something
  // is a row.
  explicit HeaderLines(bool header = true) : header_read_(!header) {}

  // What line `number` (from 1) of the file is. A UTF-8 byte-order mark at
  // the start of the first line is taken off `line`.
  Kind Take(std::string_view& line, int number);

  // The header's fields, separated by the first of comma, semicolon and tab
  // it holds outside quotes (a comma when none); false with `problem` for an
  // unclosed quote.
  bool HeaderFields(std::string_view header, std::vector<std::string>& fields, std::string& problem);
  // A row's fields, separated as the header's; false with `problem`.
  bool RowFields(std::string_view row, std::vector<std::string>& fields, std::string& problem) const;

  // Refuses the header of line `number` for `reason`: the file's problem,
  // "NUMBER: reason", which every later line gets.
  const std::string& Refuse(int number, const std::string& reason);
  const std::string& FileProblem() const { return file_problem_; }

 private:
  bool header_read_;
  char separator_ = ',';
  std::string file_problem_;
};

// The columns a header's `fields` name: `field[c]` becomes the index of the
// field of column c (0 <= c < columns), -1 where none names it, as
// `column_of` tells the column of a field's name (-1: no column, passed
// over). False with `problem` when two fields name one column ("the header
// names NAME twice", NAME from `names`).
bool NameColumns(const std::vector<std::string>& fields, int (*column_of)(std::string_view),
                 const char* const* names, int columns, int* field, std::string& problem);
