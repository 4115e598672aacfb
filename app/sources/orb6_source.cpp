/*
 * Turns a catalogue file into the one orbit a command works on, and words the messages about it.
 * ReadOrb6File streams lines through a parser and hands orbits and bad lines to two callbacks;
 * ChooseOrb6Orbit builds on it, offering both to a chooser and reading to the end before it takes
 * the winner. Precession is worked out separately, from an orbit already in hand. Failures come
 * back as false with a text in `problem`, while notes are collected for the caller.
 */
#include "app/sources/orb6_source.h"

#include <cmath>

#include "catalog/epochs.h"
#include "catalog/units.h"
#include "app/sources/star_names_source.h"
#include "platform/line_reader.h"
#include "platform/text_file.h"
#include "app/sources/now.h"

namespace {

bool IsPole(Real dec) { return !(std::fabs(dec) < 90); }

}  // namespace

bool ReadOrb6File(const std::string& path, const std::function<bool(const Orb6Orbit&)>& on_orbit,
                  const std::function<void(const Orb6BadLine&, const Orb6Orbit&)>& on_bad,
                  std::string& problem) {
  LineReader reader;
  if (!reader.Open(path, problem)) return false;
  Orb6Parser parser;
  bool stopped = false;
  // Passes on what the parser gives for a line, and returns false once `on_orbit` has asked to
  // stop. An orbit can come out a line late, since the parser may hold it until it knows whether
  // its errors follow.
  auto take = [&](Orb6Parser::Result result) {
    if (result == Orb6Parser::Result::kOrbit) {
      stopped = !on_orbit(parser.orbit());
    } else if (result == Orb6Parser::Result::kBadLine) {
      on_bad(parser.bad_line(), parser.orbit());
    }
    return !stopped;
  };
  TextLine line;
  while (!stopped && reader.Next(line)) {
    if (!line.too_long) {
      take(parser.Feed(line.text));
      continue;
    }
    // The parser still counts the line, as a blank one that ends an orbit
    // waiting for its errors; the line itself is reported here.
    if (!take(parser.Feed({}))) break;
    Orb6BadLine bad{static_cast<int>(line.number), "(no designation)", reader.TooLongText()};
    on_bad(bad, Orb6Orbit{});
  }
  // Tested before Finish, so after a read error an orbit still waiting for its errors is not
  // handed on.
  if (!reader.problem().empty()) {
    problem = reader.problem();
    return false;
  }
  // At the end of the file no further line can release a waiting orbit, so Finish does. After a
  // stop it is skipped, or `on_orbit` could be called again after returning false.
  if (!stopped) take(parser.Finish());
  if (parser.layout() == Orb6Layout::kUnknown) {
    problem = reader.name() + ": not an ORB6 file (no header row naming its fields, no orbit line)";
    return false;
  }
  return true;
}

Precession Orb6PrecessionOf(const Orb6Orbit& o, const Orb6Frame& frame, const std::string& file,
                            std::string& warning) {
  warning.clear();
  Precession p;
  if (!frame.precess) return p;
  const std::string where = TextFileName(file) + ":" + std::to_string(o.line) + ": ";
  // At a pole north has no single direction to measure theta from, so the precession is returned
  // as constructed.
  if (IsPole(o.dec)) {
    warning = where + Orb6Name(o) + " stands at a pole: theta is referred to the equinox of the elements";
    return p;
  }
  p.on = true;
  p.ra = o.ra;
  p.dec = o.dec;
  if (frame.equinox_given) {
    p.equinox = frame.equinox;
  } else {
    // The whole year bounds what the column may hold: 2024.9 gives 2024. When Orb6Equinox refuses
    // the column, precession still stays on and only a warning is added.
    const int this_year = static_cast<int>(std::floor(NowBesselianYear()));
    std::string problem;
    if (!Orb6Equinox(o, this_year, p.equinox, problem)) warning = where + problem;
  }
  return p;
}

std::string Orb6FrameText(const Orb6Frame& frame) {
  if (!frame.precess)
    return "theta is referred to the equinox of each orbit's elements (--no-precession)";
  if (frame.equinox_given)
    return "theta is referred to the equinox of each epoch (precessed from " +
           ShortestRealText(frame.equinox) + " for every orbit, --equinox)";
  return "theta is referred to the equinox of each epoch (precessed from each orbit's equinox, "
         "2000 when the catalogue gives none)";
}

std::string Orb6NoThetaRhoText(const Orb6Orbit& o) {
  if (o.grade == 8) return "grade 8 (interferometric orbit): the catalogue gives no theta and rho for it";
  if (o.grade == 9)
    return "grade 9 (astrometric orbit, its axis that of the photocentre): the catalogue gives no "
           "theta and rho for it";
  return "";
}

