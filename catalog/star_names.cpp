/*
 * Indexes stars under a normalised key of each of their names, so that different spellings of a
 * name meet in one map entry. BeginTable fixes which columns hold what, AddRow then stores a star
 * and Index files it under its keys; several tables can be loaded in turn into the same index.
 * Find looks a text up by the same key, and Nearest compares that key with those in the index when
 * a near spelling is wanted. Tables and queries must go through the same normalisation, or names
 * stop matching.
 */
#include "catalog/star_names.h"

#include <algorithm>
#include <set>

#include "catalog/csv_text.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Bytes from 0x80 up count as letters, so an accented letter in UTF-8 does not break its word in
// two. Lower leaves such bytes as they are.
bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80;
}
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The Greek letters as SIMBAD and the catalogues abbreviate them, with the
// ways people write them: in full, and in Greek (small and capital).
struct GreekLetter {
  const char* abbreviation;
  const char* full;
  const char* small;
  const char* capital;
};
const GreekLetter kGreek[] = {
    {"alf", "alpha", "α", "Α"},   {"bet", "beta", "β", "Β"},    {"gam", "gamma", "γ", "Γ"},
    {"del", "delta", "δ", "Δ"},   {"eps", "epsilon", "ε", "Ε"}, {"zet", "zeta", "ζ", "Ζ"},
    {"eta", "eta", "η", "Η"},     {"tet", "theta", "θ", "Θ"},   {"iot", "iota", "ι", "Ι"},
    {"kap", "kappa", "κ", "Κ"},   {"lam", "lambda", "λ", "Λ"},  {"mu", "mu", "μ", "Μ"},
    {"nu", "nu", "ν", "Ν"},       {"ksi", "xi", "ξ", "Ξ"},      {"omi", "omicron", "ο", "Ο"},
    {"pi", "pi", "π", "Π"},       {"rho", "rho", "ρ", "Ρ"},     {"sig", "sigma", "σ", "Σ"},
    {"tau", "tau", "τ", "Τ"},     {"ups", "upsilon", "υ", "Υ"}, {"phi", "phi", "φ", "Φ"},
    {"chi", "chi", "χ", "Χ"},     {"psi", "psi", "ψ", "Ψ"},     {"ome", "omega", "ω", "Ω"},
};

// A word as its three-letter Greek form when it is a Greek letter's name
// ("alpha", "alp" as some lists write it), else as it is.
std::string GreekWord(const std::string& word) {
  // The comparison is of whole words, so "beta" is not taken for "eta". A word already abbreviated
  // comes back unchanged, which lets a finished key be split by Words again with the same result.
  if (word == "alp") return "alf";
  for (const GreekLetter& g : kGreek)
    if (word == g.full) return g.abbreviation;
  return word;
}

// The Greek letter written in Greek at `text[at]`, advancing `at`; null
// when there is none.
const char* GreekAt(std::string_view text, size_t& at) {
  // Every Greek letter is two bytes of UTF-8, the first above 0x7f: an ASCII
  // byte, nearly every byte of the names' tables read at each run with
  // --star, is none.
  if (static_cast<unsigned char>(text[at]) < 0x80) return nullptr;
  for (const GreekLetter& g : kGreek)
    for (const char* form : {g.small, g.capital}) {
      std::string_view f(form);
      if (text.substr(at, f.size()) == f) {
        at += f.size();
        return g.abbreviation;
      }
    }
  // Final sigma.
  if (text.substr(at, 2) == "ς") {
    at += 2;
    return "sig";
  }
  return nullptr;
}

