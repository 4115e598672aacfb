// Orbits from an ORB6 file for the commands: the file read a line at a
// time, the one orbit --star names, its elements in the program's units
// and the precession of its θ.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "orbit/sky_position.h"
#include "catalog/orb6.h"
#include "catalog/orb6_elements.h"
#include "catalog/orb6_select.h"
#include "orbit/elements.h"
#include "orbit/sampling.h"

// Reads the ORB6 file at `path` ("-": standard input) a line at a time and
// hands each orbit to `on_orbit` (false stops the reading) and each line
// that cannot be used to `on_bad` (with the designations it gives).
// False with `problem` when the file cannot be read, or holds no header
// and no orbit line ("NAME: not an ORB6 file ..."); the orbits before a
// read error have been handed on.
bool ReadOrb6File(const std::string& path,
                  const std::function<bool(const Orb6Orbit&)>& on_orbit,
                  const std::function<void(const Orb6BadLine&, const Orb6Orbit&)>& on_bad,
                  std::string& problem);

// How θ of catalogue orbits is referred.
struct Orb6Frame {
  bool precess = true;         // to the equinox of each epoch, from RA and Dec
  bool equinox_given = false;  // --equinox: this equinox for every orbit
  Real equinox = 2000;
};

// The precession of `orbit`'s θ under `frame`: from its own equinox (the
// EQNX column, 2000 when blank) unless one is given. `warning` is set when
// the column holds no year from 1800 to this year ("FILE:LINE: the equinox
// ...; 2000 is used"), or when the star stands at a pole.
Precession Orb6PrecessionOf(const Orb6Orbit& orbit, const Orb6Frame& frame,
                            const std::string& file, std::string& warning);

// One line saying how θ is referred, for output that has no header of its
// own: "theta is referred to the equinox of each epoch (precessed from each
// orbit's equinox, 2000 when the catalogue gives none)".
std::string Orb6FrameText(const Orb6Frame& frame);

// "grade 9 (astrometric orbit, its axis that of the photocentre): the
// catalogue gives no theta and rho for it"; empty for orbits that have them.
std::string Orb6NoThetaRhoText(const Orb6Orbit& orbit);

// "FILE:LINE: DESIGNATION: what could not be read; taken as not known" for
// an orbit with a warning.
std::string Orb6WarningText(const std::string& file_name, const Orb6Orbit& orbit);

// "the catalogue gives no semimajor axis a, inclination i for AGC 1AB
// Tok2017a ('.'): it cannot be computed" for an incomplete orbit.
std::string Orb6IncompleteText(const Orb6Orbit& orbit);

// The orbit of `path` that --star `star` (and --ref `reference`, may be
// empty) names. Notes for standard error go to `notes`: which orbit was
// chosen when several match and how many others there are, and the lines
// of that star that cannot be used. False with `problem` (exit code 2) when
// the file cannot be read or nothing matches: the nearest designations, or
// the references there are.
bool ChooseOrb6Orbit(const std::string& path, const std::string& star, const std::string& reference,
                     Orb6Orbit& chosen, std::string& problem, std::vector<std::string>& notes);

// Why `chooser` found nothing for `query` in `path`: the references the star
// has when --ref named another, its unusable lines when it has only those
// (`unusable_seen`), else the nearest designations.
std::string Orb6NoMatchProblem(const Orb6Chooser& chooser, const Orb6Query& query,
                               const std::string& path, const std::string& reference,
                               bool unusable_seen);
