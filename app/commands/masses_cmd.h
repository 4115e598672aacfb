// `orbitplot masses`: the masses of a pair and its distance from an orbit
// of any source, with errors drawn by Monte Carlo from the errors of the
// elements, the parallax and the velocity amplitudes.
#pragma once

#include <string>

#include "app/sources/element_options.h"
#include "app/sources/parallax_option.h"
#include "catalog/value_error.h"
#include "orbit/sampling.h"
#include "orbit/velocity.h"

struct MassesWords {
  ElementOptions elements;
  SamplingOptions sampling;
  TextOption parallax, k1, k2;
};

struct MassesOptions {
  OrbitElements elements;
  std::string name;    // the orbit's, empty from the options
  SamplingPlan plan;   // the elements' errors, samples and seed
  Parallax parallax;
  bool has_k1 = false, has_k2 = false;
  VelocityElements velocity, velocity_errors;  // K1 and K2 with their errors, km/s
};

CLI::App* AddMassesCommand(CLI::App& program, MassesWords& words);

// False with `problem` (exit code 2).
bool ReadMassesOptions(const MassesWords& words, MassesOptions& options, std::string& problem, Warnings& warnings);

// The masses on standard output. Returns 0; 4 when the output cannot be
// written.
int RunMasses(const MassesOptions& options);
