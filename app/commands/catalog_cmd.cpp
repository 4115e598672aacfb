/*
 * Registers the catalog command, turns its parsed words into CatalogOptions and starts one of two
 * listings. AddCatalogCommand must run before parsing and ReadCatalogOptions after it, since CLI11
 * fills the CatalogWords in between. Reading checks that a file was named and that the star can be
 * understood, without opening the catalogue; RunCatalog then lists one star's orbits or all of
 * them, depending on whether the star text is empty.
 */
#include "app/commands/catalog_cmd.h"

#include <CLI/CLI.hpp>

#include "app/commands/catalog_listing.h"
#include "app/sources/orb6_source.h"

namespace {

const char kFooter[] =
    "Lists the orbits of a file of the Sixth Catalog of Orbits of Visual Binary\n"
    "Stars (either of its layouts: the text version, one line per orbit, or the\n"
    "formatted listing, two lines per orbit), one line each: WDS, discoverer and\n"
    "components, HD, HIP, P (years), a (arcseconds), e, grade, reference, and the\n"
    "orbit --star takes (*). Without --star every orbit, the one --star takes\n"
    "marked for each pair.\n"
    "\n"
    "--star takes, of the orbits that match, the best graded (1 to 5, then 6 to\n"
    "9), then the newest reference; --ref CODE takes the orbit of that reference.\n"
    "Grades 8 (interferometric) and 9 (astrometric, the axis of the photocentre)\n"
    "give no theta and rho of the pair. An orbit the catalogue gives without an\n"
    "element ('.') is listed with the elements it lacks (missing) and is never\n"
    "the one --star takes. A line that cannot be read is reported on standard\n"
    "error and passed over.\n"
    "\n"
    "Exit codes: 0 done, 2 bad option, a file that cannot be read or a star that\n"
    "is not there, 4 output cannot be written, 5 some lines of the star asked\n"
    "for (or, with --strict, of the file) cannot be read.";

}  // namespace

// `w` must outlive the parsing, because CLI11 writes the texts and flags straight into it.
CLI::App* AddCatalogCommand(CLI::App& program, CatalogWords& w) {
  CLI::App* command = AddCommand(program, "catalog", "search and list the orbits of an ORB6 file");
  // Options with the same group text stand under one heading in the help, so the string is shared
  // by the three that need it.
  const char* group = "the Sixth Orbit Catalog (ORB6)";
  AddTextOption(*command, "--orb6", w.orb6_file, "FILE", "the catalogue file, either layout\n(-: standard input)")
      ->group(group);
  AddTextOption(*command, "--star", w.star, "ID",
                "only the orbits of this star: 06451-1643,\nAGC 1AB, HD 48915, HIP 32349, ADS 5423")
      ->group(group);
  AddTextOption(*command, "--ref", w.reference, "CODE", "only the orbits of this reference (BdH2017)")
      ->group(group);
  command->add_flag("--csv", w.csv, "CSV: a header row, then every number in full")->group("output");
  command->add_flag("--strict", w.strict, "a line of the file that cannot be read ends\nwith exit code 5")
      ->group("output");
  command->footer(kFooter);
  return command;
}

bool ReadCatalogOptions(const CatalogWords& w, CatalogOptions& options, std::string& problem) {
  // Starts from the defaults, so nothing remains from an earlier use of the same object.
  options = CatalogOptions();
  // Two cases with two messages: the option is absent here, and below it is present with nothing
  // after it, as in "--orb6=".
  if (!w.orb6_file.Given()) {
    problem = "missing --orb6 FILE";
    return false;
  }
  if (w.orb6_file.text.empty()) {
    problem = "--orb6 needs a file name";
    return false;
  }
  options.orb6_file = w.orb6_file.text;
  // Without --star the text stays empty, which RunCatalog takes as a request for every orbit. The
  // reference is likewise empty when not given.
  options.star = w.star.text;
  options.reference = w.reference.text;
  options.csv = w.csv;
  options.strict = w.strict;
  // Asks whether the option was given, not whether its text is empty, so "--star=" also goes
  // through the reader instead of passing straight on as a request for all orbits.
  if (w.star.Given()) {
    Orb6Query query;
    // Read only to find a bad identifier before the listing starts. The parsed query is dropped
    // and the options carry the text.
    if (!ReadOrb6Query(options.star, query, problem)) return false;
  }
  return true;
}

int RunCatalog(const CatalogOptions& options) {
  // Both listings get the full options, so --ref, --csv and --strict reach them whichever is
  // chosen, and their result is the exit code.
  return options.star.empty() ? catalog_listing::ListAll(options) : catalog_listing::ListStar(options);
}
