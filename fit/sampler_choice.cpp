// Whether rejection sampling can be afforded on a record (posterior.h).

#include "fit/posterior.h"

OftiOutlook OftiOutlookOf(const PosteriorModel& model, const SamplerControl& control, long long max_draws,
                          long long pilot_draws) {
  OftiOutlook outlook;
  SamplerControl pilot = control;
  pilot.progress = nullptr;
  outlook.pilot = SampleOfti(model, pilot, pilot_draws);
  const SamplerResult& trial = outlook.pilot;
  outlook.drawn = trial.steps;
  outlook.kept = static_cast<long long>(trial.samples.size());
  outlook.acceptance = trial.acceptance;
  // Half the cap, for the pilot's own error on the rate.
  outlook.workable = trial.converged || (outlook.kept > 0 && control.samples / outlook.acceptance <= max_draws / 2.0);
  return outlook;
}
