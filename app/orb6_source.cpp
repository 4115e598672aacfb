/*
 * Streams a catalogue line by line through a parser and hands each orbit to a callback, so the
 * file is not held in memory as a whole. ChooseOrb6Orbit builds on that stream: it reads the
 * star's name first, offers the orbits to an Orb6Chooser, and asks for the winner only after the
 * end of the file. The remaining functions turn an orbit into elements, a precession setting or
 * message text, and read no file.
 */
#include "app/orb6_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "app/epochs.h"
#include "app/units.h"
#include "platform/text_file.h"

namespace {

// Longer lines are cut here: the catalogue's are under 300 characters, and
// a file without line ends must not take all the memory.
constexpr size_t kMaxLine = 4096;

// Hands each line of `fd` (without its line feed) to `on_line` until it
// returns false. False with errno's reason on a read error.
bool ForEachLine(int fd, const std::function<bool(std::string_view)>& on_line, std::string& why) {
  char block[1 << 16];
  std::string carry;
  bool cut = false;  // the rest of an over-long line is being passed over
  while (true) {
    ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    std::string_view data(block, static_cast<size_t>(n));
    while (!data.empty()) {
      size_t end = data.find('\n');
      std::string_view piece = data.substr(0, end);
      if (!cut) {
        // carry holds at most kMaxLine characters, so room cannot wrap below zero. With 4000 held
        // and a piece of 200, room is 96: 96 characters are kept, cut is set, and the rest is
        // skipped up to the next line feed.
        size_t room = kMaxLine - carry.size();
        carry.append(piece.substr(0, room));
        if (piece.size() > room) cut = true;
      }
      if (end == std::string_view::npos) break;
      data.remove_prefix(end + 1);
      cut = false;
      // The view points into carry, which is cleared right after, so on_line must copy what it
      // wants to keep. A request to stop is not an error.
      if (!on_line(carry)) return true;
      carry.clear();
    }
  }
  // A last line without a line feed is still in carry when the input ends, and is delivered here.
  if (!carry.empty()) on_line(carry);
  return true;
}

// The negated test also counts NaN as a pole, along with 90, -90 and anything beyond.
bool IsPole(Real dec) { return !(std::fabs(dec) < 90); }

}  // namespace

bool ReadOrb6File(const std::string& path, const std::function<bool(const Orb6Orbit&)>& on_orbit,
                  const std::function<void(const Orb6BadLine&, const Orb6Orbit&)>& on_bad,
                  std::string& problem) {
  const std::string name = TextFileName(path);
  int fd = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    problem = "cannot read " + name + ": " + std::strerror(errno);
    return false;
  }
  Orb6Parser parser;
  bool stopped = false;
  // Only on_orbit can end the reading. After a bad line it goes on, and on_bad also gets the
  // parser's orbit, from which ChooseOrb6Orbit takes the designations.
  auto take = [&](Orb6Parser::Result result) {
    if (result == Orb6Parser::Result::kOrbit) {
      stopped = !on_orbit(parser.orbit());
    } else if (result == Orb6Parser::Result::kBadLine) {
      on_bad(parser.bad_line(), parser.orbit());
    }
    return !stopped;
  };
  std::string why;
  bool read = ForEachLine(fd, [&](std::string_view line) { return take(parser.Feed(line)); }, why);
  // why already holds the error text, so closing cannot disturb it. Standard input was not opened
  // here and stays open.
  if (fd != STDIN_FILENO) ::close(fd);
  if (!read) {
    problem = "cannot read " + name + ": " + why;
    return false;
  }
  // Finish can give one more result, which goes the same way as the others. A caller that asked to
  // stop is not called again.
  if (!stopped) take(parser.Finish());
  if (parser.layout() == Orb6Layout::kUnknown) {
    problem = name + ": not an ORB6 file (no header row naming its fields, no orbit line)";
    return false;
  }
  return true;
}

