// sample --rv: the radial velocities in the posterior, with the positions.
// Their term of the likelihood is fit/velocity_posterior.h; here the file
// is read, the chains start on the node the velocities choose, and each
// sample gets its K1, K2, gamma (and each star's mass and the orbital
// parallax when both stars have velocities) for the samples file and the
// summary.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/commands/sample_summary.h"
#include "app/sources/velocities_file.h"
#include "fit/posterior.h"
#include "fit/velocity_posterior.h"

struct SampleVelocities {
  VelocitiesRead read;
  std::unique_ptr<VelocityLikelihood> term;
};

// Reads `path` ("-": standard input) into `velocities`; bad rows reported
// on standard error after `title`. False with `problem` (exit code 2) when
// the file cannot be read or holds fewer velocities than their parameters.
bool ReadSampleVelocities(const std::string& path, const std::string& title, SampleVelocities& velocities,
                          std::string& problem);

// `starts` each on the node the velocities give the higher likelihood:
// Ω and ω turned by 180° where the other one wins (the same on the sky).
void StartOnTheVelocitiesNode(const VelocityLikelihood& term, std::vector<FitResult>& starts);

// The velocity parameters of each sample, drawn given its elements from
// stream `seed` and the sample's index (the same on any number of threads).
std::vector<VelocitySample> DrawVelocityParameters(const VelocityLikelihood& term,
                                                   const std::vector<PosteriorSample>& samples, uint64_t seed,
                                                   const ParallelFor& parallel);

// The samples file's columns after the elements': K1,K2,gamma, offset1...,
// and for a double-lined record mass1,mass2,orbital_parallax (solar
// masses, mas); each begins with its comma.
std::string VelocityCsvHeader(const VelocityLikelihood& term);
std::string VelocityCsvFields(const VelocityLikelihood& term, const PosteriorSample& sample,
                              const VelocitySample& velocity);

// The summary's rows of the same quantities.
std::vector<SummaryRow> VelocitySummaryRows(const VelocityLikelihood& term,
                                            const std::vector<PosteriorSample>& samples,
                                            const std::vector<VelocitySample>& velocities);