// Cuts the text wherever the kind of character changes, and at each letter written in Greek.
// "tet01 Eri" gives "tet", "1", "eri"; "α1Cen" gives "alf", "1", "cen". Characters of kind 0 end a
// word and are dropped.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  int kind = 0;  // of `word`: 1 letters, 2 digits
  auto end_word = [&] {
    if (word.empty()) return;
    if (kind == 2) {
      // A number of zeros alone keeps one: "007" becomes "7" and "00" becomes "0".
      size_t zeros = word.find_first_not_of('0');
      word = zeros == std::string::npos ? "0" : word.substr(zeros);
      words.push_back(word);
    } else {
      words.push_back(GreekWord(word));
    }
    word.clear();
  };
  for (size_t at = 0; at < text.size();) {
    if (const char* greek = GreekAt(text, at)) {
      end_word();
      words.push_back(greek);
      kind = 0;
      continue;
    }
    char c = text[at++];
    int this_kind = IsDigit(c) ? 2 : IsLetter(c) ? 1 : 0;
    // The finished word must be closed before `kind` changes, since end_word treats it as letters
    // or digits by the old kind.
    if (this_kind != kind) end_word();
    kind = this_kind;
    if (this_kind != 0) word += Lower(c);
  }
  end_word();
  return words;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string key;
  for (const std::string& word : words) key += (key.empty() ? "" : " ") + word;
  return key;
}

bool IsGreekAbbreviation(const std::string& word) {
  for (const GreekLetter& g : kGreek)
    if (word == g.abbreviation) return true;
  return false;
}

// "alf 1 cen" -> "alf cen": the key of a Bayer letter without its number;
// empty when `key` has no numbered Greek letter.
std::string WithoutLetterNumber(const std::string& key) {
  // Only a number right after the Greek letter is dropped, and only the first such. "9 alf cma"
  // has its number before the letter, so the result is empty.
  std::vector<std::string> words = Words(key);
  for (size_t k = 0; k + 1 < words.size(); ++k)
    if (IsGreekAbbreviation(words[k]) && IsDigit(words[k + 1][0])) {
      words.erase(words.begin() + static_cast<long>(k) + 1);
      return Joined(words);
    }
  return "";
}

// Catalogue numbers are compared as text, so they need one form: "048915" becomes "48915".
// Anything but digits, such as "48915A" or an empty field, gives an empty string, meaning no
// number.
std::string Digits(const std::string& number) {
  size_t k = 0;
  while (k < number.size() && IsDigit(number[k])) ++k;
  if (k == 0 || k != number.size()) return "";
  size_t zeros = number.find_first_not_of('0');
  return zeros == std::string::npos ? "0" : number.substr(zeros);
}

// Optimal string alignment distance: insertions, deletions, changes and
// swaps of neighbours each count one.
size_t Distance(const std::string& a, const std::string& b) {
  // d[i][j] is the distance between the first i bytes of `a` and the first j of `b`. The first row
  // and column are the cost of building from, or reducing to, nothing.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
      // Two neighbours swapped cost 1 rather than two changes: "siruis" is 1 from "sirius".
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

}  // namespace

std::string StarNameKey(std::string_view text) { return Joined(Words(text)); }

bool StarNames::BeginTable(std::string_view header) {
  // Positions of the table before must not carry over to this one. Column names are matched
  // exactly, in lower case, and unknown ones are ignored.
  columns_ = Columns();
  std::vector<std::string> fields;
  width_ = 0;
  if (!SplitCsvLine(header, fields)) return false;
  width_ = fields.size();
  for (size_t k = 0; k < fields.size(); ++k) {
    const std::string& f = fields[k];
    int column = static_cast<int>(k);
    if (f == "name") columns_.name = column;
    else if (f == "iau_name") columns_.iau_name = column;
    else if (f == "d3_name") columns_.d3_name = column;
    else if (f == "designation") columns_.designation = column;
    else if (f == "bayer") columns_.bayer = column;
    else if (f == "flamsteed") columns_.flamsteed = column;
    else if (f == "con") columns_.con = column;
    else if (f == "hip") columns_.hip = column;
    else if (f == "hd") columns_.hd = column;
  }
  const Columns& c = columns_;
  bool named = c.name >= 0 || c.iau_name >= 0 || c.d3_name >= 0 || c.designation >= 0 || c.bayer >= 0;
  if (named && (c.hip >= 0 || c.hd >= 0)) return true;
  width_ = 0;  // its rows are refused
  return false;
}

