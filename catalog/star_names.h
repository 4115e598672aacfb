// Stars by the names observers use ("Sirius", "alf CMa", "alpha CMa",
// "70 Oph", "tet01 Eri"), turned into their HIP and HD numbers: pure, fed a
// line at a time from the names tables (share/orbitplot/names).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

// A star of the tables: a name it is known by and its catalogue numbers
// (digits, empty when the table gives none).
struct NamedStar {
  std::string name;         // as the table writes it: "Sirius", "9 alf CMa"
  std::string designation;  // its Bayer or Flamsteed designation when known: "alf CMa"
  std::string hip, hd;
};

// The form names are compared in: lower case; words and numbers apart
// ("tet01" is "tet 1"), leading zeros dropped; Greek letters written out
// or in Greek taken as their three-letter forms ("alpha", "α" are "alf";
// "xi" is "ksi"); blanks, '-', '_' and '.' only part words.
// "Alpha  CMa" -> "alf cma", "tet01 Eri" -> "tet 1 eri", "70Oph" -> "70 oph".
std::string StarNameKey(std::string_view text);

class StarNames {
 public:
  // Starts a table: `header` names its columns. Known columns: name,
  // iau_name, d3_name, designation (names as they are), bayer and
  // flamsteed (with con, the constellation; bayer alone when there is no
  // con column), hip and hd. False when no column gives a name or a number.
  bool BeginTable(std::string_view header);
  // One row of the table begun last. False for a row that cannot be
  // split; the rows before and after it are kept.
  bool AddRow(std::string_view row);

  // The stars `text` names, each once (by its HIP and HD numbers), in the
  // order of the tables. A Bayer letter without its number ("alf Cen")
  // names every star of that letter (alf01 Cen and alf02 Cen).
  std::vector<NamedStar> Find(std::string_view text) const;

  // Up to `count` names and designations nearest to `text` (at most two
  // letters off; one for short names), nearest first, each once.
  std::vector<std::string> Nearest(std::string_view text, size_t count) const;

  size_t size() const { return stars_.size(); }

 private:
  void Index(const std::string& name, size_t star);

  struct Columns {
    int name = -1, iau_name = -1, d3_name = -1, designation = -1, bayer = -1, flamsteed = -1,
        con = -1, hip = -1, hd = -1;
  };
  Columns columns_;
  size_t width_ = 0;
  std::vector<NamedStar> stars_;
  std::map<std::string, std::vector<size_t>> by_key_;  // key -> stars, in order
  std::map<std::string, std::string> shown_;           // key -> a name as written
};
