/*
 * Makes an ephemeris for one star of an orbit catalogue by turning its entry into the same options
 * that elements typed by hand would give, then handing them to RunOneOrbit. The options are copied
 * first and the copy's elements, errors and precession are replaced by those worked out for the
 * entry. Remarks on the entry are reported on the way and do not stop the run; only a failed
 * choice of the orbit does.
 */
#include "app/commands/ephemeris_parts.h"

namespace ephemeris_cmd {

namespace {

// "AGC 1AB 06451-1643, BdH2017, grade 2, line 3321 of FILE"
std::string Orb6Source(const Orb6Orbit& orbit, const std::string& path) {
  std::string text = Orb6Name(orbit);
  if (!orbit.wds.empty() && text != orbit.wds) text += " " + orbit.wds;
  text += ", " + orbit.reference;
  if (orbit.grade != 0) text += ", grade " + std::to_string(orbit.grade);
  return text + ", line " + std::to_string(orbit.line) + " of " + TextFileName(path);
}

}  // namespace

ElementErrors Orb6ErrorsOf(const Orb6Orbit& orbit, const EphemerisOptions& options,
                           std::vector<std::string>& problems) {
  return Orb6ErrorsWith(orbit, options.error_given, options.sampling.errors, &problems);
}

int RunOrb6Star(const EphemerisOptions& options, long long rows,
                const std::vector<Real>& chunk_starts) {
  Orb6Orbit orbit;
  std::string problem;
  std::vector<std::string> notes;
  bool chosen = ChooseOrb6Orbit(options.orb6_file, options.star, options.reference, orbit, problem, notes);
  // Reported before the choice is tested, so the notes also appear when no orbit was chosen.
  for (const std::string& note : notes) ReportProblem(note);
  if (!chosen) return UsageProblem(problem);
  const std::string where = TextFileName(options.orb6_file) + ":" + std::to_string(orbit.line) + ": ";
  if (std::string no_theta = Orb6NoThetaRhoText(orbit); !no_theta.empty())
    ReportProblem(where + Orb6Name(orbit) + " " + orbit.reference + ": " + no_theta);
  EphemerisOptions one = options;
  one.elements = Orb6Elements(orbit);
  // Cleared even if errors were typed: without --uncertainty the run gets none.
  one.sampling.errors = ElementErrors();
  if (options.uncertainty) {
    std::vector<std::string> problems;
    one.sampling.errors = Orb6ErrorsOf(orbit, options, problems);
    for (const std::string& p : problems) ReportProblem(where + Orb6Name(orbit) + " " + orbit.reference + ": " + p);
    // Only a remark: the ephemeris is still computed, without drawn samples.
    if (!HasErrors(one.sampling.errors))
      ReportProblem(where + Orb6Name(orbit) + " " + orbit.reference +
                    ": no element has an error, in the catalogue or the options, so nothing is "
                    "drawn");
  }
  std::string warning;
  one.precession = Orb6PrecessionOf(orbit, options.frame, options.orb6_file, warning);
  if (!warning.empty()) ReportProblem(warning);
  if (options.csv) ReportProblem(Orb6FrameText(options.frame));
  return RunOneOrbit(one, rows, chunk_starts, Orb6Source(orbit, options.orb6_file));
}

}  // namespace ephemeris_cmd