bool StarNames::AddRow(std::string_view row) {
  std::vector<std::string> fields;
  // Equal widths make the unchecked indexing in `field` valid, as every known column lies within
  // the header's width.
  if (width_ == 0 || !SplitCsvLine(row, fields) || fields.size() != width_) return false;
  auto field = [&](int column) { return column < 0 ? std::string() : fields[static_cast<size_t>(column)]; };
  const std::string con = field(columns_.con);
  std::string bayer = field(columns_.bayer), flamsteed = field(columns_.flamsteed);
  // A letter or number means little without its constellation: "alf" with con "CMa" is indexed as
  // "alf CMa".
  if (!con.empty()) {
    if (!bayer.empty()) bayer += " " + con;
    if (!flamsteed.empty()) flamsteed += " " + con;
  }
  NamedStar star;
  star.hip = Digits(field(columns_.hip));
  star.hd = Digits(field(columns_.hd));
  star.designation = !bayer.empty() ? bayer : flamsteed;
  std::vector<std::string> names = {field(columns_.name), field(columns_.iau_name),
                                    field(columns_.d3_name), field(columns_.designation), bayer,
                                    flamsteed};
  // The first name that is not empty becomes the star's name, so the order of the list above is
  // the order of preference.
  for (const std::string& name : names)
    if (star.name.empty()) star.name = name;
  if (star.name.empty()) return true;  // a row that names nothing
  size_t index = stars_.size();
  stars_.push_back(star);
  for (const std::string& name : names)
    if (!name.empty()) Index(name, index);
  return true;
}

void StarNames::Index(const std::string& name, size_t star) {
  // "alf01 Cen" is filed under "alf 1 cen" and also "alf cen", so the unnumbered form reaches each
  // numbered star of that letter.
  for (const std::string& key : {StarNameKey(name), WithoutLetterNumber(StarNameKey(name))}) {
    if (key.empty()) continue;
    std::vector<size_t>& stars = by_key_[key];
    if (std::find(stars.begin(), stars.end(), star) == stars.end()) stars.push_back(star);
    // emplace keeps the first spelling met for a key. A key made by dropping the number has no
    // written form here, so it is shown as itself.
    shown_.emplace(key, key == StarNameKey(name) ? name : key);
  }
}

std::vector<NamedStar> StarNames::Find(std::string_view text) const {
  std::vector<NamedStar> found;
  auto it = by_key_.find(StarNameKey(text));
  if (it == by_key_.end()) return found;
  std::set<std::string> seen;
  for (size_t index : it->second) {
    const NamedStar& star = stars_[index];
    // The prefix keeps a HIP number from being confused with an equal HD number. The name serves
    // only when the star has neither.
    std::string identity = !star.hip.empty() ? "H" + star.hip : !star.hd.empty() ? "D" + star.hd : "N" + star.name;
    if (seen.insert(identity).second) found.push_back(star);
  }
  return found;
}

std::vector<std::string> StarNames::Nearest(std::string_view text, size_t count) const {
  const std::string key = StarNameKey(text);
  struct Near {
    size_t distance;
    std::string name;
  };
  std::vector<Near> near;
  for (const auto& [candidate, stars] : by_key_) {
    size_t allowed = candidate.size() <= 5 ? 1 : 2;
    // The distance can't be smaller than the difference in length, so this skips the costly table
    // for most hopeless candidates.
    size_t gap = candidate.size() > key.size() ? candidate.size() - key.size() : key.size() - candidate.size();
    if (gap > allowed) continue;
    size_t distance = Distance(key, candidate);
    // Distance 0 is the name itself, which Find already answers.
    if (distance == 0 || distance > allowed) continue;
    near.push_back({distance, shown_.at(candidate)});
  }
  // A stable sort leaves equally distant names in the order of their keys.
  std::stable_sort(near.begin(), near.end(), [](const Near& a, const Near& b) { return a.distance < b.distance; });
  std::vector<std::string> names;
  for (const Near& n : near) {
    if (names.size() == count) break;
    if (std::find(names.begin(), names.end(), n.name) == names.end()) names.push_back(n.name);
  }
  return names;
}
