// Choosing orbits of the catalogue by any name of their star, and the one
// orbit to use when several match: pure, fed one orbit at a time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalog/orb6.h"

// What a star was asked for by. Any of
//   06451-1643, WDS 06451-1643, WDSJ06451-1643, J06451-1643   the WDS designation
//   AGC 1, agc1, AGC 1AB, STF1821 Ba,Bb                       the discoverer, with or
//                                                             without components
//   HD 48915, HIP32349, ADS 5423                              a catalogue number
// blanks and case not significant. An ID may be read more than one way
// ("HD 202206" is a number and a discoverer designation): an orbit matches
// when any reading fits it.
struct Orb6Query {
  std::string text;  // as given, trimmed
  std::string key;   // lower case, no blanks: compared with the discoverer
  std::string wds;   // "06451-1643" when the text reads as one; else empty
  char number_kind = 0;     // 'D' (HD), 'H' (HIP), 'A' (ADS), 0 for none
  std::string number;       // its digits, without leading zeros
  std::string number_suffix;  // a letter after them, lower case; empty for any
  // The stars a name of the names tables gave ("Sirius": HIP 32349, HD
  // 48915), digits without leading zeros: an orbit of any of them matches.
  std::vector<std::string> hip_numbers, hd_numbers;
};

// False with `problem` for an ID that is empty.
bool ReadOrb6Query(std::string_view id, Orb6Query& query, std::string& problem);

bool Orb6Matches(const Orb6Query& query, const Orb6Orbit& orbit);

// The reference of `orbit` is `code`: exactly, or in another case when
// `any_case`.
bool Orb6HasReference(const Orb6Orbit& orbit, const std::string& code, bool any_case);

// Whether --star takes `a` before `b` among orbits that match: an orbit
// with all seven elements before one without, then the best grade (1 to 5, then 6 to 9, an orbit without a grade last), then the
// newest reference (by its year, then its letter: Tok2023b before
// Tok2023a). False for orbits that rank the same: the first in the file
// stays.
bool Orb6Preferred(const Orb6Orbit& a, const Orb6Orbit& b);

// Keeps, of the orbits offered one by one, the one --star takes and how
// many matched; and, for an ID that matches nothing, the nearest
// designations seen. Memory does not grow with the number offered.
class Orb6Chooser {
 public:
  // `reference`: only orbits of this reference count (empty: any). An
  // exact reference is taken before one in another case.
  Orb6Chooser(const Orb6Query& query, std::string reference);

  // Offers one orbit of the file; true when it matches (the query, and the
  // reference when one is asked for).
  bool Offer(const Orb6Orbit& orbit);
  // Offers the designations of a line that cannot be used: true when it
  // matches, so that its reason can be told.
  bool OfferBadLine(const Orb6Orbit& designations);

  bool found() const { return matches_ > 0; }
  const Orb6Orbit& chosen() const { return chosen_; }
  // Orbits that matched the query (and the reference).
  int matches() const { return matches_; }
  // Orbits that matched the query whatever their reference, and their
  // distinct references in file order (at most kMaxReferences).
  int query_matches() const { return query_matches_; }
  const std::vector<std::string>& references() const { return references_; }
  // The distinct pairs ("AGC 1AB", by Orb6Name) among the orbits that
  // matched, in file order (at most kMaxReferences): a name of a star may
  // reach several pairs of it.
  const std::vector<std::string>& pairs() const { return pairs_; }

  // The designations nearest to the query, nearest first ("AGC 1AB
  // (06451-1643)"), at most kNearest.
  std::vector<std::string> Nearest() const;

  static constexpr size_t kNearest = 3;
  static constexpr size_t kMaxReferences = 12;

 private:
  void NoteNearest(const Orb6Orbit& orbit);

  Orb6Query query_;
  std::string reference_;
  bool exact_reference_seen_ = false;
  int matches_ = 0;
  int query_matches_ = 0;
  Orb6Orbit chosen_;
  std::vector<std::string> references_;
  std::vector<std::string> pairs_;
  struct Near {
    int distance;
    std::string name;
  };
  std::vector<Near> nearest_;
};
