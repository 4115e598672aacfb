// Which rows of an observations file are of the star whose orbit a command
// uses: the one rule of every command. A row is the star's when its name is
// one the star goes by: a name given for it (--star as typed, the orbit's
// name in its elements file, the name typed in the dialogue), or for an
// orbit of the catalogue any of its designations (WDS, discoverer with or
// without the components, ADS, HD, HIP), and the names of the names tables
// that reach it by its HIP or HD number ("Sirius", "alf CMa"). With no name
// and no orbit every row is the star's.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/orb6.h"
#include "catalog/star_names.h"

class StarRule {
 public:
  // A name the star goes by (blank names are none); case and surrounding
  // blanks are not significant.
  void AddName(std::string_view name);
  // The catalogue orbit chosen: each of its designations names the star,
  // and with `names` (which must outlive the rule) each name of a star of
  // the same HIP or HD number.
  void AddOrbit(const Orb6Orbit& orbit, const StarNames* names = nullptr);

  // Whether a star is chosen at all; when not, every row is taken.
  bool Chosen() const { return !names_.empty() || orbit_.has_value(); }
  // Whether a row named `name` is of the star.
  bool Takes(std::string_view name) const;
  // Takes as a test for ObservationReader; empty (every row) when no star
  // is chosen. It may be called from several threads at once.
  std::function<bool(std::string_view)> Test() const;

  // The star as messages name it: the first name given, else the orbit's.
  std::string Text() const;

 private:
  std::vector<std::string> names_;
  std::optional<Orb6Orbit> orbit_;
  const StarNames* tables_ = nullptr;
};

// Names of stars, told apart as the rule tells them: without regard to case.
struct NameOrder {
  bool operator()(const std::string& a, const std::string& b) const;
};
using OtherStarNames = std::set<std::string, NameOrder>;

// The most names of other stars a reader keeps for NoRowsOfStarText.
constexpr size_t kMaxOtherStarNames = 1000;

// Adds the trimmed `name` of a row of another star to `others`, up to
// kMaxOtherStarNames names.
void NoteOtherStar(std::string_view name, OtherStarNames& others);

// Why no row was taken from a file whose rows are all of other stars:
// "no measurements of 'AGC 1' among the 2 stars of the observations
// (Procyon, Sirius); none taken". `others` as NoteOtherStar keeps them; the
// first few are listed.
std::string NoRowsOfStarText(const StarRule& rule, const OtherStarNames& others);
