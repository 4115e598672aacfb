/*
 * Computes what the chart shows before any layout: the measurements with the positions they are
 * compared to, and the orbit's periastron, curve, marks and 68 % regions. A fault drops a single
 * measurement in ChartObservationsOf, but ends ChartInputOf with its code and a reason, leaving
 * input partly filled. The regions come last, since they need the marks in place; they are
 * computed on several threads, one mark at a time, and a second callback stores them in the marks.
 */
#include "app/commands/chart_cmd.h"

#include <cstdio>

#include "base/faults.h"
#include "base/real_text.h"
#include "orbit/residuals.h"
#include "orbit/plane_batch.h"
#include "orbit/sky_position.h"
#include "orbit/uncertainty.h"
#include "app/output/run_errors.h"
#include "platform/ordered_work.h"
#include "platform/cpus.h"

std::vector<ChartObservation> ChartObservationsOf(const OrbitElements& elements, ObservationsRead& read,
                                                  const StarRule& star, const std::string& title) {
  std::string note;
  std::vector<Observation> chosen = ObservationsOfStar(read, star, note);
  if (read.not_kept > 0)
    std::fprintf(stderr, "%s: %s: the first %zu measurements are drawn, %lld more are not\n",
                 title.c_str(), read.file.c_str(), kMaxDrawnObservations, read.not_kept);
  if (!note.empty()) std::fprintf(stderr, "%s: %s: %s\n", title.c_str(), read.file.c_str(), note.c_str());
  // The chart draws the orbit on the equinox of its elements, and so the
  // positions the O - C lines end at.
  const Precession none;
  std::vector<ChartObservation> drawn;
  drawn.reserve(chosen.size());
  for (const Observation& o : chosen) {
    // A fault left by an earlier measurement would otherwise be charged to this one.
    ClearArithmeticFaults();
    Residual r = ResidualAt(elements, none, o.epoch, o.theta, o.rho);
    if (int fault = ArithmeticFaultCode()) {
      std::fprintf(stderr, "%s: %s:%d: run-time error %d (%s) at epoch %s; not drawn\n", title.c_str(),
                   read.file.c_str(), o.line, fault, FaultName(fault), ShortestRealText(o.epoch).c_str());
      // Counted in the caller's read, so that RunChart can return kExitSomeRowsFailed although the
      // figure is written.
      ++read.failed;
      continue;
    }
    drawn.push_back({o.epoch, {o.theta, o.rho}, {r.theta_calc, r.rho_calc}, r.quadrant});
  }
  // The last measurement may have faulted, and no further pass of the loop clears that.
  ClearArithmeticFaults();
  return drawn;
}

int ChartInputOf(const ChartOptions& options, ChartInput& input, std::string& reason,
                 const std::vector<OrbitElements>* samples, unsigned threads) {
  const OrbitElements& el = options.elements;
  input = ChartInput();
  input.elements = el;
  // The block rounds each element to the error its regions are drawn from,
  // else to the error the source gives.
  input.errors = PlanDraws(options.sampling) ? options.sampling.errors : options.known_errors;
  input.title = options.title;
  input.reference = options.reference;
  input.width = options.width;
  input.height = options.height;
  input.observations = options.observations;
  // The chart draws the orbit in the equinox of its elements: no precession.
  Precession none;
  EphemerisRow row;
  // The position is stored even on a fault, so a caller must test the returned code before using
  // it.
  auto at = [&](Real epoch, SkyPosition& position) {
    int fault = ComputeEphemerisRow(el, none, epoch, row);
    if (fault != 0)
      reason = el.period == 0 ? ": the period is 0" : " at epoch " + ShortestRealText(epoch);
    position = {row.theta, row.rho};
    return fault;
  };
  if (int fault = at(el.periastron, input.periastron)) return fault;
  std::vector<Real> epochs = CurveEpochs(el, CurvePointCount(options.width, options.height));
  input.curve.resize(epochs.size());
  for (size_t k = 0; k < epochs.size(); ++k)
    if (int fault = at(epochs[k], input.curve[k])) return fault;
  for (Real epoch : options.epochs) {
    ChartEpochMark mark;
    mark.epoch = epoch;
    // A NaN equals nothing, so no mark is flagged when the run has no now.
    mark.now = epoch == options.now;
    if (int fault = at(epoch, mark.position)) return fault;
    input.marks.push_back(mark);
  }
  if (samples == nullptr || samples->empty()) return 0;

  // The samples' positions at each mark, the marks shared among threads.
  struct Spread {
    SkySpread region;
    int fault = 0;
    std::vector<SkyPosition> positions;
  };
  // The samples' positions by the double-precision path, as the spreads of
  // orbitplot ephemeris.
  std::vector<PlaneOrbit> planes(samples->size());
  // Each sample is converted once and shared by all marks: 1000 samples and 3 marks take 1000
  // conversions for 3000 positions.
  for (size_t n = 0; n < samples->size(); ++n) planes[n] = PlaneOrbitOf((*samples)[n]);
  // Zero asks for a thread per usable CPU, up to 64: 8 CPUs give 8 threads, 100 give 64.
  if (threads == 0) threads = std::min(UsableCpuCount(), 64u);
  int fault = 0;
  ComputeInOrder<Spread>(
      input.marks.size(), threads, 2 * static_cast<size_t>(threads),
      [&](size_t k, Spread& s) {
        const size_t count = planes.size();
        std::vector<Real> theta(count), rho(count), east(count), north(count);
        ClearArithmeticFaults();
        PlanePositions(planes.data(), count, input.marks[k].epoch, theta.data(), rho.data(), east.data(),
                       north.data());
        // Read once after the whole batch, so a single faulting sample faults the mark, and its
        // region is then not computed.
        s.fault = ArithmeticFaultCode();
        s.positions.resize(count);
        for (size_t n = 0; n < count; ++n) s.positions[n] = {theta[n], rho[n]};
        ClearArithmeticFaults();
        if (s.fault == 0) s.region = SpreadOnSky(s.positions);
      },
      [&](size_t k, Spread& s) {
        if (s.fault != 0) {
          fault = s.fault;
          reason = " in the samples of the elements at epoch " + ShortestRealText(input.marks[k].epoch);
          // Returning false ends the work, so fault and reason stay those of this mark.
          return false;
        }
        input.marks[k].has_region = true;
        input.marks[k].region = s.region;
        return true;
      });
  return fault;
}
