/*
 * Turns the observations of one star into the measurements of a fit. The file is read whole,
 * narrowed to the star, and each row is converted and checked before it is kept. The variant for
 * fitting then shifts the angles and lets the fit refuse the list as a whole.
 */
#include "app/sources/measurements_file.h"

#include <cstdio>

#include "app/sources/observations_file.h"
#include "platform/text_file.h"

bool ReadMeasurementsFile(const std::string& path, const StarRule& star, const char* title,
                          ReadMeasurements& read, std::string& problem) {
  auto Report = [title](const std::string& text) { std::fprintf(stderr, "%s: %s\n", title, text.c_str()); };
  ObservationsRead observations;
  if (!ReadObservationsFile(path, star, title, observations, problem)) return false;
  // These two counts are overwritten, while left_out, list and lines are added to, so `read` has
  // to come in empty. Refusals below add to the reader's own: 2 rows skipped there and 1 here give
  // failed = 3.
  read.failed = observations.failed;
  read.not_kept = observations.not_kept;
  std::string note;
  const std::vector<Observation> taken = ObservationsOfStar(observations, star, note);
  if (!note.empty()) Report(observations.file + ": " + note);
  for (const Observation& o : taken) {
    if (o.weight == 0) {
      ++read.left_out;  // as the observer asked: not a fault of the row
      continue;
    }
    Measurement m = MeasurementOf(o, observations.has_weights);
    if (std::string why = MeasurementProblem(m); !why.empty()) {
      Report(observations.file + ":" + std::to_string(o.line) + ": " + why + "; row skipped");
      ++read.failed;
      continue;
    }
    // Both vectors grow together, so one index gives a measurement and its line.
    read.list.push_back(m);
    read.lines.push_back(o.line);
  }
  if (read.not_kept > 0)
    Report(observations.file + ": " + std::to_string(read.not_kept) + " measurements after the first " +
           std::to_string(kMaxDrawnObservations) + " are not used");
  return true;
}

bool ReadMeasurementsToFit(const std::string& path, const StarRule& star, const Precession& precession,
                           const char* title, ReadMeasurements& read, std::string& problem) {
  if (!ReadMeasurementsFile(path, star, title, read, problem)) return false;
  // The shift depends on each row's own epoch: with an equinox of 2000, a measurement of 1990 is
  // shifted for -10 years.
  if (precession.on)
    for (Measurement& m : read.list)
      m.theta_shift = PositionAnglePrecession(precession.ra, precession.dec, m.epoch - precession.equinox);
  if (std::string refusal = FitRefusal(read.list); !refusal.empty()) {
    problem = TextFileName(path) + ": " + refusal;
    return false;
  }
  return true;
}

Measurement MeasurementOf(const Observation& o, bool weighted) {
  Measurement m;
  m.epoch = o.epoch;
  m.theta = o.theta;
  m.rho = o.rho;
  // An error of 0 is none given: it would give the row all the weight.
  if (o.theta_err && *o.theta_err > 0) m.theta_err = o.theta_err;
  if (o.rho_err && *o.rho_err > 0) m.rho_err = o.rho_err;
  // Without a weight column the measurement keeps the weight it is constructed with.
  if (weighted) m.weight = o.weight;
  return m;
}