std::string Orb6WarningText(const std::string& file_name, const Orb6Orbit& o) {
  std::string designation = o.wds;
  // Joins the parts with single blanks, leaving out empty ones and any that repeats `wds`. With an
  // empty `wds`, "AGC 1AB" and "Tok2017a" give "AGC 1AB Tok2017a", with no blank in front.
  for (const std::string& part : {Orb6Name(o), o.reference})
    if (!part.empty() && part != o.wds) designation += (designation.empty() ? "" : " ") + part;
  return file_name + ":" + std::to_string(o.line) + ": " + designation + ": " + o.warning;
}

std::string Orb6IncompleteText(const Orb6Orbit& o) {
  return "the catalogue gives no " + o.missing + " for " + Orb6Name(o) + " " + o.reference +
         " ('.'): it cannot be computed";
}

std::string Orb6NoMatchProblem(const Orb6Chooser& chooser, const Orb6Query& query,
                               const std::string& path, const std::string& reference,
                               bool unusable_seen) {
  const std::string name = TextFileName(path);
  const std::string asked = "'" + query.text + "'";
  std::string problem;
  // The star matched and only the reference failed, so the codes it does have are listed; this
  // case must come before those for a star not found.
  if (chooser.query_matches() > 0) {
    problem = "no orbit of " + asked + " in " + name + " has the reference '" + reference +
              "'; its references:";
    for (const std::string& code : chooser.references()) problem += " " + code;
    return problem;
  }
  if (unusable_seen) return "no usable orbit of " + asked + " in " + name + " (its lines are reported above)";
  std::string named = StarNameNoMatchText(query, name);
  // A text that begins with the query is a whole sentence about a known star and replaces the
  // message. Otherwise it is empty or a tail such as "; the nearest names: Sirius", which is
  // appended.
  if (named.rfind(query.text, 0) == 0) return named;
  problem = "no orbit of " + asked + " in " + name;
  if (!named.empty()) return problem + named;
  std::vector<std::string> nearest = chooser.Nearest();
  for (size_t k = 0; k < nearest.size(); ++k) problem += (k == 0 ? "; the nearest: " : ", ") + nearest[k];
  return problem;
}

bool ChooseOrb6Orbit(const std::string& path, const std::string& star, const std::string& reference,
                     Orb6Orbit& chosen, std::string& problem, std::vector<std::string>& notes) {
  Orb6Query query;
  if (!ReadStarQuery(star, query, problem)) return false;
  Orb6Chooser chooser(query, reference);
  std::vector<std::string> unusable;
  const std::string name = TextFileName(path);
  // The orbit callback returns true each time, so the file is read to its end: a better orbit may
  // stand on a later line.
  bool read = ReadOrb6File(
      path, [&](const Orb6Orbit& orbit) { chooser.Offer(orbit); return true; },
      [&](const Orb6BadLine& bad, const Orb6Orbit& designations) {
        // OfferBadLine stands first in the condition so that the chooser is offered each bad line,
        // even once 20 notes are held.
        if (chooser.OfferBadLine(designations) && unusable.size() < 20)
          unusable.push_back(name + ":" + std::to_string(bad.line) + ": " + bad.designation + ": " +
                             bad.reason + "; line skipped");
      },
      problem);
  if (!read) return false;
  // Added before the match is judged, because the failure text may say that these lines are
  // reported above. The caller therefore has to print the notes on failure too, ahead of
  // `problem`.
  notes.insert(notes.end(), unusable.begin(), unusable.end());
  const std::string asked = "'" + query.text + "'";
  if (!chooser.found()) {
    problem = Orb6NoMatchProblem(chooser, query, path, reference, !unusable.empty());
    return false;
  }
  // `chosen` is filled even when the orbit proves incomplete and the call fails, so callers must
  // go by the result.
  chosen = chooser.chosen();
  // Incomplete orbits are taken last: this star has no other.
  if (!Orb6Complete(chosen)) {
    problem = Orb6IncompleteText(chosen);
    return false;
  }
  if (!chosen.warning.empty()) notes.push_back(Orb6WarningText(name, chosen));
  // A name of the names tables may reach several pairs of its star.
  bool by_name = !query.hip_numbers.empty() || !query.hd_numbers.empty();
  if (by_name && chooser.pairs().size() > 1) {
    std::string pairs;
    for (const std::string& pair : chooser.pairs()) pairs += (pairs.empty() ? "" : ", ") + pair;
    notes.push_back(asked + " is a star of " + std::to_string(chooser.pairs().size()) +
                    " pairs in the catalogue: " + pairs + " (--star with the pair's designation takes "
                    "another)");
  }
  if (chooser.matches() > 1) {
    // The count includes the chosen orbit: 3 matches give "2 others", 2 give "1 other".
    int others = chooser.matches() - 1;
    notes.push_back(asked + " matches " + std::to_string(chooser.matches()) + " orbits; using " +
                    Orb6Name(chosen) + " " + chosen.wds + " " + chosen.reference + " (grade " +
                    std::to_string(chosen.grade) + ", line " + std::to_string(chosen.line) +
                    "), the best graded and newest; " + std::to_string(others) +
                    (others == 1 ? " other" : " others") +
                    " (orbitplot catalog lists them, --ref CODE takes one)");
  }
  return true;
}