OrbitElements Orb6Elements(const Orb6Orbit& o) {
  OrbitElements el;
  el.period = Orb6PeriodYears(o);
  Real jd = 0, year = 0;
  // Periastron may come as a Julian date, but the elements hold a Besselian year, so that form is
  // converted.
  el.periastron = Orb6PeriastronIsJulianDate(o, jd, year) ? BesselianYearFromJulianDate(jd) : year;
  el.eccentricity = o.eccentricity;
  el.axis = Orb6AxisArcsec(o);
  el.inclination = o.inclination;
  el.node = o.node;
  el.longitude = o.longitude;
  return el;
}

Precession Orb6PrecessionOf(const Orb6Orbit& o, const Orb6Frame& frame, const std::string& file,
                            std::string& warning) {
  warning.clear();
  Precession p;
  if (!frame.precess) return p;
  const std::string where = TextFileName(file) + ":" + std::to_string(o.line) + ": ";
  // This return comes before p.on is set: at a pole the request for precession is dropped with a
  // warning, not treated as an error.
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
    const int this_year = static_cast<int>(std::floor(CurrentBesselianYear()));
    std::string problem;
    // A problem with the orbit's own equinox only warns. p.on stays true, so the result carries
    // whatever equinox Orb6Equinox left in it.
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

std::string Orb6NoMatchProblem(const Orb6Chooser& chooser, const Orb6Query& query,
                               const std::string& path, const std::string& reference,
                               bool unusable_seen) {
  const std::string name = TextFileName(path);
  const std::string asked = "'" + query.text + "'";
  std::string problem;
  // The order of the tests matters: a star that was found under other references gets the list of
  // those, a star with only unusable lines is told so, and only a star not seen at all gets the
  // nearest names.
  if (chooser.query_matches() > 0) {
    problem = "no orbit of " + asked + " in " + name + " has the reference '" + reference +
              "'; its references:";
    for (const std::string& code : chooser.references()) problem += " " + code;
    return problem;
  }
  if (unusable_seen) return "no usable orbit of " + asked + " in " + name + " (its lines are reported above)";
  problem = "no orbit of " + asked + " in " + name;
  std::vector<std::string> nearest = chooser.Nearest();
  for (size_t k = 0; k < nearest.size(); ++k) problem += (k == 0 ? "; the nearest: " : ", ") + nearest[k];
  return problem;
}

bool ChooseOrb6Orbit(const std::string& path, const std::string& star, const std::string& reference,
                     Orb6Orbit& chosen, std::string& problem, std::vector<std::string>& notes) {
  Orb6Query query;
  if (!ReadOrb6Query(star, query, problem)) return false;
  Orb6Chooser chooser(query, reference);
  std::vector<std::string> unusable;
  const std::string name = TextFileName(path);
  // Returning true for each orbit reads the file to its end, since a later line may hold a better
  // graded or newer orbit.
  bool read = ReadOrb6File(
      path, [&](const Orb6Orbit& orbit) { chooser.Offer(orbit); return true; },
      [&](const Orb6BadLine& bad, const Orb6Orbit& designations) {
        // OfferBadLine stands first so that the chooser is told of each bad line, even once the 20
        // reports are full.
        if (chooser.OfferBadLine(designations) && unusable.size() < 20)
          unusable.push_back(name + ":" + std::to_string(bad.line) + ": " + bad.designation + ": " +
                             bad.reason + "; line skipped");
      },
      problem);
  if (!read) return false;
  // Added before the match is judged, because Orb6NoMatchProblem tells the user that the unusable
  // lines are reported above.
  notes.insert(notes.end(), unusable.begin(), unusable.end());
  const std::string asked = "'" + query.text + "'";
  if (!chooser.found()) {
    problem = Orb6NoMatchProblem(chooser, query, path, reference, !unusable.empty());
    return false;
  }
  chosen = chooser.chosen();
  if (chooser.matches() > 1) {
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
