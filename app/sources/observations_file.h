// An observations file read whole, for the commands that draw the
// measurements: each row that cannot be used reported on standard error
// with its line, the others kept.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "catalog/observations.h"
#include "app/sources/file_rows.h"
#include "catalog/star_rule.h"
#include "platform/line_reader.h"

// An observations file opened and read up to its layout, the one way every
// command reads measurements: comments, the header, or the first row of
// plain columns, which is held for the rows. A line too long to keep is
// reported on standard error as "TITLE: NAME:LINE: the line is longer than
// 1 MiB; row skipped" and counted; the rows then come from lines() (after
// the held one) through reader(), on one thread or several.
class ObservationsStream {
 public:
  ObservationsStream(const StarRule& rule, std::string title);

  // Opens `path` ("-": standard input) and reads up to the layout. False
  // with `problem` for a file that cannot be read or whose header cannot be
  // used ("NAME:LINE: problem").
  bool Open(const std::string& path, std::string& problem);

  const ObservationReader& reader() const { return reader_; }
  // The file's lines after the layout, read and reported as every reader
  // of a user's file reads them.
  FileRows& rows() { return rows_; }
  LineReader& lines() { return rows_.lines(); }
  const std::string& file() const { return rows_.file(); }  // its name in messages
  long long failed() const { return rows_.failed(); }       // lines reported so far

  // The first data row, read while the layout was found: true once, with
  // the line, when there is one. Its text lasts as long as the stream.
  bool TakeHeldRow(TextLine& row);

 private:
  ObservationReader reader_;
  FileRows rows_;
  bool held_ = false;
  TextLine held_row_;
  std::string held_text_;
};

// The most measurements a plot draws; the rest of a longer file are read
// and counted but not kept.
constexpr size_t kMaxDrawnObservations = 100000;

struct ObservationsRead {
  std::vector<Observation> observations;  // at most kMaxDrawnObservations
  long long not_kept = 0;  // usable rows beyond that
  long long failed = 0;    // rows that could not be used, each reported
  bool has_names = false;  // the file has a name column
  OtherStarNames other_stars;  // names of rows of other stars, as NoteOtherStar keeps them
  bool has_weights = false;  // the file has a weight column
  std::string file;        // its name in messages
};

// Reads `path` ("-": standard input) through the observations reader, the
// rows of the star of `rule` taken (every row when it chooses none). Bad rows and warnings go to standard
// error as "TITLE: NAME:LINE: reason; row skipped". False with `problem`
// for a file that cannot be read or whose header cannot be used ("NAME:LINE:
// problem").
bool ReadObservationsFile(const std::string& path, const StarRule& rule, const std::string& title,
                          ObservationsRead& read, std::string& problem);

// The measurements of `read` that are of the star of `rule` (all of them
// when the file has no name column). `note` says why when that leaves none
// of a file that has rows: "no measurements of 'AGC 1' among the 1 star of
// the observations ('Sirius'); none taken".
std::vector<Observation> ObservationsOfStar(const ObservationsRead& read, const StarRule& rule,
                                            std::string& note);
