// The orbit of one star, for the commands that draw one: the seven element
// options, a row of an elements file chosen with --star, or the orbit of
// the catalogue (--orb6 FILE --star ID [--ref CODE]); and the errors it is
// drawn with, whichever of them gives it.
#pragma once

#include <optional>
#include <optional>
#include <string>

#include "app/sources/element_options.h"
#include "app/sources/elements_file.h"
#include "catalog/orb6.h"
#include "catalog/star_rule.h"
#include "orbit/sampling.h"
#include "orbit/velocity.h"

// Where the one orbit's elements came from, for its errors: a row of an
// elements file (its period_err ... longitude_err columns), the catalogue's
// orbit (its formal errors), or neither (the options).
struct OrbitSource {
  const ElementErrors* row_errors = nullptr;
  const Orb6Orbit* catalogue = nullptr;
  std::string catalogue_file;  // its name in the notes
  const CovarianceFactor* row_correlations = nullptr;  // the row's, when it gives any
};

// The errors and the draws of the one orbit, the one place every source's
// errors come in by: the error options alone; a row's errors, each error
// option given taking its element's place; or the catalogue's formal
// errors, likewise, when they are asked for (--uncertainty, --samples,
// --seed or an error option, as orbitplot ephemeris --orb6 takes them; else
// none). --samples and --seed go into `plan` too. Notes for standard error
// go to `warnings`: a catalogue error that cannot be used, or --samples,
// --seed or --uncertainty with nothing to draw. False with `problem` for a
// value that cannot be read, or --uncertainty without --orb6.
bool ReadOrbitSampling(const ElementOptions& elements, const SamplingOptions& sampling,
                       const OrbitSource& source, SamplingPlan& plan, std::string& problem,
                       Warnings& warnings);

// The one orbit as its source gives it, and what the source says besides.
struct ChosenOrbit {
  OrbitElements elements;
  // The row's name or the catalogue's as the star was asked for ("AGC 1AB");
  // empty from the options.
  std::string name;
  // The names the star goes by, for the rows of its observations: --star
  // as typed, the row's name, the catalogue orbit's designations.
  StarRule rule;
  std::optional<ElementsFileRow> row;  // the row of --elements FILE
  std::optional<Orb6Orbit> catalogue;  // the orbit of --orb6 FILE
  SamplingPlan plan;                   // with sampling options: as ReadOrbitSampling reads it
};

// The one way every command that takes one orbit reads it: from the seven
// options, the row of --elements FILE named by --star (its case and
// surrounding blanks not significant; without --star, the file's only
// usable orbit), or the catalogue orbit that --orb6 FILE --star ID [--ref
// CODE] names. With `sampling`, the errors of that source too. Notes for
// standard error go to `warnings`, a catalogue orbit without theta and rho
// among them ("FILE:LINE: NAME REF: ..."). False with `problem`: all the
// missing options named at once, a value that cannot be read, a star that
// is not in the file.
bool ChooseOneOrbit(const ElementOptions& options, const TextOption& star, const SamplingOptions* sampling,
                    ChosenOrbit& chosen, std::string& problem, Warnings& warnings);

// ChooseOneOrbit's results one by one, for the commands that want some.
// The elements from the seven options, from the row of --elements FILE
// named by --star (its case and surrounding blanks not significant; without
// --star, the file's only usable orbit), or from the catalogue orbit that
// --orb6 FILE --star ID [--ref CODE] names. `name` is the row's name or the
// catalogue's ("AGC 1AB"), empty from the options; `reference`, when given,
// the catalogue orbit's reference ("BdH2017"), else emptied. With `sampling`
// and `plan`, the errors of that source as ReadOrbitSampling reads them.
// With `rule`, the names the star goes by, for the rows of its
// observations: --star as typed, the row's name, the catalogue orbit's
// designations (none from the options).
// With `catalogue`, the catalogue orbit chosen, when --orb6 gives it.
// With `velocity`, a row's K1, K2 and gamma when it gives them (emptied
// otherwise).
// False with `problem`: all the missing options named at once, a value that
// cannot be read, a star that is not in the file.
bool ReadOneOrbit(const ElementOptions& options, const TextOption& star, OrbitElements& elements,
                  std::string& name, std::string& problem, Warnings& warnings,
                  std::string* reference = nullptr, const SamplingOptions* sampling = nullptr,
                  SamplingPlan* plan = nullptr, StarRule* rule = nullptr,
                  Orb6Orbit* catalogue = nullptr, std::optional<VelocityElements>* velocity = nullptr);
