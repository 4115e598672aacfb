/*
 * Decides whether a row's star name means the chosen star, and words the message for when no row
 * does. Takes tries the given names first, then the orbit's own designations, then the names
 * tables, and stops at the first that fits. The names of other stars are gathered by NoteOtherStar
 * into a bounded set, from which NoRowsOfStarText builds its text.
 */
#include "catalog/star_rule.h"

#include <algorithm>
#include <cctype>

#include "catalog/observations.h"
#include "catalog/orb6_select.h"

void StarRule::AddName(std::string_view name) {
  // A blank name must not be stored: it would make Chosen() true, and Text() relies on finding a
  // character that is not blank.
  if (name.find_first_not_of(" \t") == std::string_view::npos) return;
  names_.emplace_back(name);
}

void StarRule::AddOrbit(const Orb6Orbit& orbit, const StarNames* names) {
  orbit_ = orbit;
  tables_ = names;
}

bool StarRule::Takes(std::string_view name) const {
  if (!Chosen()) return true;
  for (const std::string& known : names_)
    if (SameStarName(name, known)) return true;
  if (!orbit_) return false;
  Orb6Query query;
  std::string why;
  if (ReadOrb6Query(name, query, why) && Orb6Matches(query, *orbit_)) return true;
  if (tables_ == nullptr) return false;
  // Numbers are compared only when present; otherwise a star and an orbit both without a HIP
  // number would match as equal empty strings.
  for (const NamedStar& star : tables_->Find(name))
    if ((!star.hip.empty() && star.hip == orbit_->hip) || (!star.hd.empty() && star.hd == orbit_->hd))
      return true;
  return false;
}

std::function<bool(std::string_view)> StarRule::Test() const {
  if (!Chosen()) return {};
  // The test holds its own copy of the rule, so later changes to this one don't reach it. The
  // names tables are still shared by pointer.
  return [rule = *this](std::string_view name) { return rule.Takes(name); };
}

std::string StarRule::Text() const {
  if (!names_.empty()) {
    std::string_view name = names_.front();
    name.remove_prefix(name.find_first_not_of(" \t"));
    name.remove_suffix(name.size() - 1 - name.find_last_not_of(" \t"));
    return std::string(name);
  }
  return orbit_ ? Orb6Name(*orbit_) : std::string();
}

bool NameOrder::operator()(const std::string& a, const std::string& b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // std::tolower is undefined for negative values, which a plain char can hold, hence the casts.
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

void NoteOtherStar(std::string_view name, OtherStarNames& others) {
  if (others.size() >= kMaxOtherStarNames) return;
  size_t first = name.find_first_not_of(" \t");
  if (first == std::string_view::npos) {
    // Rows without a name share one empty entry, listed later as "no name".
    others.insert("");
    return;
  }
  others.emplace(name.substr(first, name.find_last_not_of(" \t") - first + 1));
}

std::string NoRowsOfStarText(const StarRule& rule, const OtherStarNames& others) {
  constexpr size_t kListed = 5;
  const std::string count = others.size() >= kMaxOtherStarNames
                                ? "more than " + std::to_string(kMaxOtherStarNames) + " stars"
                                : std::to_string(others.size()) + (others.size() == 1 ? " star" : " stars");
  std::string text = "no measurements of '" + rule.Text() + "' among the " + count + " of the observations (";
  size_t listed = 0;
  for (const std::string& name : others) {
    // Tested before a name is added, so exactly five names are listed without the dots and a sixth
    // brings them.
    if (listed == kListed) {
      text += ", ...";
      break;
    }
    text += (listed++ == 0 ? "" : ", ") + (name.empty() ? std::string("no name") : "'" + name + "'");
  }
  return text + "); none taken";
}
