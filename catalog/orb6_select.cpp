/*
 * Turns a typed designation into normalised keys, tests catalogue orbits against them and keeps
 * the best match, so that the catalogue can pass by one orbit at a time. ReadOrb6Query fills the
 * query first; Orb6Chooser then takes the orbits through Offer, which matches by Orb6Matches,
 * filters by reference code and ranks by Orb6Preferred. Until something matches, Offer also
 * gathers the designations with the smallest edit distance to the query, for Nearest to return.
 * Names are compared through Key, catalogue numbers through SplitNumber, so case, blanks and
 * leading zeros do not matter there.
 */
#include "catalog/orb6_select.h"

#include <algorithm>

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Lower case without blanks: "AGC   1AB" and "agc1ab" are one key.
std::string Key(std::string_view text) {
  std::string key;
  key.reserve(text.size());
  for (char c : text)
    if (!IsBlank(c)) key += Lower(c);
  return key;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// "06451-1643" from a key "06451-1643", "wds06451-1643", "wdsj06451-1643",
// "j06451-1643"; empty when it is not one.
std::string WdsOf(std::string key) {
  // The order matters: "wds" goes before "j", so that "wdsj06451-1643" loses both. The key must
  // already be in lower case.
  if (StartsWith(key, "wds")) key.erase(0, 3);
  if (StartsWith(key, "j")) key.erase(0, 1);
  if (key.size() != 10 || (key[5] != '+' && key[5] != '-')) return "";
  for (size_t k = 0; k < key.size(); ++k)
    if (k != 5 && !IsDigit(key[k])) return "";
  return key;
}

// The digits of a catalogue number without leading zeros, and its suffix
// letter in lower case; false when `text` is not digits and at most one
// letter.
bool SplitNumber(std::string_view text, std::string& digits, std::string& suffix) {
  digits.clear();
  suffix.clear();
  size_t k = 0;
  while (k < text.size() && IsDigit(text[k])) {
    // A zero is dropped only while no other digit is kept: "048915" gives "48915", and "000" gives
    // nothing here and becomes "0" below.
    if (!(digits.empty() && text[k] == '0')) digits += text[k];
    ++k;
  }
  if (k == 0) return false;
  if (digits.empty()) digits = "0";
  if (k + 1 == text.size() && !IsDigit(text[k])) {
    suffix = std::string(1, Lower(text[k]));
    return true;
  }
  return k == text.size();
}

// A blank grade (0) ranks 10, behind every grade from 1 to 9.
int GradeRank(int grade) { return grade >= 1 && grade <= 9 ? grade : 10; }

// Edit distance (insertions, deletions, changes) of two short keys,
// capped at 9 for keys of different lengths beyond that.
int Distance(const std::string& a, const std::string& b) {
  // Keeps j within the 41 entries of row. 99 is above any distance computed below, which is at
  // most 40.
  if (a.size() > 40 || b.size() > 40) return 99;
  int row[41];
  for (size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    int diagonal = row[0];
    row[0] = static_cast<int>(i);
    for (size_t j = 1; j <= b.size(); ++j) {
      // One row serves the whole table: the old row[j] is saved before it is overwritten, as it is
      // the diagonal of the next column.
      int above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

bool ReadOrb6Query(std::string_view id, Orb6Query& q, std::string& problem) {
  // Clears the number lists too, so a caller fills hip_numbers and hd_numbers after this call.
  q = Orb6Query();
  while (!id.empty() && IsBlank(id.front())) id.remove_prefix(1);
  while (!id.empty() && IsBlank(id.back())) id.remove_suffix(1);
  if (id.empty()) {
    problem = "--star needs a designation: 06451-1643, AGC 1, HD 48915, HIP 32349 or ADS 5423";
    return false;
  }
  q.text.assign(id);
  q.key = Key(id);
  q.wds = WdsOf(q.key);
  struct Prefix {
    const char* text;
    char kind;
  };
  // Only number_kind tells that a number was read: "hd12ab" fails in SplitNumber but leaves "12"
  // in q.number.
  for (const Prefix& p : {Prefix{"hip", 'H'}, Prefix{"hd", 'D'}, Prefix{"ads", 'A'}}) {
    if (StartsWith(q.key, p.text) &&
        SplitNumber(std::string_view(q.key).substr(std::string_view(p.text).size()), q.number,
                    q.number_suffix)) {
      q.number_kind = p.kind;
      break;
    }
  }
  return true;
}

bool Orb6Matches(const Orb6Query& q, const Orb6Orbit& o) {
  if (!q.wds.empty() && o.wds == q.wds) return true;
  // A WDS column that is not of the usual form is still the orbit's name.
  if (!o.wds.empty() && q.key == Key(o.wds)) return true;
  if (q.number_kind != 0) {
    const std::string& field = q.number_kind == 'H' ? o.hip : q.number_kind == 'D' ? o.hd : o.ads;
    std::string digits, suffix;
    // A query without a suffix takes any: "HD 100831" matches "100831B", "HD 100831A" does not.
    if (SplitNumber(field, digits, suffix) && digits == q.number &&
        (q.number_suffix.empty() || q.number_suffix == suffix))
      return true;
  }
  // The lists are compared by digits alone, so their entries must have no leading zeros and no
  // suffix letter.
  for (const auto& [numbers, field] : {std::pair{&q.hip_numbers, &o.hip}, std::pair{&q.hd_numbers, &o.hd}}) {
    std::string digits, suffix;
    if (!numbers->empty() && SplitNumber(*field, digits, suffix) &&
        std::find(numbers->begin(), numbers->end(), digits) != numbers->end())
      return true;
  }
  // Without this, the query "AB" would match an orbit that has components AB but no discoverer.
  if (o.discoverer.empty()) return false;
  std::string discoverer = Key(o.discoverer);
  return q.key == discoverer || q.key == discoverer + Key(o.components);
}

bool Orb6HasReference(const Orb6Orbit& o, const std::string& code, bool any_case) {
  if (o.reference == code) return true;
  return any_case && Key(o.reference) == Key(code);
}

// Completeness counts first, then grade, then the later year, then the later letter: a complete
// grade 2 of 1990 beats a complete grade 3 of 2020. Equal orbits give false both ways.
bool Orb6Preferred(const Orb6Orbit& a, const Orb6Orbit& b) {
  if (Orb6Complete(a) != Orb6Complete(b)) return Orb6Complete(a);
  int rank_a = GradeRank(a.grade), rank_b = GradeRank(b.grade);
  if (rank_a != rank_b) return rank_a < rank_b;
  char letter_a, letter_b;
  int year_a = Orb6ReferenceYear(a.reference, &letter_a);
  int year_b = Orb6ReferenceYear(b.reference, &letter_b);
  if (year_a != year_b) return year_a > year_b;
  return Lower(letter_a) > Lower(letter_b);
}

Orb6Chooser::Orb6Chooser(const Orb6Query& query, std::string reference)
    : query_(query), reference_(std::move(reference)) {}

bool Orb6Chooser::Offer(const Orb6Orbit& orbit) {
  NoteNearest(orbit);
  if (!Orb6Matches(query_, orbit)) return false;
  // Counted before the reference filter, unlike matches_, so a star found only under other
  // references can be told from one not found.
  ++query_matches_;
  if (references_.size() < kMaxReferences &&
      std::find(references_.begin(), references_.end(), orbit.reference) == references_.end())
    references_.push_back(orbit.reference);
  if (!reference_.empty()) {
    bool exact = Orb6HasReference(orbit, reference_, false);
    if (!exact && !Orb6HasReference(orbit, reference_, true)) return false;
    // The exact reference wins over the same letters in another case
    // (TOK2023b and Tok2023b are two papers).
    if (exact && !exact_reference_seen_) {
      exact_reference_seen_ = true;
      // Drops what matched in another case; with matches_ at 0 the exact orbit is chosen below
      // without being compared with the old one.
      matches_ = 0;
      pairs_.clear();
    } else if (!exact && exact_reference_seen_) {
      return false;
    }
  }
  // On a tie the orbit offered first stays.
  if (matches_ == 0 || Orb6Preferred(orbit, chosen_)) chosen_ = orbit;
  ++matches_;
  std::string pair = Orb6Name(orbit);
  if (pairs_.size() < kMaxReferences && std::find(pairs_.begin(), pairs_.end(), pair) == pairs_.end())
    pairs_.push_back(pair);
  return true;
}

bool Orb6Chooser::OfferBadLine(const Orb6Orbit& designations) {
  if (!Orb6Matches(query_, designations)) return false;
  return reference_.empty() || Orb6HasReference(designations, reference_, true);
}

void Orb6Chooser::NoteNearest(const Orb6Orbit& o) {
  if (matches_ > 0) return;  // only wanted when nothing matches
  std::string name = Orb6Name(o);
  int distance = Distance(query_.key, Key(name));
  if (!o.discoverer.empty()) distance = std::min(distance, Distance(query_.key, Key(o.discoverer)));
  if (!o.wds.empty()) {
    // The parsed WDS form is used so that a typed "WDS J" does not count as four edits.
    distance = std::min(distance, Distance(query_.wds.empty() ? query_.key : query_.wds, o.wds));
  }
  // A catalogue number is nearest to the numbers of its own catalogue.
  if (query_.number_kind != 0) {
    const std::string& field =
        query_.number_kind == 'H' ? o.hip : query_.number_kind == 'D' ? o.hd : o.ads;
    const char* prefix = query_.number_kind == 'H' ? "HIP " : query_.number_kind == 'D' ? "HD " : "ADS ";
    // An orbit without a number in the catalogue asked for is no candidate, however near its name.
    if (field.empty()) return;
    distance = Distance(query_.number + query_.number_suffix, Key(field));
    name = prefix + field + " (" + name + (o.wds.empty() || name == o.wds ? "" : " " + o.wds) + ")";
  }
  std::string shown = query_.number_kind != 0 || o.wds.empty() || name == o.wds
                          ? name
                          : name + " (" + o.wds + ")";
  // Several orbits of one pair give the same text, which would otherwise fill the list.
  for (const Near& near : nearest_)
    if (near.name == shown) return;
  if (nearest_.size() == kNearest && distance >= nearest_.back().distance) return;
  Near entry{distance, shown};
  // Keeps the list sorted with the farthest at the back, as the test above needs; equal distances
  // stay in the order offered.
  auto at = std::upper_bound(nearest_.begin(), nearest_.end(), entry,
                             [](const Near& x, const Near& y) { return x.distance < y.distance; });
  nearest_.insert(at, entry);
  if (nearest_.size() > kNearest) nearest_.pop_back();
}

std::vector<std::string> Orb6Chooser::Nearest() const {
  std::vector<std::string> names;
  for (const Near& near : nearest_) names.push_back(near.name);
  return names;
}
